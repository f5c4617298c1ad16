// The hot key as Settings shows it and as the offscreen platform answers it,
// and the orb's place in the launch sequence: the stored combination is
// registered at launch and again on every change, and a press brings the
// clipboard into the wheel at the pointer.

#include "runner/fakes.h"
#include "runner/manualscheduler.h"
#include "support/testsupport.h"

#include "actions/actionregistry.h"
#include "desktop/fakehotkey.h"
#include "desktop/fakeloginitem.h"
#include "desktop/hotkeycombo.h"
#include "desktop/x11hotkey.h"
#include "launch/orbneighbour.h"
#include "localisation/l10n.h"
#include "orb/screenshotcapture.h"
#include "run/toastcontroller.h"
#include "shell/appsettings.h"
#include "shell/userdefaults.h"
#include "support/languagescope.h"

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

class OrbNeighbourTest : public ::testing::Test {
protected:
    OrbNeighbourTest() { settings->setOrbTarget(&neighbour); }
    ~OrbNeighbourTest() override { settings->setOrbTarget(nullptr); }

    test::TempDir dir;
    shell::UserDefaults defaults { dir.filePath(u"config/OstrelTools.conf"_qs) };
    actions::ActionRegistry registry { QList<actions::ActionPtr>() };
    std::unique_ptr<shell::AppSettings> settings = std::make_unique<shell::AppSettings>(
        shell::AppSettingsServices { &defaults, std::make_shared<desktop::FakeLoginItem>(), &registry });
    desktop::FakeHotKey hotKey;
    test::ManualScheduler clock;
    run::ToastController toast { [](run::ToastController &) { return std::make_unique<test::FakeToastPanel>(); }, clock };
    orb::ScreenshotCapture screenshot;
    QList<QUrl> clipboard;
    struct Opening {
        QList<QUrl> urls;
        actions::ActionMode mode;
        QPoint point;
    };
    QList<Opening> openings;
    launch::OrbNeighbour neighbour { {
        .settings = settings.get(),
        .hotKey = &hotKey,
        .screenshot = &screenshot,
        .toast = &toast,
        .readClipboard = [this](QObject *, std::function<void(QList<QUrl>)> done) { done(clipboard); },
        .pointer = [] { return QPoint(321, 123); },
        .openWheel = [this](const QList<QUrl> &urls, actions::ActionMode mode, QPoint point) {
            openings.append({ urls, mode, point });
        },
    } };
};

TEST_F(OrbNeighbourTest, TheStoredCombinationIsRegisteredAtLaunchAndAfterEveryChange)
{
    using Registration = desktop::FakeHotKey::Registration;
    neighbour.applySettings();
    EXPECT_EQ(hotKey.registrations, (QList<Registration> { { 49, 0x1800 } }));

    settings->setOrbHotKey(HotKeyCombo::presets()[1]);
    settings->setOrbEnabled(false);
    settings->setOrbHotKey(HotKeyCombo {});
    EXPECT_EQ(hotKey.registrations,
              (QList<Registration> { { 49, 0x1800 }, { 0, 0x1800 }, { 0, 0x1800 }, { 0, 0 } }));
    EXPECT_EQ(hotKey.status(), HotKeyStatus::off);
}

TEST_F(OrbNeighbourTest, APressOpensTheClipboardInTheWheelAtThePointer)
{
    test::LanguageScope english(localisation::L10n::Language::en);
    neighbour.applySettings();
    clipboard = { QUrl::fromLocalFile(u"/tmp/a.png"_qs), QUrl::fromLocalFile(u"/tmp/b.pdf"_qs) };
    hotKey.press();
    ASSERT_TRUE(test::waitUntil([&] { return !openings.isEmpty(); }));
    EXPECT_EQ(openings[0].urls, clipboard);
    EXPECT_EQ(openings[0].mode, actions::ActionMode::tools);
    EXPECT_EQ(openings[0].point, QPoint(321, 123));
    EXPECT_TRUE(toast.model().isHidden());

    // Nothing usable on the clipboard: a toast says so, nothing opens.
    clipboard.clear();
    hotKey.press();
    ASSERT_TRUE(test::waitUntil([&] { return !toast.model().isHidden(); }));
    EXPECT_EQ(toast.model().state(),
              run::ToastModel::State(run::ToastModel::Failed { u"The clipboard has no file, image or link."_qs, std::nullopt }));
    EXPECT_EQ(openings.size(), 1);
}

} // namespace
