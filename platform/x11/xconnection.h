#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <memory>
#include <optional>

struct _XDisplay;

namespace ostrel::x11 {

using XId = unsigned long; // Xlib's Window and Atom

// A private Xlib connection to the X server named by DISPLAY, closed with
// the object. Protocol errors on it are recorded instead of ending the
// process (Xlib's default); everything else keeps Xlib's handling.
// One thread at a time (the main thread in this application).
class XConnection final {
public:
    // None when no X server can be reached.
    static std::unique_ptr<XConnection> open();
    ~XConnection();
    Q_DISABLE_COPY_MOVE(XConnection)

    _XDisplay *display() const { return m_display; }
    XId root() const { return m_root; }
    int fileDescriptor() const;

    XId atom(const char *name);
    // The atom's name; empty for None or an atom the server does not know.
    QString atomName(XId atom);

    struct Property {
        XId type = 0;
        int format = 0; // 8, 16 or 32
        QByteArray bytes; // format 8 only
        QList<XId> items; // format 32 only
    };
    // The whole property, none when the window or the property is missing.
    std::optional<Property> readProperty(XId window, XId property, bool deleteAfter);

    // Clears the recorded error; `lastError` reports the first one since.
    void clearError() { m_lastError = 0; }
    int lastError() const { return m_lastError; }
    // Waits until the server has handled every request sent so far.
    void sync();
    // The server's clock now, read from a property change on a window of
    // our own (a round trip).
    quint32 serverTime();

private:
    explicit XConnection(_XDisplay *display);
    static int handleError(_XDisplay *display, void *event);

    _XDisplay *m_display = nullptr;
    XId m_root = 0;
    int m_lastError = 0;
    QHash<QByteArray, XId> m_atoms;
};

} // namespace ostrel::x11
