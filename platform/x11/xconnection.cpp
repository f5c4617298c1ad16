/*
 * Opens and owns a private Xlib connection and turns its protocol errors into a per-connection
 * code. Xlib has one error handler for the whole process, so live connections sit in a shared list
 * under a mutex, and the handler looks up the display there to find whose error it is. Callers
 * clear the code, send requests, then sync before reading it, because errors arrive later than the
 * requests that caused them. Property and atom reads wait for a reply, and their results are
 * copied out of Xlib's memory.
 */
#include "xconnection.h"

#include <QList>

#include <mutex>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace ostrel::x11 {

namespace {

std::mutex registryLock;
// Callers hold registryLock while they use the list. Being a function-local static, it is built on
// first use.
QList<XConnection *> &registry()
{
    static QList<XConnection *> connections;
    return connections;
}
XErrorHandler previousHandler = nullptr;

} // namespace

int XConnection::handleError(_XDisplay *display, void *event)
{
    // The event comes in as void * so that the header needs no Xlib include.
    auto *error = static_cast<XErrorEvent *>(event);
    {
        const std::lock_guard lock(registryLock);
        for (XConnection *connection : registry()) {
            if (connection->m_display == display) {
                // The first error wins: after codes 3 and 9, m_lastError stays 3 until it is
                // cleared.
                if (connection->m_lastError == 0) {
                    connection->m_lastError = error->error_code;
                }
                return 0;
            }
        }
    }
    // Displays that are not ours go to the handler that was there before, called after the lock is
    // released.
    return previousHandler ? previousHandler(display, error) : 0;
}

std::unique_ptr<XConnection> XConnection::open()
{
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        return nullptr;
    }
    static std::once_flag installed;
    // Once per process: a second install would save our own handler as previousHandler, and an
    // error on a foreign display would then recurse without end.
    std::call_once(installed, [] {
        previousHandler = XSetErrorHandler(
            [](Display *d, XErrorEvent *e) { return XConnection::handleError(d, static_cast<void *>(e)); });
    });
    return std::unique_ptr<XConnection>(new XConnection(display));
}

XConnection::XConnection(_XDisplay *display)
    : m_display(display)
    , m_root(DefaultRootWindow(display))
{
    const std::lock_guard lock(registryLock);
    registry().append(this);
}

XConnection::~XConnection()
{
    {
        const std::lock_guard lock(registryLock);
        registry().removeAll(this);
    }
    XCloseDisplay(m_display);
}

int XConnection::fileDescriptor() const
{
    return ConnectionNumber(m_display);
}

XId XConnection::atom(const char *name)
{
    const QByteArray key(name);
    auto it = m_atoms.constFind(key);
    if (it != m_atoms.constEnd()) {
        return it.value();
    }
    // False creates the atom when the server lacks it. The reply costs a round trip, so the value
    // is cached.
    const Atom value = XInternAtom(m_display, name, False);
    m_atoms.insert(key, value);
    return value;
}

QString XConnection::atomName(XId atom)
{
    if (atom == None) {
        return {};
    }
    // The code is zeroed so that a failure here shows, then the earlier one is put back: before 3
    // and now 5 leaves 3, before 0 leaves 5.
    const int before = m_lastError;
    m_lastError = 0;
    char *name = XGetAtomName(m_display, atom);
    const bool failed = m_lastError != 0 || !name;
    m_lastError = before != 0 ? before : m_lastError;
    if (failed) {
        if (name) {
            XFree(name);
        }
        return {};
    }
    const QString result = QString::fromLatin1(name);
    XFree(name);
    return result;
}

std::optional<XConnection::Property> XConnection::readProperty(XId window, XId property, bool deleteAfter)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char *data = nullptr;
    // 64 MiB is far beyond any drag's type list, URL list or file name.
    const int status = XGetWindowProperty(m_display,
                                          window,
                                          property,
                                          0,
                                          16L << 20,
                                          deleteAfter ? True : False,
                                          AnyPropertyType,
                                          &type,
                                          &format,
                                          &count,
                                          &remaining,
                                          &data);
    // Frees Xlib's buffer on each return path, and does nothing for null.
    std::unique_ptr<unsigned char, int (*)(void *)> owner(data, XFree);
    if (status != Success || type == None) {
        return std::nullopt;
    }
    Property result;
    result.type = type;
    result.format = format;
    if (format == 8) {
        result.bytes = QByteArray(reinterpret_cast<const char *>(data), qsizetype(count));
    } else if (format == 32) {
        // Xlib hands 32-bit items back as longs.
        const auto *items = reinterpret_cast<const unsigned long *>(data);
        for (unsigned long i = 0; i < count; ++i) {
            result.items.append(items[i]);
        }
    }
    return result;
}

void XConnection::sync()
{
    XSync(m_display, False);
}

quint32 XConnection::serverTime()
{
    const Window window = XCreateSimpleWindow(m_display, m_root, -1, -1, 1, 1, 0, 0, 0);
    XSelectInput(m_display, window, PropertyChangeMask);
    // Appending zero bytes changes no content but still raises a PropertyNotify with the server's
    // time. The event mask has to be selected first, or XWindowEvent would block forever.
    XChangeProperty(m_display, window, atom("_OSTREL_SERVER_TIME"), XA_STRING, 8, PropModeAppend, nullptr, 0);
    XEvent event {};
    XWindowEvent(m_display, window, PropertyChangeMask, &event);
    XDestroyWindow(m_display, window);
    XFlush(m_display);
    return quint32(event.xproperty.time);
}

} // namespace ostrel::x11
