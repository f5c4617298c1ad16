#include "x11hotkey.h"

#include "hotkeycombo.h"
#include "x11windows.h"
#include "xcbreply.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdlib>
#include <memory>

#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace ostrel::desktop {
namespace {

constexpr std::uint8_t badAccess = 10;
// The kinds of keyboard-extension event that bring a new key mapping; the
// kind is the event's second byte.
constexpr std::uint8_t xkbNewKeyboardNotify = 0;
constexpr std::uint8_t xkbMapNotify = 1;
// The modifier bits of a key event's state; the rest are buttons and the
// keyboard group.
constexpr std::uint16_t modifierBits = 0xff;

struct KeySymbolsDeleter {
    void operator()(xcb_key_symbols_t *symbols) const { xcb_key_symbols_free(symbols); }
};

// Every keycode that carries `keysym` in the current mapping.
QList<xcb_keycode_t> keycodesOf(xcb_connection_t *connection, xcb_keysym_t keysym)
{
    QList<xcb_keycode_t> found;
    const std::unique_ptr<xcb_key_symbols_t, KeySymbolsDeleter> symbols(xcb_key_symbols_alloc(connection));
    if (!symbols) {
        return found;
    }
    const XcbReply<xcb_keycode_t> codes(xcb_key_symbols_get_keycode(symbols.get(), keysym));
    for (const xcb_keycode_t *code = codes.get(); code && *code != XCB_NO_SYMBOL; ++code) {
        found.append(*code);
    }
    return found;
}

// The modifier bit Num Lock sets (Mod2 on most keyboards); 0 without one.
std::uint16_t numLockMask(xcb_connection_t *connection)
{
    const QList<xcb_keycode_t> numLock = keycodesOf(connection, XK_Num_Lock);
    const XcbReply<xcb_get_modifier_mapping_reply_t> map(
        xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr));
    if (!map || numLock.isEmpty()) {
        return 0;
    }
    const xcb_keycode_t *codes = xcb_get_modifier_mapping_keycodes(map.get());
    const int perModifier = map->keycodes_per_modifier;
    for (int modifier = 0; modifier < 8; ++modifier) {
        for (int i = 0; i < perModifier; ++i) {
            if (numLock.contains(codes[modifier * perModifier + i])) {
                return std::uint16_t(1u << modifier);
            }
        }
    }
    return 0;
}

} // namespace

HotKey &HotKey::shared()
{
    // Owned by the application object: it goes with the connection it grabs on.
    static HotKey *const instance = new X11HotKey(QCoreApplication::instance());
    return *instance;
}

X11HotKey::X11HotKey(QObject *parent)
    : HotKey(parent)
{
}

X11HotKey::~X11HotKey()
{
    // Once the application object is going, so is the connection, and the
    // server drops its grabs with it.
    if (QCoreApplication::instance()) {
        release();
        QCoreApplication::instance()->removeNativeEventFilter(this);
    }
}

std::uint16_t X11HotKey::xModifiers(quint32 modifiers)
{
    std::uint16_t mask = 0;
    if (modifiers & HotKeyCombo::control) {
        mask |= XCB_MOD_MASK_CONTROL;
    }
    if (modifiers & HotKeyCombo::option) {
        mask |= XCB_MOD_MASK_1;
    }
    if (modifiers & HotKeyCombo::shift) {
        mask |= XCB_MOD_MASK_SHIFT;
    }
    if (modifiers & HotKeyCombo::command) {
        mask |= XCB_MOD_MASK_4;
    }
    return mask;
}

HotKeyStatus X11HotKey::registerKey(quint32 keyCode, quint32 modifiers, std::function<void()> action)
{
    release();
    setAction(std::move(action));
    m_keyCode = keyCode;
    m_modifiers = modifiers;
    HotKeyStatus status = HotKeyStatus::off;
    if (keyCode != 0 || modifiers != 0) {
        if (!m_connection) {
            m_connection = applicationConnection();
            if (m_connection) {
                m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
                static constexpr char xkb[] = "XKEYBOARD";
                const XcbReply<xcb_query_extension_reply_t> extension(xcb_query_extension_reply(
                    m_connection, xcb_query_extension(m_connection, sizeof xkb - 1, xkb), nullptr));
                m_xkbEvent = extension && extension->present ? extension->first_event : 0;
                QCoreApplication::instance()->installNativeEventFilter(this);
            }
        }
        status = m_connection ? grab() : HotKeyStatus::unavailable;
    }
    announce(status);
    return status;
}

std::optional<X11HotKey::Target> X11HotKey::target() const
{
    const std::optional<HotKeyCombo::Key> key = HotKeyCombo::key(m_keyCode);
    const QList<xcb_keycode_t> keycodes = key ? keycodesOf(m_connection, key->keysym) : QList<xcb_keycode_t>();
    if (keycodes.isEmpty()) {
        return std::nullopt;
    }
    return Target { keycodes.first(), numLockMask(m_connection) };
}

