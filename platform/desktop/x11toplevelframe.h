#pragma once

#include <QPoint>
#include <QRect>

#include <optional>

namespace ostrel::desktop {

// The outer rectangle, in the X server's root coordinates, of the top-level
// window that shows at `point`: with a window manager, the frame around the
// topmost managed window there (from _NET_CLIENT_LIST_STACKING, top first);
// else the topmost mapped window there that is not override-redirect (menus,
// tooltips, panels like our own overlays are not windows of their own).
// Nothing without an X11 connection or a window there. Main thread.
std::optional<QRect> x11TopLevelFrameAt(QPoint point);

} // namespace ostrel::desktop
