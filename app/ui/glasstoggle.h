#pragma once

#include <QAbstractButton>

namespace ostrel::ui {

class SpringAnimation;

// The switch of every settings row: its label, a flexible space of at least
// 8 px, then a 46 × 27 capsule track with a 21-px white knob, 12 px between
// the three. On: a green track (0.9) with the knob at the trailing end; off:
// a faint track with the knob at the leading end; leading and trailing follow
// the layout direction. Only a click on the switch itself toggles, never one
// on the label; the knob slides and the track fades with a spring (response
// 0.25 s, damping 0.8). Accessible as a checkable button ("on"/"off").
class GlassToggle final : public QAbstractButton {
    Q_OBJECT
public:
    explicit GlassToggle(const QString &label = {}, QWidget *parent = nullptr);
    ~GlassToggle() override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Where the track lies in the widget's coordinates.
    QRect trackRect() const;
    // Where the knob lies now (mid-animation, between its ends).
    QRectF knobRect() const;

    static constexpr int trackWidth = 46;
    static constexpr int trackHeight = 27;
    static constexpr int knobDiameter = 21;
    static constexpr int spacing = 12;
    static constexpr int minimumGap = 8;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
    void checkStateSet() override;
    void nextCheckState() override;

private:
    void animateTo(bool on);

    qreal m_position = 0; // 0 off, 1 on; may overshoot while springing
    SpringAnimation *m_animation;
};

} // namespace ostrel::ui
