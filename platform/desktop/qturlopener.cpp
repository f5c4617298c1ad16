/*
 * Passes the URL to Qt and returns its answer unchanged.
 */
#include "qturlopener.h"

#include <QDesktopServices>

namespace ostrel::desktop {

bool QtUrlOpener::open(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

} // namespace ostrel::desktop
