// The global hot key under an X server: another client types through XTest,
// and a third one holds or takes combinations to show what is grabbed.

#include "x11harness.h"

#include "desktop/hotkeycombo.h"
#include "desktop/x11hotkey.h"

#include "support/testsupport.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QScopeGuard>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>

using namespace ostrel::desktop;
using namespace ostrel::test;
using namespace std::chrono_literals;

namespace {

constexpr std::uint16_t controlAlt = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;
const HotKeyCombo controlOptionSpace = HotKeyCombo::defaultCombo();

// Another application: takes and lets go of combinations on the root window.
class OtherClient final {
public:
    OtherClient()
        : m_connection(xcb_connect(nullptr, nullptr))
        , m_root(xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root)
    {
    }
    ~OtherClient() { xcb_disconnect(m_connection); }
    Q_DISABLE_COPY_MOVE(OtherClient)

    // Whether the server grants the grab; it is kept when granted.
    bool grab(xcb_keycode_t key, std::uint16_t modifiers)
    {
        xcb_generic_error_t *error = xcb_request_check(
            m_connection,
            xcb_grab_key_checked(m_connection, 1, m_root, modifiers, key, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        std::free(error);
        return error == nullptr;
    }
    void ungrab(xcb_keycode_t key, std::uint16_t modifiers)
    {
        xcb_ungrab_key(m_connection, key, m_root, modifiers);
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }
    // Every lock variant of the combination, each let go again at once.
    bool canGrabEveryVariant(xcb_keycode_t key, std::uint16_t modifiers, std::uint16_t numLock)
    {
        for (const std::uint16_t lock : { std::uint16_t(0), std::uint16_t(XCB_MOD_MASK_LOCK), numLock,
                                          std::uint16_t(XCB_MOD_MASK_LOCK | numLock) }) {
            if (!grab(key, modifiers | lock)) {
                return false;
            }
            ungrab(key, modifiers | lock);
        }
        return true;
    }

private:
    xcb_connection_t *m_connection;
    xcb_window_t m_root;
};

// Reads the key events of one key before the hot key does, and lets them
// through: once the last release of a chord has come by, every call the
// chord caused has been queued.
class KeyWatch final : public QAbstractNativeEventFilter {
public:
    explicit KeyWatch(xcb_keycode_t key)
        : m_key(key)
    {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~KeyWatch() override { QCoreApplication::instance()->removeNativeEventFilter(this); }
    Q_DISABLE_COPY_MOVE(KeyWatch)

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        if (type == "xcb_generic_event_t") {
            const auto *event = static_cast<const xcb_key_press_event_t *>(message);
            const int kind = event->response_type & 0x7f;
            if ((kind == XCB_KEY_PRESS || kind == XCB_KEY_RELEASE) && event->detail == m_key) {
                ++(kind == XCB_KEY_PRESS ? presses : releases);
            }
        }
        return false;
    }

    int presses = 0;
    int releases = 0;

private:
    xcb_keycode_t m_key;
};

class HotKeyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!keyboard.isOpen()) {
            GTEST_SKIP() << "no X server";
        }
        numLock = numLockMask();
    }

    HotKeyStatus registerCombo(const HotKeyCombo &combo)
    {
        return hotKey.registerKey(combo.keyCode, combo.modifiers, [this] { ++calls; });
    }

    // Types the chord and waits until the hot key has seen all of it; the
    // number of calls it made.
    int typed(KeyWatch &watch, const QList<unsigned long> &modifiers, KeyCode key)
    {
        const int before = calls;
        const int released = watch.releases;
        keyboard.chord(modifiers, key);
        EXPECT_TRUE(waitUntil([&] { return watch.releases > released; }, 5s));
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        return calls - before;
    }

    std::uint16_t numLockMask() const
    {
        XModifierKeymap *map = XGetModifierMapping(keyboard.display());
        const KeyCode numLockKey = keyboard.keycode(XK_Num_Lock);
        std::uint16_t mask = 0;
        for (int modifier = 0; modifier < 8 && map; ++modifier) {
            for (int i = 0; i < map->max_keypermod; ++i) {
                if (numLockKey && map->modifiermap[modifier * map->max_keypermod + i] == numLockKey) {
                    mask = std::uint16_t(1u << modifier);
                }
            }
        }
        XFreeModifiermap(map);
        return mask;
    }

