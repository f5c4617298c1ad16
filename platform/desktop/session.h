#pragma once

namespace ostrel::desktop {

// What kind of desktop session the application runs in, read from the
// environment the session gives every program and from Qt's platform.

// A Wayland session: WAYLAND_DISPLAY is set or the session says so
// (XDG_SESSION_TYPE). The application may still talk to XWayland there,
// but it cannot place its own windows, and the X server sees only the X11
// windows of the screen.
bool isWaylandSession();

// An X11 session that Qt talks to directly: the xcb platform, and not a
// Wayland session.
bool isX11Session();

} // namespace ostrel::desktop
