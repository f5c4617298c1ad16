/*
 * Lets the user pick an area on frozen pictures of the screens and returns its pixels. take()
 * grabs the screens, lays an overlay over each and waits; a drag, a click or a cancel from an
 * overlay leads to end(), which closes the overlays, drops the pictures and calls the stored
 * callback. crop() reads the frozen pictures, so the result has to be built before end() clears
 * them, as it is when passed as its argument.
 */
#include "regionselector.h"

#include "selectionoverlay.h"

#include "desktop/x11toplevelframe.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include <cmath>

namespace ostrel::orb {

using desktop::ScreenshotResult;

RegionSelector::RegionSelector(QObject *parent)
    : QObject(parent)
{
}

RegionSelector::~RegionSelector()
{
    // An overlay deletes itself when closed, so an entry may be null by now; deleting null does
    // nothing.
    for (const QPointer<SelectionOverlay> &overlay : std::as_const(m_overlays)) {
        delete overlay.data();
    }
}

QList<SelectionOverlay *> RegionSelector::overlays() const
{
    QList<SelectionOverlay *> shown;
    for (const QPointer<SelectionOverlay> &overlay : m_overlays) {
        if (overlay) {
            shown.append(overlay);
        }
    }
    return shown;
}

void RegionSelector::take(std::function<void(ScreenshotResult)> done)
{
    m_done = std::move(done);
    // Every screen is frozen before anything of ours covers it.
    for (QScreen *screen : QGuiApplication::screens()) {
        QPixmap picture = screen->grabWindow(0);
        if (picture.isNull()) {
            // One unreadable screen gives up the whole choice, including pictures already taken.
            m_frozen.clear();
            // Queued so that the callback runs after take() has returned, not inside the caller's
            // own call.
            QMetaObject::invokeMethod(
                this, [this] { end({ ScreenshotResult::Kind::unavailable, {}, {} }); }, Qt::QueuedConnection);
            return;
        }
        m_frozen.append({ screen->geometry(), std::move(picture) });
    }
    QScreen *pointerScreen = QGuiApplication::screenAt(QCursor::pos());
    SelectionOverlay *focus = nullptr;
    const QList<QScreen *> screens = QGuiApplication::screens();
    for (qsizetype i = 0; i < screens.size(); ++i) {
        // The pictures were appended in the order of screens(), so the same index pairs a screen
        // with its picture.
        auto *overlay = new SelectionOverlay(*screens[i], m_frozen[i].picture);
        connect(overlay, &SelectionOverlay::selected, this, [this](const QRect &area) {
            end({ ScreenshotResult::Kind::picture, crop(area), {} });
        });
        connect(overlay, &SelectionOverlay::clicked, this, &RegionSelector::clicked);
        connect(overlay, &SelectionOverlay::cancelled, this, [this] { end({ ScreenshotResult::Kind::cancelled, {}, {} }); });
        m_overlays.append(overlay);
        overlay->show();
        // The first overlay is the fallback for when no screen holds the pointer; the pointer's
        // screen replaces it.
        if (!focus || screens[i] == pointerScreen) {
            focus = overlay;
        }
    }
    if (focus) {
        // Escape reaches the selector whichever window had the focus.
        focus->raise();
        focus->activateWindow();
        focus->grabKeyboard();
    }
    Q_EMIT overlaysShown();
}

void RegionSelector::clicked(QPoint point)
{
    QScreen *screen = QGuiApplication::screenAt(point);
    const qreal ratio = screen ? screen->devicePixelRatio() : 1.0;
    QRect area = screen ? screen->geometry() : desktopRect();
    // The server counts in device pixels.
    if (const std::optional<QRect> frame = desktop::x11TopLevelFrameAt(
            QPoint(qRound(point.x() * ratio), qRound(point.y() * ratio)))) {
        // Rounds outwards so that the frame's edge pixels stay in. At a density of 2, a frame at x
        // 101 and 300 wide spans 50.5 to 200.5, which becomes 50 to 201, a width of 151.
        const QPoint topLeft(std::floor(frame->x() / ratio), std::floor(frame->y() / ratio));
        const QPoint bottomRight(std::ceil((frame->x() + frame->width()) / ratio),
                                 std::ceil((frame->y() + frame->height()) / ratio));
        area = QRect(topLeft, QSize(bottomRight.x() - topLeft.x(), bottomRight.y() - topLeft.y()));
    }
    // A window may hang over the edge of the desktop, where there is no picture to take.
    end({ ScreenshotResult::Kind::picture, crop(area.intersected(desktopRect())), {} });
}

QRect RegionSelector::desktopRect() const
{
    QRect all;
    for (const Frozen &frozen : m_frozen) {
        all |= frozen.geometry;
    }
    return all;
}

QImage RegionSelector::crop(const QRect &area) const
{
    // A null image still travels as a picture; ScreenshotCapture then reports it as a failed
    // write.
    if (area.isEmpty() || m_frozen.isEmpty()) {
        return {};
    }
    // The result takes the density of the first screen it covers.
    qreal ratio = m_frozen.first().picture.devicePixelRatio();
    for (const Frozen &frozen : m_frozen) {
        if (frozen.geometry.intersects(area)) {
            ratio = frozen.picture.devicePixelRatio();
            break;
        }
    }
    // An area of 200 by 100 that touches a screen of density 2 first gives 400 by 200 pixels; a
    // part from a screen of density 1 is enlarged to match.
    QImage result(qRound(area.width() * ratio), qRound(area.height() * ratio), QImage::Format_RGB32);
    // Screens of unequal size leave gaps in the desktop's bounding rectangle; these stay black.
    result.fill(Qt::black);
    QPainter painter(&result);
    for (const Frozen &frozen : m_frozen) {
        const QRect part = frozen.geometry.intersected(area);
        if (part.isEmpty()) {
            continue;
        }
        const qreal own = frozen.picture.devicePixelRatio();
        // The source is in this picture's own pixels, the target in the result's, hence the two
        // ratios.
        const QRectF source(QPointF(part.topLeft() - frozen.geometry.topLeft()) * own, QSizeF(part.size()) * own);
        const QRectF target(QPointF(part.topLeft() - area.topLeft()) * ratio, QSizeF(part.size()) * ratio);
        painter.drawPixmap(target, frozen.picture, source);
    }
    return result;
}

void RegionSelector::end(ScreenshotResult result)
{
    for (const QPointer<SelectionOverlay> &overlay : std::as_const(m_overlays)) {
        if (overlay) {
            overlay->releaseKeyboard();
            // Closing only schedules the deletion, so the overlay whose signal led here outlives
            // its handler.
            overlay->close();
        }
    }
    m_overlays.clear();
    m_frozen.clear();
    if (m_done) {
        // Moved out and emptied before the call, so the callback may start a new take() without
        // its own callback being lost, and a second end() reports nothing.
        const std::function<void(ScreenshotResult)> done = std::move(m_done);
        m_done = {};
        done(std::move(result));
    }
}

} // namespace ostrel::orb
