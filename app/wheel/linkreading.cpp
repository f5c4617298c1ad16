/*
 * Bundles the addresses of two LinkTools functions, holding no state itself.
 */
#include "linkreading.h"

#include "downloads/linktools.h"

namespace ostrel::wheelui {

x11::LinkReading linkReading()
{
    return { &downloads::LinkTools::firstLink, &downloads::LinkTools::linkFromShortcutFile };
}

} // namespace ostrel::wheelui