    SyntheticInput keyboard;
    OtherClient other;
    X11HotKey hotKey;
    int calls = 0;
    std::uint16_t numLock = 0;
};

TEST_F(HotKeyTest, EachPressCallsOnceWhateverTheLocksAndHoldingDoesNotRepeat)
{
    ASSERT_EQ(registerCombo(controlOptionSpace), HotKeyStatus::registered);
    const KeyCode space = keyboard.keycode(XK_space);
    KeyWatch watch(space);
    const QList<unsigned long> controlAltKeys { XK_Control_L, XK_Alt_L };

    EXPECT_EQ(typed(watch, controlAltKeys, space), 1);
    EXPECT_EQ(typed(watch, controlAltKeys, space), 1) << "a second press is a second call";

    for (const unsigned long lock : { XK_Num_Lock, XK_Caps_Lock }) {
        keyboard.type(lock);
        EXPECT_EQ(typed(watch, controlAltKeys, space), 1) << XKeysymToString(lock) << " on";
        keyboard.type(lock);
    }

    // Held down until the server has repeated the press a few times (fast,
    // for the test): the action runs once.
    {
        unsigned int delay = 0;
        unsigned int interval = 0;
        XkbGetAutoRepeatRate(keyboard.display(), XkbUseCoreKbd, &delay, &interval);
        const auto restore = qScopeGuard([&] { XkbSetAutoRepeatRate(keyboard.display(), XkbUseCoreKbd, delay, interval); });
        XkbSetAutoRepeatRate(keyboard.display(), XkbUseCoreKbd, 30, 15);
        XAutoRepeatOn(keyboard.display());
        const int before = calls;
        const int pressesBefore = watch.presses;
        keyboard.press(controlAltKeys, space);
        EXPECT_TRUE(waitUntil([&] { return watch.presses - pressesBefore >= 4; }, 5s)) << "the key did not repeat";
        const int released = watch.releases;
        keyboard.release(controlAltKeys, space);
        EXPECT_TRUE(waitUntil([&] { return watch.releases > released; }, 5s));
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(calls - before, 1);
    }

    // Without its modifiers, or with one more, the key is not the hot key:
    // only the chord typed after them calls.
    keyboard.chord({}, space);
    keyboard.chord({ XK_Control_L }, space);
    keyboard.chord({ XK_Control_L, XK_Alt_L, XK_Shift_L }, space);
    EXPECT_EQ(typed(watch, controlAltKeys, space), 1);
}

// A window of the application itself has the keyboard (the orb's panel,
// Settings): the chord still calls each time, with its server time, and
// never reaches that window as typing.
TEST_F(HotKeyTest, ItWorksWhileAWindowOfOursHasTheFocus)
{
    ASSERT_EQ(registerCombo(controlOptionSpace), HotKeyStatus::registered);
    TypingWindow window;
    ASSERT_TRUE(window.takeKeyboard());
    const KeyCode space = keyboard.keycode(XK_space);
    KeyWatch watch(space);
    EXPECT_EQ(typed(watch, { XK_Control_L, XK_Alt_L }, space), 1);
    EXPECT_NE(hotKey.lastPressTime(), 0u);
    const quint32 first = hotKey.lastPressTime();
    EXPECT_EQ(typed(watch, { XK_Control_L, XK_Alt_L }, space), 1) << "the release was seen: no repeat";
    EXPECT_GT(hotKey.lastPressTime(), first);
    // The modifiers may reach the window; the space never does.
    EXPECT_EQ(window.typed(Qt::Key_Space), 0);
}

TEST_F(HotKeyTest, ACombinationAnotherClientHoldsIsInUseAndNothingOfItStaysGrabbed)
{
    const KeyCode space = keyboard.keycode(XK_space);
    // The other client holds only the plain variant: the lock variants are
    // granted to the hot key first, then given back.
    ASSERT_TRUE(other.grab(space, controlAlt));
    QSignalSpy announced(&hotKey, &HotKey::statusChanged);
    EXPECT_EQ(registerCombo(controlOptionSpace), HotKeyStatus::inUse);
    EXPECT_EQ(hotKey.status(), HotKeyStatus::inUse);
    ASSERT_EQ(announced.count(), 1);
    EXPECT_EQ(announced.at(0).at(0).value<HotKeyStatus>(), HotKeyStatus::inUse);
    EXPECT_TRUE(other.grab(space, controlAlt | XCB_MOD_MASK_LOCK)) << "the Caps Lock variant was let go";
    other.ungrab(space, controlAlt | XCB_MOD_MASK_LOCK);
    if (numLock) {
        EXPECT_TRUE(other.grab(space, controlAlt | numLock)) << "the Num Lock variant was let go";
        other.ungrab(space, controlAlt | numLock);
    }

    // Once the other client lets go, registering again works.
    other.ungrab(space, controlAlt);
    EXPECT_EQ(registerCombo(controlOptionSpace), HotKeyStatus::registered);
    EXPECT_FALSE(other.grab(space, controlAlt));
}

