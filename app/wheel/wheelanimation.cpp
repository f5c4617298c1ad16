/*
 * Computes a tween's value from the clock alone, so nothing has to be stepped per frame.
 * Retargeting samples the running motion and starts the next one there, which avoids a jump in
 * position.
 */
#include "wheelanimation.h"

#include <algorithm>
#include <cmath>

namespace ostrel::wheelui {

double Tween::value(double now) const
{
    const double t = now - start - delay;
    // Tested first so that a zero duration returns the target rather than dividing by zero below.
    if (curve == Curve::none || t >= (curve == Curve::spring ? spring.settlingTime().count() / 1000.0 : duration)) {
        return to;
    }
    if (t <= 0) {
        return from;
    }
    double k = 0;
    switch (curve) {
    case Curve::none:
        k = 1;
        break;
    case Curve::linear:
        k = t / duration;
        break;
    case Curve::easeOut: {
        const double x = t / duration;
        // Fast at first: halfway through the time, k is already 1 - 0.125 = 0.875.
        k = 1 - (1 - x) * (1 - x) * (1 - x);
        break;
    }
    case Curve::easeInOut: {
        const double x = t / duration;
        // Two mirrored cubic halves meeting at 0.5: x = 0.25 gives 0.0625 and x = 0.75 gives
        // 0.9375.
        k = x < 0.5 ? 4 * x * x * x : 1 - std::pow(-2 * x + 2, 3) / 2;
        break;
    }
    case Curve::spring:
        k = spring.value(t);
        break;
    }
    return from + (to - from) * k;
}

bool Tween::finished(double now) const
{
    if (curve == Curve::none) {
        return true;
    }
    const double length = curve == Curve::spring ? spring.settlingTime().count() / 1000.0 : duration;
    return now - start - delay >= length;
}

void Tween::retarget(double now, double target, Curve newCurve, double newDuration, double newDelay, ui::Spring newSpring)
{
    // Must come first: value() still needs the old curve, start and target.
    from = value(now);
    to = target;
    start = now;
    delay = newDelay;
    duration = newDuration;
    curve = newCurve;
    spring = newSpring;
}

} // namespace ostrel::wheelui
