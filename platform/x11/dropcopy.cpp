/*
 * Settles a drop event as a copy, or ignores it when the source offers none.
 */
#include "dropcopy.h"

#include <QDropEvent>

namespace ostrel::x11 {

bool acceptAsCopy(QDropEvent &event)
{
    if (!(event.possibleActions() & Qt::CopyAction)) {
        event.ignore();
        return false;
    }
    // Set before accepting, as accept() alone would keep a proposed move.
    event.setDropAction(Qt::CopyAction);
    event.accept();
    return true;
}

} // namespace ostrel::x11
