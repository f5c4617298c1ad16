/*
 * Works out window positions from Qt's screen geometry and keeps no state. One function centres a
 * window and brings it to the front; the other only computes a corner and leaves the move to its
 * caller. Both fit the window to the chosen screen's available area and cope with having no
 * screen.
 */
#include "windowplacement.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <limits>

namespace ostrel::ui {

void presentCentred(QWidget &window)
{
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen) {
        const QRect area = screen->availableGeometry();
        QRect frame = window.frameGeometry();
        frame.moveCenter(area.center());
        window.move(frame.topLeft());
    }
    window.show();
    window.raise();
    window.activateWindow();
}

QPoint placeOnScreen(const QRect &frame)
{
    const QPoint centre = frame.center();
    QScreen *screen = QGuiApplication::screenAt(centre);
    if (!screen) {
        // Off every screen: the one whose edge is the nearest.
        qint64 nearest = std::numeric_limits<qint64>::max();
        for (QScreen *candidate : QGuiApplication::screens()) {
            const QRect area = candidate->geometry();
            // Clamping gives the screen's point nearest the centre: with x from 0 to 1919, a
            // centre at 2000 leaves a gap of 81.
            const QPoint inside(
                std::clamp(centre.x(), area.left(), area.right()), std::clamp(centre.y(), area.top(), area.bottom()));
            const QPoint gap = centre - inside;
            const qint64 distance = qint64(gap.x()) * gap.x() + qint64(gap.y()) * gap.y();
            if (distance < nearest) {
                nearest = distance;
                screen = candidate;
            }
        }
    }
    if (!screen) {
        return frame.topLeft();
    }
    const QRect area = screen->availableGeometry();
    // right() is the last pixel inside, hence the + 1: 1919 and a width of 400 allow a left of at
    // most 1520. The outer max comes last so that the top-left corner wins for an oversized frame.
    return { std::max(std::min(frame.left(), area.right() + 1 - frame.width()), area.left()),
        std::max(std::min(frame.top(), area.bottom() + 1 - frame.height()), area.top()) };
}

} // namespace ostrel::ui
