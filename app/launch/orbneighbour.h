#pragma once

#include "neighbours.h"

namespace ostrel::orb {
class OrbController;
}

namespace ostrel::launch {

// The floating orb as the launch sequence and the settings reach it: the
// wheel it opens, its settings (applied at launch and after every change of
// the orb's switch or hot key) and the status-bar menu's screenshot. The
// controller must outlive it.
class OrbNeighbour final : public Orb {
public:
    explicit OrbNeighbour(orb::OrbController &controller);

    void setWheel(wheelui::WheelController *wheel) override;
    void applySettings() override;
    void captureScreenshot() override;

private:
    orb::OrbController &m_controller;
};

} // namespace ostrel::launch
