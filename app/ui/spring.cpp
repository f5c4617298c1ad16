/*
 * Turns a spring's response and damping into a position over time and drives a Qt animation along
 * it. The constructor fixes the duration to the settling time, so changing it later would stretch
 * the motion. On each tick Qt hands over a linear progress, which is turned back into seconds and
 * asked of the spring.
 */
#include "spring.h"

#include <cmath>
#include <numbers>

namespace ostrel::ui {

double Spring::value(double seconds) const
{
    if (seconds <= 0) {
        return 0;
    }
    const double omega = 2 * std::numbers::pi / response;
    const double zeta = dampingFraction;
    if (zeta < 1) {
        const double damped = omega * std::sqrt(1 - zeta * zeta);
        const double envelope = std::exp(-zeta * omega * seconds);
        return 1 - envelope * (std::cos(damped * seconds) + (zeta * omega / damped) * std::sin(damped * seconds));
    }
    // Critically (or over-) damped: no overshoot.
    return 1 - std::exp(-omega * seconds) * (1 + omega * seconds);
}

std::chrono::milliseconds Spring::settlingTime() const
{
    const double omega = 2 * std::numbers::pi / response;
    const double rate = std::min(dampingFraction, 1.0) * omega;
    // For the defaults, omega is about 20.94 and rate 16.76, so 6.908 / 16.76 gives 0.4123 s,
    // rounded up to 413 ms.
    const double seconds = std::log(1000.0) / rate + (dampingFraction >= 1 ? 2.0 / omega : 0.0);
    return std::chrono::milliseconds(static_cast<long long>(std::ceil(seconds * 1000)));
}

SpringAnimation::SpringAnimation(Spring spring, QObject *parent)
    : QVariantAnimation(parent)
    , m_spring(spring)
{
    setDuration(static_cast<int>(m_spring.settlingTime().count()));
    setEasingCurve(QEasingCurve::Linear);
}

void SpringAnimation::animateTo(const QVariant &to, const QVariant &from)
{
    // Read before stop(), after which the state is no longer Running.
    const QVariant begin = state() == Running ? currentValue() : from;
    stop();
    setStartValue(begin);
    setEndValue(to);
    start();
}

QVariant SpringAnimation::interpolated(const QVariant &from, const QVariant &to, qreal progress) const
{
    const double seconds = progress * duration() / 1000.0;
    // The end is exactly `to`, whatever small distance the spring has left.
    const double position = progress >= 1 ? 1.0 : m_spring.value(seconds);
    return QVariantAnimation::interpolated(from, to, position);
}

} // namespace ostrel::ui
