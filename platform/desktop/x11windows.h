#pragma once

#include <QtGui/qwindowdefs.h>

struct xcb_connection_t;

namespace ostrel::desktop {

// What the X server and the desktop around it offer this application's own
// windows, through Qt's connection to the server (so that each request
// reaches the server after Qt's own, a window's mapping included). Without
// an X11 connection (Wayland, the offscreen platform) nothing is offered
// and every request does nothing. Main thread only.

// Qt's connection to the X server; null on other platforms.
xcb_connection_t *applicationConnection();

// Whether a compositing manager runs on the screen: only then does a
// window's alpha show what lies behind it (CompositorWatch::shared(), which
// also reports changes).
bool compositorRunning();

// Whether the compositor blurs what lies behind a window that asks for it
// (KDE's blur-behind protocol), and the request for all of `window`.
bool blurBehindOffered();
void requestBlurBehind(WId window);

// Gives `window` (mapped, or mapped by the request just before) the
// keyboard focus in answer to a user event of server time `serverTime`
// (0: now): its _NET_WM_USER_TIME is set to that time, then a window
// manager is asked through _NET_ACTIVE_WINDOW, or, without one, the focus
// is set directly. A window manager that prevents focus stealing compares
// that time with the user's last action elsewhere.
void activateWindow(WId window, quint32 serverTime);

} // namespace ostrel::desktop
