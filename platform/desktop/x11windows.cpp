/*
 * Talks to the X server over Qt's own connection to look up atoms and properties, ask for blur and
 * move the keyboard focus. The public functions fetch the connection anew on each call and give up
 * quietly when it is null. Queries block for their reply, while changes are only queued and need
 * the flush at the end of the function that makes them. Whether blur is offered or a window
 * manager runs is read from properties on the root window.
 */
#include "x11windows.h"

#include "compositorwatch.h"
#include "xcbreply.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include <xcb/xcb.h>

namespace ostrel::desktop {

// Nothing is cached, so each call waits for the server. A failed request gives XCB_ATOM_NONE, the
// same answer as a name that does not exist under `onlyIfExists`.
xcb_atom_t internAtom(xcb_connection_t *connection, const QByteArray &name, bool onlyIfExists)
{
    const XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, onlyIfExists, quint16(name.size()), name.constData()), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

xcb_window_t rootWindow(xcb_connection_t *connection)
{
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    return screen ? screen->root : xcb_window_t(XCB_WINDOW_NONE);
}

namespace {

// The first 32-bit value of a window's property, if it has one.
std::optional<quint32> cardinal(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t property)
{
    // Takes a property of whatever type and reads one 32-bit unit of it, as the callers need only
    // the first value.
    const XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, false, window, property, XCB_ATOM_ANY, 0, 1), nullptr));
    // An unset property answers with format 0, and a set one may be empty; both count as no value.
    // The length is in bytes, hence 4.
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4) {
        return std::nullopt;
    }
    quint32 value = 0;
    std::memcpy(&value, xcb_get_property_value(reply.get()), sizeof value);
    return value;
}

// Whether a window manager that follows the extended hints runs: its check
// window names itself on the root and on itself.
bool windowManagerRunning(xcb_connection_t *connection, xcb_window_t root)
{
    // If the root names window W, W must carry the same property with the value W. A window
    // manager that has ended may leave the root's property behind, but its W is gone or no longer
    // says so, and the comparison fails.
    const xcb_atom_t check = internAtom(connection, "_NET_SUPPORTING_WM_CHECK");
    const auto child = cardinal(connection, root, check);
    return child && *child != XCB_WINDOW_NONE && cardinal(connection, *child, check) == child;
}

} // namespace

xcb_connection_t *applicationConnection()
{
    const auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    const auto *x11 = application ? application->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    // The offscreen platform has the interface but no connection.
    return x11 ? x11->connection() : nullptr;
}

bool compositorRunning()
{
    return CompositorWatch::shared().running();
}

// Checks the cheap conditions first: without a connection or a compositor no request is sent from
// here.
bool blurBehindOffered()
{
    xcb_connection_t *connection = applicationConnection();
    if (!connection || !compositorRunning()) {
        return false;
    }
    // KWin announces the protocol by keeping a property of that name on the root.
    const xcb_atom_t blur = internAtom(connection, "_KDE_NET_WM_BLUR_BEHIND_REGION", true);
    // If no client has ever made the atom, no property of that name can exist, and the list need
    // not be fetched.
    if (blur == XCB_ATOM_NONE) {
        return false;
    }
    const XcbReply<xcb_list_properties_reply_t> properties(
        xcb_list_properties_reply(connection, xcb_list_properties(connection, rootWindow(connection)), nullptr));
    if (!properties) {
        return false;
    }
    const xcb_atom_t *atoms = xcb_list_properties_atoms(properties.get());
    const int count = xcb_list_properties_atoms_length(properties.get());
    return std::find(atoms, atoms + count, blur) != atoms + count;
}

void requestBlurBehind(WId window)
{
    xcb_connection_t *connection = applicationConnection();
    if (!connection || window == 0) {
        return;
    }
    // An empty region asks for the whole window (within its shape).
    xcb_change_property(connection,
                        XCB_PROP_MODE_REPLACE,
                        xcb_window_t(window),
                        internAtom(connection, "_KDE_NET_WM_BLUR_BEHIND_REGION"),
                        XCB_ATOM_CARDINAL,
                        32,
                        0,
                        nullptr);
    // xcb only buffers the request; without the flush it could wait until something else is sent.
    xcb_flush(connection);
}

void activateWindow(WId window, quint32 serverTime)
{
    xcb_connection_t *connection = applicationConnection();
    if (!connection || window == 0) {
        return;
    }
    const auto target = xcb_window_t(window);
    const xcb_window_t root = rootWindow(connection);
    // With no event time known, the window's user time is left as it is rather than overwritten
    // with 0.
    if (serverTime != 0) {
        // Qt may keep the user time on a window of its own.
        xcb_window_t timeWindow = target;
        // Falls back to the window itself when the property is missing or 0.
        if (const auto own = cardinal(connection, target, internAtom(connection, "_NET_WM_USER_TIME_WINDOW"));
            own && *own) {
            timeWindow = *own;
        }
        // Must precede the activation message: the server handles one connection's requests in
        // order, so the new time is in place by the time the window manager reads it.
        xcb_change_property(connection,
                            XCB_PROP_MODE_REPLACE,
                            timeWindow,
                            internAtom(connection, "_NET_WM_USER_TIME"),
                            XCB_ATOM_CARDINAL,
                            32,
                            1,
                            &serverTime);
    }
    const quint32 time = serverTime != 0 ? serverTime : XCB_CURRENT_TIME;
    if (windowManagerRunning(connection, root)) {
        // Zeroed first, so the unused data fields are sent as 0. The event names the window to
        // activate but is sent to the root.
        xcb_client_message_event_t message {};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = target;
        message.type = internAtom(connection, "_NET_ACTIVE_WINDOW");
        message.data.data32[0] = 1; // a request from an application
        message.data.data32[1] = time;
        message.data.data32[2] = XCB_WINDOW_NONE;
        // These two masks deliver the event to the client that manages the root's children, which
        // is the window manager.
        xcb_send_event(connection,
                       false,
                       root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char *>(&message));
    } else {
        // With nobody to ask, raising and focusing are done here. Focus alone would not change the
        // stacking, so the window could get the keys while still covered.
        const quint32 stack = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(connection, target, XCB_CONFIG_WINDOW_STACK_MODE, &stack);
        // If the window later stops being viewable, the focus goes to its parent. The server
        // ignores the request when `time` is older than the last focus change.
        xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, target, time);
    }
    xcb_flush(connection);
}

} // namespace ostrel::desktop
