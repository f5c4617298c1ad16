#pragma once

#include <QObject>

namespace ostrel::desktop {

// How warm the machine runs, from cool to needing to cool down at once.
enum class ThermalState { nominal, fair, serious, critical };

// What the animation level depends on. The default is a calm machine: no
// reduce-motion request, nominal heat, no power saving.
struct MotionInputState {
    bool reduceMotion = false;
    ThermalState thermal = ThermalState::nominal;
    bool lowPowerMode = false;

    friend bool operator==(const MotionInputState &, const MotionInputState &) = default;
};

// The desktop's reduce-motion setting, the thermal state and the power-saving
// mode, with a signal when any of them changes. Lives on the main thread.
class MotionInputs : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~MotionInputs() override = default;

    virtual MotionInputState current() const = 0;

Q_SIGNALS:
    // Emitted on the main thread after `current()` changed.
    void changed();
};

} // namespace ostrel::desktop