HotKeyStatus X11HotKey::grab()
{
    const std::optional<Target> wanted = target();
    if (!wanted) {
        return HotKeyStatus::unavailable;
    }
    const std::uint16_t numLock = wanted->numLock;
    m_target = *wanted;
    m_keycode = wanted->keycode;
    m_mask = xModifiers(m_modifiers);
    m_ignored = XCB_MOD_MASK_LOCK | numLock;
    m_down = false;

    QList<std::uint16_t> variants { 0, XCB_MOD_MASK_LOCK };
    if (numLock) {
        variants << numLock << std::uint16_t(XCB_MOD_MASK_LOCK | numLock);
    }
    // All four requests go out before the first answer is awaited. The
    // key's events are reported on the root alone (owner_events off), also
    // while one of this application's own windows has the focus.
    QList<xcb_void_cookie_t> cookies;
    for (const std::uint16_t variant : std::as_const(variants)) {
        cookies << xcb_grab_key_checked(m_connection,
                                        0,
                                        m_root,
                                        std::uint16_t(m_mask | variant),
                                        m_keycode,
                                        XCB_GRAB_MODE_ASYNC,
                                        XCB_GRAB_MODE_ASYNC);
    }
    HotKeyStatus status = HotKeyStatus::registered;
    for (qsizetype i = 0; i < cookies.size(); ++i) {
        if (const XcbReply<xcb_generic_error_t> error(xcb_request_check(m_connection, cookies[i])); error) {
            // Held by another client; any other refusal means this key cannot be had.
            if (status == HotKeyStatus::registered || error->error_code == badAccess) {
                status = error->error_code == badAccess ? HotKeyStatus::inUse : HotKeyStatus::unavailable;
            }
        } else {
            m_grabs.append({ m_keycode, std::uint16_t(m_mask | variants[i]) });
        }
    }
    if (status != HotKeyStatus::registered) {
        release();
    }
    return status;
}

void X11HotKey::release()
{
    m_down = false;
    if (m_grabs.isEmpty() || !m_connection) {
        m_grabs.clear();
        return;
    }
    for (const Grab &grab : std::as_const(m_grabs)) {
        xcb_ungrab_key(m_connection, grab.keycode, m_root, grab.modifiers);
    }
    m_grabs.clear();
    // A round trip: once it returns the server has let go, so another client
    // may take the combination at once.
    const XcbReply<xcb_get_input_focus_reply_t> sync(
        xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
}

void X11HotKey::regrab()
{
    m_regrabQueued = false;
    // Only a key that moved, or a Num Lock that moved, needs new grabs.
    if (m_grabs.isEmpty() || target() == m_target) {
        return;
    }
    release();
    announce(grab());
}

bool X11HotKey::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result)
{
    Q_UNUSED(result)
    if (eventType != "xcb_generic_event_t") {
        return false;
    }
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    switch (event->response_type & 0x7f) {
    case XCB_KEY_PRESS: {
        const auto *press = reinterpret_cast<const xcb_key_press_event_t *>(event);
        if (m_grabs.isEmpty() || press->event != m_root || press->detail != m_keycode
            || (press->state & modifierBits & ~m_ignored) != m_mask) {
            return false;
        }
        // A repeat of a held key: no release came between, or the server
        // sent its release with the same time as this press.
        const bool repeat = m_down || press->time == m_releasedAt;
        m_down = true;
        if (!repeat) {
            pressed(press->time);
        }
        return true;
    }
    case XCB_KEY_RELEASE: {
        const auto *release = reinterpret_cast<const xcb_key_release_event_t *>(event);
        if (m_grabs.isEmpty() || release->event != m_root || release->detail != m_keycode) {
            return false;
        }
        m_down = false;
        m_releasedAt = release->time;
        return true;
    }
    case XCB_MAPPING_NOTIFY: {
        const auto *mapping = reinterpret_cast<const xcb_mapping_notify_event_t *>(event);
        if (mapping->request != XCB_MAPPING_POINTER) {
            queueRegrab();
        }
        // Qt reads the new mapping too.
        return false;
    }
    default:
        // Clients of the keyboard extension hear of a new layout through it
        // alone.
        if (m_xkbEvent && event->response_type == m_xkbEvent
            && (event->pad0 == xkbNewKeyboardNotify || event->pad0 == xkbMapNotify)) {
            queueRegrab();
        }
        return false;
    }
}

void X11HotKey::queueRegrab()
{
    // Several changes come at once (xmodmap, a layout switch): one new grab.
    if (!m_regrabQueued && !m_grabs.isEmpty()) {
        m_regrabQueued = true;
        QTimer::singleShot(0, this, &X11HotKey::regrab);
    }
}

} // namespace ostrel::desktop
