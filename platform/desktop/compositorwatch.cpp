#include "compositorwatch.h"

#include "x11windows.h"
#include "xcbreply.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QPointer>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

namespace ostrel::desktop {
namespace {

// The screen a display name ("[host]:display[.screen]") names; 0 when none.
int screenNumber(const QByteArray &displayName)
{
    const qsizetype colon = displayName.lastIndexOf(':');
    const qsizetype dot = colon >= 0 ? displayName.indexOf('.', colon) : -1;
    if (dot < 0) {
        return 0;
    }
    bool ok = false;
    const int number = displayName.mid(dot + 1).toInt(&ok);
    return ok && number >= 0 ? number : 0;
}

} // namespace

// Reads the selection's owner and then follows its changes: XFixes reports
// a new owner, and the owner's window going away or its client closing (a
// compositor that crashed). The events arrive on Qt's connection, through
// its native event filter; nothing is taken from Qt's own handling.
class CompositorWatch::X11Source final : public QAbstractNativeEventFilter {
public:
    X11Source(CompositorWatch &watch, xcb_connection_t *connection)
        : m_watch(watch)
        , m_connection(connection)
    {
        const QByteArray display = qgetenv("DISPLAY");
        const xcb_query_extension_reply_t *xfixes = xcb_get_extension_data(connection, &xcb_xfixes_id);
        m_selection = internAtom(connection, selectionName(display));
        m_root = screenRoot(connection, screenNumber(display));
        if (m_selection == XCB_ATOM_NONE || m_root == XCB_WINDOW_NONE) {
            return;
        }
        if (xfixes && xfixes->present) {
            // The version must be asked before any other request of the
            // extension on a connection (Qt has asked already on its own;
            // asking again is harmless).
            const XcbReply<xcb_xfixes_query_version_reply_t> version(xcb_xfixes_query_version_reply(connection,
                xcb_xfixes_query_version(connection, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION),
                nullptr));
            if (version) {
                m_eventBase = xfixes->first_event;
                xcb_xfixes_select_selection_input(connection,
                    m_root,
                    m_selection,
                    XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER
                        | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY
                        | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
                QCoreApplication::instance()->installNativeEventFilter(this);
            }
        }
        // Read after subscribing, so that no change falls between the two.
        m_watch.setRunning(ownerNow());
    }

    // Whether the server's notices keep the answer; without the extension
    // every answer is asked for.
    bool follows() const { return m_eventBase >= 0; }

    bool ownerNow() const
    {
        if (m_selection == XCB_ATOM_NONE) {
            return false;
        }
        const XcbReply<xcb_get_selection_owner_reply_t> owner(
            xcb_get_selection_owner_reply(m_connection, xcb_get_selection_owner(m_connection, m_selection), nullptr));
        return owner && owner->owner != XCB_WINDOW_NONE;
    }

    ~X11Source() override
    {
        if (QCoreApplication::instance()) {
            QCoreApplication::instance()->removeNativeEventFilter(this);
        }
    }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (m_eventBase < 0 || eventType != "xcb_generic_event_t") {
            return false;
        }
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if ((event->response_type & 0x7f) != m_eventBase + XCB_XFIXES_SELECTION_NOTIFY) {
            return false;
        }
        const auto *notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t *>(event);
        if (notify->selection == m_selection) {
            // A destroyed window or a closed client leaves no owner.
            const bool owned
                = notify->subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER && notify->owner != XCB_WINDOW_NONE;
            m_watch.setRunning(owned);
        }
        // Qt keeps its own account of selections: let the event through.
        return false;
    }

private:
    // The root window of the display's screen (the first when the name
    // holds no screen, or one the server does not have).
    static xcb_window_t screenRoot(xcb_connection_t *connection, int number)
    {
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
        for (int i = 0; it.rem > 0; ++i, xcb_screen_next(&it)) {
            if (i == number) {
                return it.data->root;
            }
        }
        return rootWindow(connection);
    }

    CompositorWatch &m_watch;
    xcb_connection_t *m_connection;
    xcb_atom_t m_selection = XCB_ATOM_NONE;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    int m_eventBase = -1;
};

CompositorWatch::CompositorWatch(bool running, QObject *parent)
    : QObject(parent)
    , m_running(running)
{
}

CompositorWatch::~CompositorWatch()
{
    delete m_source;
}

CompositorWatch &CompositorWatch::shared()
{
    // Owned by the application object, so that it goes (and its filter is
    // removed) while the connection is still there.
    static QPointer<CompositorWatch> watch;
    if (!watch) {
        watch = new CompositorWatch(false, QCoreApplication::instance());
        if (xcb_connection_t *connection = applicationConnection()) {
            watch->m_source = new X11Source(*watch, connection);
        }
    }
    return *watch;
}

bool CompositorWatch::running() const
{
    if (m_source && !m_source->follows()) {
        return m_source->ownerNow();
    }
    return m_running;
}

void CompositorWatch::setRunning(bool running)
{
    if (m_running == running) {
        return;
    }
    m_running = running;
    Q_EMIT runningChanged(running);
}

QByteArray CompositorWatch::selectionName(const QByteArray &displayName)
{
    return "_NET_WM_CM_S" + QByteArray::number(screenNumber(displayName));
}

} // namespace ostrel::desktop
