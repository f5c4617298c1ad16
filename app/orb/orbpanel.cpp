/*
 * Stacks the drawing and the drop view in one window, keeps the window's outline on the drawn disc
 * where there is no alpha, and turns a left-button press, move and release into one callback,
 * onMoved or onClick. The press stores the start, moves are measured from it and the release
 * clears it, so a move or a release without a press does nothing.
 */
#include "orbpanel.h"

#include "orbdropview.h"

#include "desktop/x11windows.h"

#include <QMouseEvent>
#include <QRegion>

#include <cmath>

namespace ostrel::orb {

OrbPanel::OrbPanel(OrbModel &model, int side, MotionLevel motion, bool translucent)
    : QWidget(nullptr,
              Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
                  | Qt::X11BypassWindowManagerHint | Qt::NoDropShadowWindowHint)
    , m_translucent(translucent)
{
    setObjectName(QStringLiteral("orbWindow"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
    setAttribute(Qt::WA_TranslucentBackground, translucent);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(side, side);

    m_view = new OrbView(model, std::move(motion), !translucent, this);
    m_view->setGeometry(rect());
    m_dropView = new OrbDropView(model, *this);
    m_dropView->setGeometry(rect());
    m_dropView->raise();
    connect(m_view, &OrbView::scaleChanged, this, &OrbPanel::updateMask);
    // The signal only tells later changes, so the first mask is set by hand.
    updateMask(m_view->scale());
    // winId() creates the native window, so the translucency has to be set before this.
    if (translucent && desktop::blurBehindOffered()) {
        desktop::requestBlurBehind(winId());
    }
}

OrbPanel::~OrbPanel() = default;

void OrbPanel::updateMask(qreal scale)
{
    if (m_translucent) {
        return;
    }
    // No compositor: the square's corners would show; the window is cut to
    // the disc as it is drawn now (it grows under the pointer).
    const int diameter = std::min(width(), int(std::ceil(OrbView::discSize(scale))) + 1);
    // With a disc 51.2 px wide the diameter is 52 + 1 = 53 and the corner (3, 3) in a 60-px
    // window.
    const QPoint corner((width() - diameter) / 2, (height() - diameter) / 2);
    setMask(QRegion(QRect(corner, QSize(diameter, diameter)), QRegion::Ellipse));
}

void OrbPanel::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        return;
    }
    // Global coordinates, because the window itself moves under the pointer during a drag.
    m_downAt = event->globalPosition().toPoint();
    m_startOrigin = pos();
    m_moved = false;
}

void OrbPanel::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_downAt) {
        return;
    }
    const QPoint delta = event->globalPosition().toPoint() - *m_downAt;
    if (std::hypot(delta.x(), delta.y()) > dragThreshold) {
        // Stays set until the next press: a drag that comes back to its start still ends in
        // onMoved.
        m_moved = true;
    }
    move(m_startOrigin + delta);
}

void OrbPanel::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_downAt) {
        return;
    }
    m_downAt.reset();
    if (m_moved) {
        onMoved();
    } else {
        onClick(quint32(event->timestamp()));
    }
}

} // namespace ostrel::orb
