#pragma once

#include <QByteArray>
#include <cstdlib>
#include <memory>
#include <xcb/xproto.h>

namespace ostrel::desktop {

// An xcb reply, which the caller owns and frees with free().
struct XcbFree {
    void operator()(void *pointer) const { std::free(pointer); }
};
template <typename T>
using XcbReply = std::unique_ptr<T, XcbFree>;

// The atom of `name`; none when it does not exist yet and `onlyIfExists`.
// One round trip.
xcb_atom_t internAtom(xcb_connection_t *connection, const QByteArray &name, bool onlyIfExists = false);

// The root window of the connection's first screen.
xcb_window_t rootWindow(xcb_connection_t *connection);

} // namespace ostrel::desktop
