#pragma once

#include "hotkey.h"

#include <QAbstractNativeEventFilter>
#include <QList>

#include <cstdint>
#include <optional>

struct xcb_connection_t;

namespace ostrel::desktop {

// The hot key on X11: a passive grab of the key on the root window, once for
// each state of Caps Lock and Num Lock, on the application's own connection
// to the X server, whose key events a native event filter reads. Only the
// grabbed key is ever seen: the root's own key events are never selected, so
// no other typing reaches this process. A grab refused because another
// client holds the combination (BadAccess) gives inUse and releases the
// variants already taken; X errors come back as replies and never end the
// process. A change of the keyboard mapping takes the key again.
//
// Without an X11 connection (Wayland, the offscreen platform) every
// registration is unavailable. Main thread only; the grabs end with the
// object or with the connection.
class X11HotKey final : public HotKey, private QAbstractNativeEventFilter {
    Q_OBJECT

public:
    explicit X11HotKey(QObject *parent = nullptr);
    ~X11HotKey() override;
    Q_DISABLE_COPY_MOVE(X11HotKey)

    HotKeyStatus registerKey(quint32 keyCode, quint32 modifiers, std::function<void()> action) override;

    // The X modifier mask of a stored mask: Control, Option as Mod1 (Alt),
    // Shift, Command as Mod4 (Super); other bits are dropped.
    static std::uint16_t xModifiers(quint32 modifiers);

private:
    struct Grab {
        std::uint8_t keycode = 0;
        std::uint16_t modifiers = 0;
    };
    // Where the combination is on the keyboard now.
    struct Target {
        std::uint8_t keycode = 0;
        std::uint16_t numLock = 0;
        friend bool operator==(const Target &, const Target &) = default;
    };

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;
    std::optional<Target> target() const;
    HotKeyStatus grab();
    void release();
    void queueRegrab();
    void regrab();

    xcb_connection_t *m_connection = nullptr;
    std::uint32_t m_root = 0;
    std::uint8_t m_xkbEvent = 0;
    // What was asked for last.
    quint32 m_keyCode = 0;
    quint32 m_modifiers = 0;
    // What is held on the server now.
    QList<Grab> m_grabs;
    std::optional<Target> m_target;
    std::uint8_t m_keycode = 0;
    std::uint16_t m_mask = 0;
    std::uint16_t m_ignored = 0;
    // A press seen and its release not yet; the time of the last release,
    // which a repeat's press shares when the server reports repeats as
    // release-press pairs.
    bool m_down = false;
    std::uint32_t m_releasedAt = 0;
    bool m_regrabQueued = false;
};

} // namespace ostrel::desktop
