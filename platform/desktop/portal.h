#pragma once

#include <QString>

namespace ostrel::desktop {

// The desktop portal on the session bus: one service and one object carry
// every portal interface (settings, screenshots, ...).
inline QString portalService()
{
    return QStringLiteral("org.freedesktop.portal.Desktop");
}
inline QString portalObjectPath()
{
    return QStringLiteral("/org/freedesktop/portal/desktop");
}

} // namespace ostrel::desktop
