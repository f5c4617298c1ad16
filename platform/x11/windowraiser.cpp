/*
 * Raises a window over an X connection of its own, opened at the first call that needs it and kept
 * for later ones.
 */
#include "windowraiser.h"

#include <QGuiApplication>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace ostrel::x11 {

WindowRaiser::WindowRaiser() = default;
WindowRaiser::~WindowRaiser() = default;

void WindowRaiser::raise(XId window, quint32 serverTime)
{
    // Only windows Qt made on the X server have X ids.
    if (QGuiApplication::platformName() != u"xcb") {
        return;
    }
    // The flag records the attempt, not its success, so a failed open is not tried again.
    if (!m_opened) {
        m_opened = true;
        m_x = XConnection::open();
    }
    if (!m_x || window == None) {
        return;
    }
    Display *display = m_x->display();
    m_x->clearError();
    if (serverTime != 0) {
        XId target = window;
        if (const auto userTimeWindow = m_x->readProperty(window, m_x->atom("_NET_WM_USER_TIME_WINDOW"), false);
            userTimeWindow && userTimeWindow->format == 32 && !userTimeWindow->items.isEmpty()) {
            target = userTimeWindow->items.first();
        }
        // Xlib reads format 32 items as an array of long, 64 bits wide on 64-bit Linux, so the
        // quint32 is widened first.
        const long time = long(serverTime);
        XChangeProperty(display,
                        target,
                        m_x->atom("_NET_WM_USER_TIME"),
                        XA_CARDINAL,
                        32,
                        PropModeReplace,
                        reinterpret_cast<const unsigned char *>(&time),
                        1);
    }
    // Sent after the time on the same connection, so the server handles the time first.
    XRaiseWindow(display, window);
    XFlush(display);
}

} // namespace ostrel::x11
