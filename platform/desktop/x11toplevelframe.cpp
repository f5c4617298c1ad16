/*
 * Finds the frame rectangle of the window at a point through blocking queries to the X server. The
 * managed windows are tried from the top down: each is traced up to its ancestor just below the
 * root, and that ancestor's visible rectangle is tested against the point. Only when the list of
 * managed windows comes back empty are the root's own children tried in the same order. Nothing is
 * cached, so a window can vanish between two requests; its failed reply then just makes the search
 * skip it.
 */
#include "x11toplevelframe.h"

#include "xcbreply.h"

#include <QGuiApplication>

#include <cstdlib>
#include <memory>

#include <xcb/xcb.h>

namespace ostrel::desktop {
namespace {

// Queries over a borrowed connection, which must not be null because the constructor reads the
// root from its setup at once. Replies are fetched with a null error pointer, so an X error shows
// up only as a null reply.
class Server final {
public:
    explicit Server(xcb_connection_t *connection)
        : m_connection(connection)
        , m_root(xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root)
    {
    }

    xcb_window_t root() const { return m_root; }

    // The managed windows, bottom first; empty without a window manager.
    QList<xcb_window_t> clientStacking() const
    {
        static constexpr char name[] = "_NET_CLIENT_LIST_STACKING";
        const XcbReply<xcb_intern_atom_reply_t> atom(
            xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 1, sizeof name - 1, name), nullptr));
        if (!atom || atom->atom == XCB_ATOM_NONE) {
            return {};
        }
        // The length is counted in 32-bit units, so up to 65536 windows are read.
        const XcbReply<xcb_get_property_reply_t> property(xcb_get_property_reply(
            m_connection,
            xcb_get_property(m_connection, 0, m_root, atom->atom, XCB_ATOM_WINDOW, 0, 1 << 16),
            nullptr));
        // A property that is not set still gets a reply, with format 0, so a null check alone
        // would not do.
        if (!property || property->format != 32) {
            return {};
        }
        const auto *windows = static_cast<const xcb_window_t *>(xcb_get_property_value(property.get()));
        // The value length is in bytes: 12 bytes are 3 windows.
        const int count = xcb_get_property_value_length(property.get()) / 4;
        return QList<xcb_window_t>(windows, windows + count);
    }

    // The root's children, bottom first.
    QList<xcb_window_t> children(xcb_window_t window) const
    {
        const XcbReply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, window), nullptr));
        if (!tree) {
            return {};
        }
        const xcb_window_t *first = xcb_query_tree_children(tree.get());
        return QList<xcb_window_t>(first, first + xcb_query_tree_children_length(tree.get()));
    }

    // The child of the root that holds `window` (its frame), or nothing.
    std::optional<xcb_window_t> frameOf(xcb_window_t window) const
    {
        // Each step costs a round trip, and the bound ends the climb whatever happens to the tree
        // meanwhile. For a client C inside D inside F, with F a child of the root, the steps are
        // C, D, F and the answer is F.
        for (int depth = 0; depth < 64; ++depth) {
            const XcbReply<xcb_query_tree_reply_t> tree(
                xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, window), nullptr));
            if (!tree) {
                return std::nullopt;
            }
            if (tree->parent == m_root) {
                return window;
            }
            // Only a root window has no parent, so there is no frame to give.
            if (tree->parent == XCB_WINDOW_NONE) {
                return std::nullopt;
            }
            window = tree->parent;
        }
        return std::nullopt;
    }

    // The outer rectangle of a viewable child of the root, border included;
    // nothing when it is not viewable, only takes input, or (when
    // `skipOverrideRedirect`) is not a managed kind of window.
    std::optional<QRect> visibleRect(xcb_window_t window, bool skipOverrideRedirect) const
    {
        // Both requests go out before either reply is awaited, so they share one wait instead of
        // taking two.
        const auto attributesCookie = xcb_get_window_attributes(m_connection, window);
        const auto geometryCookie = xcb_get_geometry(m_connection, window);
        const XcbReply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(m_connection, attributesCookie, nullptr));
        const XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(m_connection, geometryCookie, nullptr));
        if (!attributes || !geometry || attributes->map_state != XCB_MAP_STATE_VIEWABLE
            || attributes->_class == XCB_WINDOW_CLASS_INPUT_ONLY
            || (skipOverrideRedirect && attributes->override_redirect)) {
            return std::nullopt;
        }
        // X gives the size without the border but the position of the border's outer corner, so
        // only the size grows: width 800 with border 2 becomes 804.
        const int border = geometry->border_width;
        return QRect(geometry->x, geometry->y, geometry->width + 2 * border, geometry->height + 2 * border);
    }

private:
    xcb_connection_t *m_connection;
    xcb_window_t m_root;
};

} // namespace

std::optional<QRect> x11TopLevelFrameAt(QPoint point)
{
    const auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection) {
        return std::nullopt;
    }
    const Server server(connection);
    const QList<xcb_window_t> clients = server.clientStacking();
    // The list is bottom first, so it is walked backwards and the first hit is the topmost. A
    // minimized window fails the viewable test and lets the ones below it be found.
    for (auto it = clients.crbegin(); it != clients.crend(); ++it) {
        if (const std::optional<xcb_window_t> frame = server.frameOf(*it)) {
            if (const std::optional<QRect> rect = server.visibleRect(*frame, false); rect && rect->contains(point)) {
                return rect;
            }
        }
    }
    // With managed windows known, a miss means the point lies on none of them; trying the root's
    // children now could return a window that is not managed.
    if (!clients.isEmpty()) {
        return std::nullopt;
    }
    const QList<xcb_window_t> children = server.children(server.root());
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        if (const std::optional<QRect> rect = server.visibleRect(*it, true); rect && rect->contains(point)) {
            return rect;
        }
    }
    return std::nullopt;
}

} // namespace ostrel::desktop
