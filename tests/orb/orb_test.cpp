// The hot key as Settings shows it and as the offscreen platform answers it.

#include "desktop/hotkeycombo.h"
#include "desktop/x11hotkey.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <X11/keysym.h>
#include <xcb/xcb.h>

using namespace ostrel;
using desktop::HotKeyCombo;
using desktop::HotKeyStatus;

namespace {

TEST(HotKeyCombo, ShowsTheLinuxNamesOfTheStoredCombinations)
{
    const QList<HotKeyCombo> presets = HotKeyCombo::presets();
    const QStringList shown { u"Ctrl+Alt+Space"_qs, u"Ctrl+Alt+A"_qs, u"Shift+Super+Space"_qs, u"Ctrl+Alt+Super+T"_qs, {} };
    ASSERT_EQ(presets.size(), shown.size());
    for (qsizetype i = 0; i < presets.size(); ++i) {
        EXPECT_EQ(presets[i].displayText(), shown[i]) << presets[i].label.toStdString();
    }
    // A key this desktop does not know keeps its stored label.
    EXPECT_EQ((HotKeyCombo { 122, HotKeyCombo::control, u"\u2303F1"_qs }).displayText(), u"\u2303F1"_qs);
    EXPECT_EQ((HotKeyCombo { 36, HotKeyCombo::command, u"\u2318\u21A9"_qs }).displayText(), u"Super+Return"_qs);
}

TEST(HotKeyCombo, StoredKeyCodesAreKeysOfThisDesktop)
{
    const struct {
        quint32 keyCode;
        quint32 keysym;
    } cases[] = { { 49, XK_space }, { 0, XK_a }, { 17, XK_t }, { 29, XK_0 }, { 53, XK_Escape } };
    for (const auto &c : cases) {
        const auto key = HotKeyCombo::key(c.keyCode);
        ASSERT_TRUE(key) << c.keyCode;
        EXPECT_EQ(key->keysym, c.keysym) << c.keyCode;
    }
    EXPECT_FALSE(HotKeyCombo::key(10));
    EXPECT_FALSE(HotKeyCombo::key(122));

    // Control, Option, Shift and Command are Control, Alt (Mod1), Shift and
    // Super (Mod4); other bits count for nothing.
    EXPECT_EQ(desktop::X11HotKey::xModifiers(0x1800), XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1);
    EXPECT_EQ(desktop::X11HotKey::xModifiers(0x300), XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_4);
    EXPECT_EQ(desktop::X11HotKey::xModifiers(0x400 | 0x80), 0);
}

TEST(X11HotKey, WithoutAnX11ConnectionNothingIsRegistered)
{
    // The offscreen platform has Qt's X11 interface but no connection.
    desktop::X11HotKey hotKey;
    QSignalSpy announced(&hotKey, &desktop::HotKey::statusChanged);
    EXPECT_EQ(hotKey.registerKey(49, 0x1800, [] { }), HotKeyStatus::unavailable);
    EXPECT_EQ(hotKey.status(), HotKeyStatus::unavailable);
    EXPECT_EQ(hotKey.registerKey(0, 0, [] { }), HotKeyStatus::off);
    ASSERT_EQ(announced.count(), 2);
    EXPECT_EQ(announced.at(0).at(0).value<HotKeyStatus>(), HotKeyStatus::unavailable);
    EXPECT_EQ(announced.at(1).at(0).value<HotKeyStatus>(), HotKeyStatus::off);
}

} // namespace
