/*
 * Turns pointer and drag events over the orb into flags on the model and calls to the owner
 * window's callbacks. A drag counts as hovering too, so both kinds of event go through hover. A
 * drop is read first and accepted only if it yields items, which then leave through the owner's
 * onDrop.
 */
#include "orbdropview.h"

#include "orbmodel.h"
#include "orbpanel.h"

#include "shell/appinfo.h"
#include "wheel/linkreading.h"
#include "x11/dropcopy.h"
#include "x11/pasteboardreaders.h"

#include <QDropEvent>

namespace ostrel::orb {

OrbDropView::OrbDropView(OrbModel &model, OrbPanel &owner)
    : QWidget(&owner)
    , m_model(model)
    , m_owner(owner)
{
    setObjectName(QStringLiteral("orbDropView"));
    setAcceptDrops(true);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setToolTip(shell::appDisplayName());
}

void OrbDropView::hover(bool inside)
{
    // The model changes first, so a handler behind onHover already finds the new state.
    m_model.setHovering(inside);
    if (m_owner.onHover) {
        m_owner.onHover(inside);
    }
}

void OrbDropView::enterEvent(QEnterEvent *)
{
    hover(true);
}

void OrbDropView::leaveEvent(QEvent *)
{
    hover(false);
}

void OrbDropView::dragEnterEvent(QDragEnterEvent *event)
{
    m_model.setDropTargeted(true);
    hover(true);
    x11::acceptAsCopy(*event);
}

void OrbDropView::dragMoveEvent(QDragMoveEvent *event)
{
    x11::acceptAsCopy(*event);
}

void OrbDropView::dragLeaveEvent(QDragLeaveEvent *)
{
    m_model.setDropTargeted(false);
    hover(false);
}

void OrbDropView::dropEvent(QDropEvent *event)
{
    // The pointer is still over the orb: it stays hovered.
    m_model.setDropTargeted(false);
    // Files win: a drag offering both files and a web link never has its link read.
    QList<QUrl> items = x11::pasteboardFileURLs(*event->mimeData(), wheelui::linkReading());
    if (items.isEmpty()) {
        if (const auto link = x11::pasteboardWebLink(*event->mimeData(), wheelui::linkReading())) {
            items = { *link };
        }
    }
    if (items.isEmpty() || !x11::acceptAsCopy(*event)) {
        event->ignore();
        return;
    }
    // The list is captured by value because the event's data ends with the drop; with this as
    // context, the call is dropped if the view dies first.
    QMetaObject::invokeMethod(
        this,
        [this, items] {
            if (m_owner.onDrop) {
                m_owner.onDrop(items);
            }
        },
        Qt::QueuedConnection);
}

} // namespace ostrel::orb
