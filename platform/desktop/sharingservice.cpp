/*
 * Checks the items in order and stops at the first that is not an existing local file; folders
 * fail too, and an empty list fails without a name.
 */
#include "sharingservice.h"

#include <QFileInfo>

namespace ostrel::desktop {

std::optional<ShareFailure> unreadableItem(const QList<QUrl> &items)
{
    if (items.isEmpty()) {
        return ShareFailure { ShareFailure::Kind::unreadable, {} };
    }
    for (const QUrl &item : items) {
        if (!item.isLocalFile() || !QFileInfo(item.toLocalFile()).isFile()) {
            return ShareFailure { ShareFailure::Kind::unreadable, QFileInfo(item.path()).fileName() };
        }
    }
    return std::nullopt;
}

} // namespace ostrel::desktop
