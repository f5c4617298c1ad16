#pragma once

#include "ui/spring.h"

namespace ostrel::wheelui {

// One animated number of the wheel's drawing, moving from `from` to `to`
// along a curve, after a delay. Times are seconds on the view's clock.
struct Tween {
    enum class Curve { none, linear, easeOut, easeInOut, spring };

    double from = 0;
    double to = 0;
    double start = 0;
    double delay = 0;
    double duration = 0; // linear and eased curves
    Curve curve = Curve::none;
    ui::Spring spring;

    // Jumps to `value` at once.
    static Tween at(double value) { return Tween { value, value, 0, 0, 0, Curve::none, {} }; }

    double value(double now) const;
    bool finished(double now) const;
    // Starts again from the current value towards `target`.
    void retarget(double now, double target, Curve newCurve, double newDuration, double newDelay, ui::Spring newSpring = {});
};

} // namespace ostrel::wheelui
