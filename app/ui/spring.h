#pragma once

#include <QVariantAnimation>

#include <chrono>

namespace ostrel::ui {

// A damped spring described as response (seconds for one undamped period) and
// damping fraction (1 is critically damped, below 1 overshoots), moving from 0
// to 1. Pure arithmetic, usable from any thread.
struct Spring {
    double response = 0.3;
    double dampingFraction = 0.8;

    // The position `seconds` after the start: 0 at the start, settling at 1.
    double value(double seconds) const;
    // When the remaining motion is below a thousandth of the distance.
    std::chrono::milliseconds settlingTime() const;
};

// A QVariantAnimation that moves along a spring instead of an easing curve;
// its duration is the spring's settling time. Values overshoot `to` when the
// spring does, so animate numbers, points or rectangles, not colours.
class SpringAnimation final : public QVariantAnimation {
    Q_OBJECT
public:
    explicit SpringAnimation(Spring spring, QObject *parent = nullptr);

    // Starts from the current value (or `from` when idle) towards `to`.
    void animateTo(const QVariant &to, const QVariant &from);

protected:
    QVariant interpolated(const QVariant &from, const QVariant &to, qreal progress) const override;

private:
    Spring m_spring;
};

} // namespace ostrel::ui
