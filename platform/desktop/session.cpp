/*
 * Tells the session kinds apart; a Wayland marker outweighs the xcb platform, so XWayland is not
 * X11.
 */
#include "session.h"

#include <QGuiApplication>

namespace ostrel::desktop {

bool isWaylandSession()
{
    return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || qEnvironmentVariable("XDG_SESSION_TYPE") == u"wayland";
}

bool isX11Session()
{
    return QGuiApplication::platformName() == u"xcb" && !isWaylandSession();
}

} // namespace ostrel::desktop
