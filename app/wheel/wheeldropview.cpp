#include "wheeldropview.h"

#include "wheelmodel.h"
#include "wheelview.h"

#include "x11/dropcopy.h"

#include <QCursor>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QToolTip>

namespace ostrel::wheelui {

WheelDropView::WheelDropView(WheelModel &model, Handler handler, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_handler(std::move(handler))
{
    setAcceptDrops(true);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
}

bool WheelDropView::event(QEvent *event)
{
    if (event->type() != QEvent::ToolTip) {
        return QWidget::event(event);
    }
    // In click mode a petal whose title its face does not show whole on
    // one line names itself whole beside the pointer.
    const auto *help = static_cast<QHelpEvent *>(event);
    const std::optional<QString> id
        = m_clickMode && m_model.phase().kind == WheelModel::Phase::open ? petalIDAt(help->pos()) : std::nullopt;
    const WheelModel::Petal *petal = id ? m_model.petal(*id) : nullptr;
    if (petal && WheelView::isTitleCut(petal->title, petal->slot.diameter, m_model.geometry())) {
        QToolTip::showText(help->globalPos(), petal->title, this);
    } else {
        QToolTip::hideText();
        event->ignore();
    }
    return true;
}

void WheelDropView::setClickMode(bool on)
{
    m_clickMode = on;
    // Moves without a pressed button arrive only while tracking is on.
    setMouseTracking(on);
}

QPointF WheelDropView::relativePoint(QPointF widgetPoint) const
{
    return { widgetPoint.x() - width() / 2.0, height() / 2.0 - widgetPoint.y() };
}

std::optional<QString> WheelDropView::petalIDAt(QPointF widgetPoint) const
{
    if (const auto petal = m_model.petalAt(relativePoint(widgetPoint))) {
        return petal->id;
    }
    return std::nullopt;
}

void WheelDropView::reportHover(const std::optional<QString> &id)
{
    if (id != m_model.hoveredID() && m_handler.hoverChanged) {
        m_handler.hoverChanged(id);
    }
}

void WheelDropView::mouseMoveEvent(QMouseEvent *event)
{
    if (m_clickMode && m_model.phase().kind == WheelModel::Phase::open) {
        reportHover(petalIDAt(event->position()));
    }
}

void WheelDropView::leaveEvent(QEvent *)
{
    if (m_clickMode && m_model.hoveredID() && m_handler.hoverChanged) {
        m_handler.hoverChanged(std::nullopt);
    }
}

void WheelDropView::mousePressEvent(QMouseEvent *event)
{
    if (!m_clickMode || m_model.phase().kind != WheelModel::Phase::open) {
        return;
    }
    const QPointF p = relativePoint(event->position());
    if (const auto petal = m_model.petalAt(p)) {
        if (m_handler.click) {
            m_handler.click(petal->id);
        }
        return;
    }
    const bool outside = !m_model.geometry().isInside(p);
    const bool onCentre = std::hypot(p.x(), p.y()) <= m_model.geometry().centerRadius();
    if ((outside || onCentre) && m_handler.clickOutside) {
        m_handler.clickOutside();
    }
}

void WheelDropView::dragEnterEvent(QDragEnterEvent *event)
{
    // Qt sends the moves that follow only to a widget that took the enter,
    // and the wheel opens under the pointer, over its centre, where no drop
    // is taken: the enter itself is always taken (as a copy), and each move
    // decides whether a drop would be taken there. A source that offers no
    // copy is refused from the start.
    dragMoveEvent(event);
    if (event->possibleActions() & Qt::CopyAction) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    }
}

void WheelDropView::dragMoveEvent(QDragMoveEvent *event)
{
    if (m_model.phase().kind != WheelModel::Phase::open) {
        event->ignore();
        return;
    }
    const auto id = petalIDAt(event->position());
    reportHover(id);
    if (!id) {
        event->ignore();
        return;
    }
    x11::acceptAsCopy(*event);
}

void WheelDropView::dragLeaveEvent(QDragLeaveEvent *)
{
    if (m_model.hoveredID() && m_handler.hoverChanged) {
        m_handler.hoverChanged(std::nullopt);
    }
}

void WheelDropView::dropEvent(QDropEvent *event)
{
    const auto id = petalIDAt(event->position());
    const bool copyOffered = event->possibleActions() & Qt::CopyAction;
    if (!id || !copyOffered || m_model.phase().kind != WheelModel::Phase::open || !m_handler.drop
        || !m_handler.drop(*id, *event->mimeData(), QCursor::pos())) {
        event->ignore();
        return;
    }
    x11::acceptAsCopy(*event);
}

} // namespace ostrel::wheelui
