#pragma once

#include "xconnection.h"

#include <memory>

namespace ostrel::x11 {

// Brings one of this application's windows to the front in answer to what
// the user just did. A window manager with focus-stealing prevention keeps a
// new window below the active one unless the window says it answers a user
// event newer than that window's last one: the window's _NET_WM_USER_TIME
// (or its user-time window's, where Qt keeps a separate one) is set to the
// server time of the triggering event, then the window is raised. Without
// an X server (or on another Qt platform) it does nothing. Main thread only.
class WindowRaiser final {
public:
    WindowRaiser();
    ~WindowRaiser();
    Q_DISABLE_COPY_MOVE(WindowRaiser)

    // `window` is mapped or about to be; a time of 0 leaves the user time
    // as Qt set it and only raises.
    void raise(XId window, quint32 serverTime);

private:
    std::unique_ptr<XConnection> m_x;
    bool m_opened = false;
};

} // namespace ostrel::x11
