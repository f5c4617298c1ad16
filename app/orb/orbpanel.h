#pragma once

#include "orbview.h"

#include <QList>
#include <QPoint>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

namespace ostrel::orb {

class OrbDropView;
class OrbModel;

// The orb's own window: a 60-px square that no window manager handles
// (override-redirect), so that it sits exactly where it is put, also mostly
// beyond a screen's edge; it floats above normal windows on every
// workspace and never takes the focus. It is translucent where a compositor
// runs; elsewhere it is cut to the round disc. Inside: the drawing, and the
// drop view over it.
//
// A press that moves the pointer more than 3 px drags the orb (our code
// moves it, from the first move on) and ends in onMoved; a press released
// within 3 px is a click (onClick, with the X server time of the release)
// and leaves the orb where it is. Main thread only; the controller owns it.
class OrbPanel final : public QWidget {
    Q_OBJECT

public:
    // `translucent`: whether a compositor shows the window's alpha.
    OrbPanel(OrbModel &model, int side, MotionLevel motion, bool translucent);
    ~OrbPanel() override;

    static constexpr qreal dragThreshold = 3;

    std::function<void(quint32 serverTime)> onClick = [](quint32) {};
    std::function<void()> onMoved = [] {};
    std::function<void(const QList<QUrl> &items)> onDrop = [](const QList<QUrl> &) {};
    std::function<void(bool inside)> onHover = [](bool) {};

    OrbView &view() const { return *m_view; }
    OrbDropView &dropView() const { return *m_dropView; }
    bool translucent() const { return m_translucent; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void updateMask(qreal scale);

    OrbView *m_view = nullptr;
    OrbDropView *m_dropView = nullptr;
    bool m_translucent;
    std::optional<QPoint> m_downAt;
    QPoint m_startOrigin;
    bool m_moved = false;
};

} // namespace ostrel::orb
