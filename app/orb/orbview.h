#pragma once

#include "shell/motionpolicy.h"

#include <QImage>
#include <QWidget>

#include <functional>

namespace ostrel::ui {
class SpringAnimation;
}

namespace ostrel::orb {

class OrbModel;

// The motion level the orb's windows follow, asked at each change.
using MotionLevel = std::function<shell::MotionPolicy::Level()>;

// What the orb window shows: the brand mark on a round glass disc (52 px in
// the 60-px window) that grows to 1.06 under the pointer and to 1.15, tinted
// green, under a drag, springing there (response 0.3 s, damping 0.6) unless
// the motion level is minimal. Where no compositor shows the window's alpha
// (`opaque`), the disc sits on the deep navy and casts no shadow; the
// window is then cut to the disc (scaleChanged tells it when). It takes no
// mouse events: the drop view above it does. Main thread only.
class OrbView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int discDiameter = 52;
    static constexpr int markSide = 30;
    static constexpr qreal hoverScale = 1.06;
    static constexpr qreal dropScale = 1.15;

    OrbView(OrbModel &model, MotionLevel motion, bool opaque, QWidget *parent = nullptr);
    ~OrbView() override;

    // The scale drawn now, and the one the model asks for.
    qreal scale() const { return m_scale; }
    static qreal targetScale(bool hovering, bool dropTargeted);
    bool isAnimating() const;

    // The disc's diameter at `scale`, in pixels.
    static qreal discSize(qreal scale) { return discDiameter * scale; }

Q_SIGNALS:
    void scaleChanged(qreal scale);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void follow();
    void setScale(qreal scale);
    const QImage &discShadow(qreal dpr);
    const QImage &markShadow(qreal dpr);

    OrbModel &m_model;
    MotionLevel m_motion;
    bool m_opaque;
    qreal m_scale = 1;
    ui::SpringAnimation *m_spring;
    QImage m_discShadow;
    QImage m_markShadow;
};

} // namespace ostrel::orb