TEST_F(HotKeyTest, TheOffCombinationLetsGoOfTheKey)
{
    const KeyCode space = keyboard.keycode(XK_space);
    ASSERT_EQ(registerCombo(controlOptionSpace), HotKeyStatus::registered);
    EXPECT_FALSE(other.grab(space, controlAlt)) << "the hot key holds the combination";
    EXPECT_EQ(registerCombo(HotKeyCombo {}), HotKeyStatus::off);
    EXPECT_TRUE(other.canGrabEveryVariant(space, controlAlt, numLock));

    // Choosing another combination lets go of the old one too.
    ASSERT_EQ(registerCombo(controlOptionSpace), HotKeyStatus::registered);
    ASSERT_EQ(registerCombo(HotKeyCombo::presets()[3]), HotKeyStatus::registered);
    EXPECT_TRUE(other.canGrabEveryVariant(space, controlAlt, numLock));
    EXPECT_FALSE(other.grab(keyboard.keycode(XK_t), controlAlt | XCB_MOD_MASK_4));
}

TEST_F(HotKeyTest, ControlOptionAGrabsTheKeyA)
{
    ASSERT_EQ(registerCombo(HotKeyCombo::presets()[1]), HotKeyStatus::registered);
    const KeyCode a = keyboard.keycode(XK_a);
    EXPECT_FALSE(other.grab(a, controlAlt));
    KeyWatch watch(a);
    EXPECT_EQ(typed(watch, { XK_Control_L, XK_Alt_L }, a), 1);
}

TEST_F(HotKeyTest, AKeyboardMappingChangeTakesTheKeyWhereItNowIs)
{
    ASSERT_EQ(registerCombo(HotKeyCombo::presets()[1]), HotKeyStatus::registered);
    Display *display = keyboard.display();
    int first = 0;
    int last = 0;
    XDisplayKeycodes(display, &first, &last);
    // A key without symbols takes the letter a; its old key loses it.
    KeyCode spare = 0;
    for (int code = last; code >= first && !spare; --code) {
        if (XkbKeycodeToKeysym(display, KeyCode(code), 0, 0) == NoSymbol) {
            spare = KeyCode(code);
        }
    }
    ASSERT_NE(spare, 0) << "no free key to move the letter to";
    const KeyCode original = keyboard.keycode(XK_a);
    int perKey = 0;
    KeySym *saved = XGetKeyboardMapping(display, original, 1, &perKey);
    ASSERT_TRUE(saved);
    QList<KeySym> moved(perKey, NoSymbol);
    moved[0] = XK_a;
    QList<KeySym> cleared(perKey, NoSymbol);
    cleared[0] = XK_F20;
    const auto restore = qScopeGuard([&] {
        XChangeKeyboardMapping(display, original, perKey, saved, 1);
        const QList<KeySym> none(perKey, NoSymbol);
        XChangeKeyboardMapping(display, spare, perKey, const_cast<KeySym *>(none.data()), 1);
        XSync(display, False);
        XFree(saved);
    });

    QSignalSpy announced(&hotKey, &HotKey::statusChanged);
    XChangeKeyboardMapping(display, spare, perKey, moved.data(), 1);
    XChangeKeyboardMapping(display, original, perKey, cleared.data(), 1);
    XSync(display, False);
    ASSERT_TRUE(waitUntil([&] { return !announced.isEmpty(); }, 5s)) << "the new mapping went unnoticed";
    EXPECT_EQ(hotKey.status(), HotKeyStatus::registered);
    EXPECT_FALSE(other.grab(spare, controlAlt)) << "the hot key holds the new key";
    EXPECT_TRUE(other.grab(original, controlAlt)) << "the old key was let go";
    other.ungrab(original, controlAlt);
    KeyWatch watch(spare);
    EXPECT_EQ(typed(watch, { XK_Control_L, XK_Alt_L }, spare), 1);
}

} // namespace
