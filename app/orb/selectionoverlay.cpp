#include "selectionoverlay.h"

#include "ui/palette.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

namespace ostrel::orb {

SelectionOverlay::SelectionOverlay(QScreen &screen, QPixmap frozen)
    : QWidget(nullptr,
              Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint | Qt::WindowStaysOnTopHint
                  | Qt::NoDropShadowWindowHint)
    , m_frozen(std::move(frozen))
{
    setObjectName(QStringLiteral("screenshotOverlay"));
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setScreen(&screen);
    setGeometry(screen.geometry());
    setCursor(Qt::CrossCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void SelectionOverlay::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.drawPixmap(rect(), m_frozen);
    const QColor dim(0, 0, 0, 110);
    if (m_selection.isEmpty()) {
        painter.fillRect(rect(), dim);
        return;
    }
    // Everything but the selection is dimmed; the selection shows as it is.
    const QRegion outside = QRegion(rect()).subtracted(QRegion(m_selection));
    for (const QRect &part : outside) {
        painter.fillRect(part, dim);
    }
    painter.setPen(QPen(ui::Palette::green(), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(m_selection.adjusted(0, 0, -1, -1));
}

void SelectionOverlay::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_origin = event->position().toPoint();
        m_selection = {};
    }
}

void SelectionOverlay::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_origin) {
        return;
    }
    const QPoint at = event->position().toPoint();
    if (m_selection.isEmpty() && (at - *m_origin).manhattanLength() < clickTolerance) {
        return;
    }
    // The rectangle spans the distance dragged and stays on this screen.
    const QPoint from(qMin(m_origin->x(), at.x()), qMin(m_origin->y(), at.y()));
    const QSize size(qAbs(at.x() - m_origin->x()), qAbs(at.y() - m_origin->y()));
    m_selection = QRect(from, size).intersected(rect());
    update();
}

void SelectionOverlay::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_origin) {
        return;
    }
    mouseMoveEvent(event);
    const QPoint origin = *m_origin;
    m_origin.reset();
    if (m_selection.isEmpty()) {
        Q_EMIT clicked(mapToGlobal(origin));
    } else {
        Q_EMIT selected(m_selection.translated(geometry().topLeft()));
    }
}

void SelectionOverlay::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        Q_EMIT cancelled();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace ostrel::orb
