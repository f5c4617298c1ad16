#pragma once

#include "motioninputs.h"

#include <QString>

#include <optional>

namespace ostrel::desktop {

// Reads the machine's thermal state from the kernel's thermal zones
// (/sys/class/thermal/thermal_zone*/temp with their trip points). A zone is
// as warm as the highest trip point its temperature has reached: an "active"
// trip (fans speed up) is fair, a "passive" or "hot" trip (the kernel starts
// throttling) serious, a "critical" trip critical. The machine is as warm as
// its warmest zone. Trip points at or below 0 °C are unset and ignored, and so
// is a zone whose temperature cannot be read. Nothing when the machine has no
// thermal zone at all. Blocking: some zones are read through the firmware, so
// call it off the UI thread.
std::optional<ThermalState> readThermalZones(const QString &root = QStringLiteral("/sys/class/thermal"));

} // namespace ostrel::desktop
