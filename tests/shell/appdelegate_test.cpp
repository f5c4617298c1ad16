// The launch sequence and the application's answers to the desktop, with
// every neighbouring part faked and the wheel on a fake desktop.

#include "actions/fakeaction.h"
#include "support/appworld.h"

#include "desktop/fakefilemanager.h"
#include "desktop/fakeurlopener.h"
#include "launch/appdelegate.h"
#include "shell/mainmenu.h"
#include "ui/greentextselection.h"
#include "ui/palette.h"
#include "shell/menubarcontroller.h"
#include "wheel/wheelcontroller.h"
#include "wheel/wheelpanel.h"
#include "x11/dragmonitor.h"
#include "x11/fakedragsensor.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPalette>
#include <QWidget>

#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::test;
using launch::AppDelegate;
using launch::SettingsWindows;

namespace {

// Every neighbour writes what it is asked into one log, and notes what
// the delegate had built at that moment.
struct Log {
    // Entries from all the fakes stand here in call order, so one comparison checks both which
    // parts were asked and in what sequence. Tests clear it after launch when they look only at
    // later steps.
    QStringList steps;
};

// Stands in for the settings and onboarding windows without opening any. Onboarding keeps its page
// in the step, so page 0 is logged as "onboarding:0".
class FakeSettingsWindows final : public launch::SettingsWindows {
public:
    explicit FakeSettingsWindows(Log &log)
        : m_log(log)
    {
    }
    // Only the general tab is told apart: a request for a different tab logs the plain "settings",
    // so a wrong tab shows up as a different step.
    void showSettings(Tab tab) override { m_log.steps << (tab == Tab::general ? u"settings:general"_qs : u"settings"_qs); }
    void showOnboarding(int page) override { m_log.steps << u"onboarding:"_qs + QString::number(page); }
    void setDragMonitor(x11::DragMonitor *monitor) override
    {
        m_log.steps << u"dragMonitor"_qs;
        // The parameter hides the member of the same name, hence the explicit this.
        this->monitor = monitor;
    }
    // Borrowed, not owned. The launch test compares it with the address of the wheel's own
    // monitor.
    x11::DragMonitor *monitor = nullptr;

private:
    Log &m_log;
};

// Records each request as text and opens nothing. The callback is answered once, inside present(),
// so no request is left waiting when a test ends.
class FakeEditors final : public launch::EditorPresenter {
public:
    void present(actions::EditorKind kind,
                 const actions::ActionPtr &action,
                 const QList<QUrl> &urls,
                 const QList<actions::FileKind> &,
                 run::ActionRunner::EditorAnswer answer) override
    {
        // One line of kind, action id and number of files, for example "crop:tools.image.crop:1"
        // for a crop of a single picture.
        presented << (kind.rawValue() + u':' + action->id() + u':' + QString::number(urls.size()));
        answer(std::nullopt);
    }
    QStringList presented;
};

// Only part of it writes to the log: links, saves and clipboard watches are kept in members of
// their own, so tests can check them without disturbing the order of the logged steps.
class FakeDownloads final : public launch::DownloadsCentre {
public:
    explicit FakeDownloads(Log &log)
        : m_log(log)
    {
    }
    QList<actions::ActionPtr> applicationActions() override
    {
        // Logged because the moment matters: the launch must collect these petals after the share
        // actions and before the orb gets the wheel.
        m_log.steps << u"downloadActions"_qs;
        return { fake(u"download.queue"_qs, actions::ActionMode::download, 5) };
    }
    void start() override { m_log.steps << u"downloads"_qs; }
    // Links are kept whole and in order of arrival, so a dropped, changed or reordered link makes
    // the lists differ.
    void handleURL(const QUrl &url) override { urls << url; }
    void showWindow() override { m_log.steps << u"downloadsWindow"_qs; }
    // A count and not a flag, so that a second save at the end of the process is noticed.
    void saveState() override { ++saved; }
    // Kept out of the log, which is why switching on the clipboard watch adds no step beside the
    // orb's.
    void watchClipboard() override { ++watches; }
    QList<QUrl> urls;
    int saved = 0;
    int watches = 0;

private:
    Log &m_log;
};

class FakeOrb final : public launch::Orb {
public:
    explicit FakeOrb(Log &log)
        : m_log(log)
    {
    }
    void setWheel(wheelui::WheelController *wheel) override
    {
        // Only the handing over of a wheel is a step. A null is still stored below but leaves the
        // log alone.
        if (wheel) {
            m_log.steps << u"orbWheel"_qs;
        }
        this->wheel = wheel;
    }
    void applySettings() override { m_log.steps << u"orbSettings"_qs; }
    void captureScreenshot() override { m_log.steps << u"screenshot"_qs; }
    // Borrowed from the delegate, and compared by address with the wheel it exposes.
    wheelui::WheelController *wheel = nullptr;

private:
    Log &m_log;
};

class FakeReports final : public launch::ReportsAndUpdates {
public:
    explicit FakeReports(Log &log)
        : m_log(log)
    {
    }
    void startTelemetry() override { m_log.steps << u"telemetry"_qs; }
    void startUpdater() override { m_log.steps << u"updater"_qs; }
    void checkForUpdates() override { m_log.steps << u"checkUpdates"_qs; }

private:
    Log &m_log;
};

// Builds a delegate over fakes but does not launch it: each test calls
// applicationDidFinishLaunching() itself, after setting up what the launch should find. The
// lambdas in the services read the fixture's members when they are called, so a test can change
// the answers later.
class AppDelegateTest : public ::testing::Test {
protected:
    AppDelegateTest()
    {
        world.registry.registerAction(fake(u"tools.test.a"_qs, actions::ActionMode::tools, 1));
        // Shares its id with a petal from shareActions below but has sort order 99 instead of 70,
        // so the launch test can tell from the order which of the two the registry holds.
        world.registry.registerAction(fake(u"share.copyPath"_qs, actions::ActionMode::share, 99));
        // Ownership goes to the delegate through the unique_ptr in the services. This raw pointer
        // is only the test's view of it and must not be deleted or used after the delegate is
        // gone.
        sensor = new x11::FakeDragSensor;
        delegate = std::make_unique<AppDelegate>(AppDelegate::Services {
            .settings = &world.settings,
            .registry = &world.registry,
            .runner = &world.runner,
            .recents = &world.recents,
            .feedback = &world.feedback,
            .motion = &world.motion,
            .telemetry = &world.telemetry,
            .fileManager = &fileManager,
            .opener = &opener,
            .shareActions =
                [this] {
                    // The step marks when the delegate asks for the petals. The launch expects it
                    // first of all.
                    log.steps << u"shareActions"_qs;
                    return QList<actions::ActionPtr> { fake(u"share.copyPath"_qs, actions::ActionMode::share, 70),
                                                       fake(u"share.mail"_qs, actions::ActionMode::share, 30) };
                },
            .canReadClipboard = [this] { return !clipboardFiles.isEmpty(); },
            .readClipboard =
                [this](QObject *, std::function<void(QList<QUrl>)> done) {
                    // The answer is given before the call returns, so a test can look at the wheel
                    // right after triggering the clipboard entry, with no waiting.
                    log.steps << u"readClipboard"_qs;
                    done(clipboardFiles);
                },
            .mainScreenFrame = [] { return QRect(100, 50, 600, 500); },
            .quit = [this] { log.steps << u"quit"_qs; },
            .sensor = std::unique_ptr<x11::DragSensor>(sensor),
            .scheduler = &world.clock,
            .pointer = [] { return QPoint(500, 400); },
            .translucent = [] { return false; },
            .neighbours = { &settingsWindows, &editors, &downloads, &orb, &reports },
        });
    }
    // The delegate holds plain pointers to the world and the fakes, so it is destroyed while all
    // of them still exist.
    ~AppDelegateTest() override { delegate.reset(); }

    AppWorld world;
    desktop::FakeFileManager fileManager;
    desktop::FakeUrlOpener opener;
    // Declared before the fakes that keep a reference to it, so it outlives them.
    Log log;
    FakeSettingsWindows settingsWindows { log };
    FakeEditors editors;
    FakeDownloads downloads { log };
    FakeOrb orb { log };
    FakeReports reports { log };
    // Decides both whether the clipboard can be read and what reading it yields. Empty means there
    // is nothing to use.
    QList<QUrl> clipboardFiles;
    x11::FakeDragSensor *sensor = nullptr;
    std::unique_ptr<AppDelegate> delegate;
};

TEST_F(AppDelegateTest, LaunchWiresThePartsInTheirOrderAndWelcomesANewUserLast)
{
    // Made with the delegate: the wheel, not yet watching, no menus.
    EXPECT_FALSE(sensor->started());
    // Both menus are null until the launch, so code that reaches for them has to run after it.
    EXPECT_EQ(delegate->menuBar(), nullptr);
    EXPECT_EQ(delegate->mainMenu(), nullptr);

    delegate->applicationDidFinishLaunching();
    // The whole list is compared, so an extra, missing or misplaced step fails. The shares and
    // download petals come before the wheel reaches the orb, and the welcome comes last.
    EXPECT_EQ(log.steps,
              (QStringList { u"shareActions"_qs, u"downloadActions"_qs, u"orbWheel"_qs, u"orbSettings"_qs,
                             u"dragMonitor"_qs, u"downloads"_qs, u"telemetry"_qs, u"updater"_qs, u"onboarding:0"_qs }));
    EXPECT_TRUE(sensor->started());
    ASSERT_NE(delegate->menuBar(), nullptr);
    ASSERT_NE(delegate->mainMenu(), nullptr);
    // Addresses are compared here and below: the orb, the static accessor and the settings windows
    // must all share the delegate's one wheel, not a second one.
    EXPECT_EQ(orb.wheel, &delegate->wheel());
    EXPECT_EQ(wheelui::WheelController::current(), &delegate->wheel());
    EXPECT_EQ(settingsWindows.monitor, &delegate->wheel().monitor());
    // Text selections are green.
    EXPECT_EQ(QApplication::palette().color(QPalette::Active, QPalette::Highlight),
              ui::Palette::withOpacity(ui::Palette::green(), ui::selectionOpacity));

    // The application-side petals replace those with the same id.
    const auto shares = world.registry.modeActions(actions::ActionMode::share);
    // Counted and not just looked up, because a lookup by id would also succeed with both petals
    // present.
    EXPECT_EQ(std::count_if(shares.begin(), shares.end(), [](const auto &a) { return a->id() == u"share.copyPath"; }), 1);
    // The fixture registered 99 and shareActions returned 70, so 70 shows that the later one took
    // its place.
    EXPECT_EQ(world.registry.action(u"share.copyPath"_qs)->sortOrder(), 70);
    EXPECT_TRUE(world.registry.action(u"download.queue"_qs));

    // The settings now reach the orb and the downloads centre.
    log.steps.clear();
    // The two setters go to different targets: the orb switch ends in applySettings(), which is
    // logged, and the clipboard switch in watchClipboard(), which is counted.
    world.settings.setOrbEnabled(true);
    world.settings.setWatchClipboardLinks(true);
    EXPECT_EQ(log.steps, QStringList { u"orbSettings"_qs });
    EXPECT_EQ(downloads.watches, 1);

    // A second launch does nothing.
    log.steps.clear();
    // A repeated launch must not register petals again, start the services twice or show a second
    // welcome; each of these would leave a step.
    delegate->applicationDidFinishLaunching();
    EXPECT_TRUE(log.steps.isEmpty());
}

TEST_F(AppDelegateTest, AUserWhoFinishedOnboardingIsNotWelcomedAgain)
{
    // Set before the launch, which is when the delegate decides on the welcome. A fresh world has
    // it off, as the launch test relies on.
    world.settings.setOnboardingDone(true);
    delegate->applicationDidFinishLaunching();
    EXPECT_FALSE(log.steps.contains(u"onboarding:0"_qs));
    // With the welcome left out, the updater is the final step, so nothing else has slipped in
    // after it.
    EXPECT_EQ(log.steps.last(), u"updater"_qs);
}

TEST_F(AppDelegateTest, ReopeningWithNoVisibleWindowShowsSettingsOnItsGeneralTab)
{
    delegate->applicationDidFinishLaunching();
    log.steps.clear();
    // Only the tray, its menu's helper and panels: no window.
    QWidget panel(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    // The panel is a visible top-level widget, but its type is Qt::Tool, so it must not count as a
    // window. Otherwise an open panel would keep reopen() from showing the settings.
    panel.show();
    EXPECT_FALSE(AppDelegate::hasVisibleWindows());
    delegate->reopen();
    EXPECT_EQ(log.steps, QStringList { u"settings:general"_qs });

    // With a window of the application on screen, nothing opens.
    log.steps.clear();
    // A plain QWidget without a parent is an ordinary window once shown, unlike the panel above,
    // which stays visible beside it.
    QWidget window;
    window.show();
    EXPECT_TRUE(AppDelegate::hasVisibleWindows());
    delegate->reopen();
    EXPECT_TRUE(log.steps.isEmpty());
    // Told that windows are visible, the handler returns true and opens nothing itself.
    EXPECT_TRUE(delegate->applicationShouldHandleReopen(true));
    EXPECT_TRUE(log.steps.isEmpty());
}

TEST_F(AppDelegateTest, OpenedLinksReachTheDownloadsCentreInOrder)
{
    delegate->applicationDidFinishLaunching();
    // One link in the application's scheme, one web address and one with the scheme in capitals
    // and no slashes. The delegate passes on all three as they are; it neither sorts nor filters
    // them.
    const QList<QUrl> urls { QUrl(u"ostreltools://download?url=https://a.example/1"_qs),
                             QUrl(u"https://b.example/2"_qs),
                             QUrl(u"OSTRELTOOLS:download?url=https://c.example/3&q=mp3"_qs) };
    delegate->openURLs(urls);
    EXPECT_EQ(downloads.urls, urls);
}

TEST_F(AppDelegateTest, TheEndOfTheProcessSavesTheDownloadEngineOnce)
{
    delegate->applicationDidFinishLaunching();
    delegate->applicationWillTerminate();
    // Termination can be reported more than once, and the second report must not save again.
    delegate->applicationWillTerminate();
    EXPECT_EQ(downloads.saved, 1);
}

TEST_F(AppDelegateTest, TheMenusReachTheirPartsThroughTheDelegate)
{
    delegate->applicationDidFinishLaunching();
    log.steps.clear();
    shell::MenuBarController &menuBar = *delegate->menuBar();
    // Fills the menu without putting it on screen, so its actions exist and can be triggered
    // directly.
    menuBar.rebuild();
    // Finds items by object name, which does not change with the language. A name that matches
    // nothing is skipped here, and its missing step then fails the comparison below.
    const auto trigger = [&menuBar](const QString &name) {
        for (QAction *action : menuBar.menu().actions()) {
            if (action->objectName() == name) {
                action->trigger();
            }
        }
    };
    for (const QString &name : { u"openDownloads"_qs, u"screenshot"_qs, u"openSettings"_qs, u"openOnboarding"_qs,
                                 u"checkUpdates"_qs, u"quit"_qs }) {
        trigger(name);
    }
    // The main menu has its own commands for settings and quitting. They lead to the same delegate
    // methods, which is why both steps appear twice in the expected list.
    delegate->mainMenu()->action(u"openSettingsFromMenu"_qs)->trigger();
    delegate->mainMenu()->action(u"terminate"_qs)->trigger();
    // The screenshot is put off to the event loop, so its step has to be waited for before the log
    // is compared. Although triggered second, it therefore stands last.
    ASSERT_TRUE(test::waitUntil([&] { return log.steps.contains(u"screenshot"_qs); }));
    EXPECT_EQ(log.steps,
              (QStringList { u"downloadsWindow"_qs, u"settings:general"_qs, u"onboarding:0"_qs, u"checkUpdates"_qs,
                             u"quit"_qs, u"settings:general"_qs, u"quit"_qs, u"screenshot"_qs }));
}

TEST_F(AppDelegateTest, TheClipboardOpensTheToolsWheelAtTheCentreOfTheMainScreen)
{
    delegate->applicationDidFinishLaunching();
    shell::MenuBarController &menuBar = *delegate->menuBar();
    // Rebuilds before each lookup, because whether the entry is enabled is settled when the menu
    // is built. An action from an earlier call should not be kept.
    const auto clipboardItem = [&menuBar]() -> QAction * {
        menuBar.rebuild();
        for (QAction *action : menuBar.menu().actions()) {
            if (action->objectName() == u"useClipboard") {
                return action;
            }
        }
        return nullptr;
    };
    // An empty clipboard: the entry is off and opens nothing.
    EXPECT_FALSE(clipboardItem()->isEnabled());
    // Called directly, past the disabled entry, so the delegate itself has to cope with a
    // clipboard without files and leave the wheel hidden.
    delegate->clipboardToWheel();
    EXPECT_EQ(delegate->wheel().model().phase().kind, wheelui::WheelModel::Phase::hidden);

    // A real file on disk, though its single byte is no picture.
    clipboardFiles = { QUrl::fromLocalFile(world.dir.write(u"copied.png"_qs, "p")) };
    ASSERT_TRUE(clipboardItem()->isEnabled());
    clipboardItem()->trigger();
    const wheelui::WheelModel &model = delegate->wheel().model();
    ASSERT_EQ(model.phase().kind, wheelui::WheelModel::Phase::open);
    EXPECT_EQ(model.mode(), actions::ActionMode::tools);
    EXPECT_TRUE(delegate->wheel().isClickMode());
    // QRect::center() rounds down: the screen spans x 100 to 699 and y 50 to 549, which gives
    // (399, 299), so the panel's own centre must read (398, 298). The pointer is faked at (500,
    // 400), so a wheel opened there would fail.
    EXPECT_EQ(delegate->wheel().panel().geometry().center() + QPoint(1, 1), QRect(100, 50, 600, 500).center());
}

TEST_F(AppDelegateTest, EditorDrivenPetalsGoToTheEditorsThroughTheRunnersHook)
{
    delegate->applicationDidFinishLaunching();
    // Never registered: the runner is handed the action itself. Its editor interaction is what
    // sends it to the presenter instead of running it.
    auto crop = std::make_shared<FakeAction>(u"tools.image.crop"_qs, actions::ActionMode::tools, 1);
    crop->withInteraction(actions::ActionInteraction::editor(actions::EditorKind::crop));
    world.runner.run(crop, { QUrl::fromLocalFile(world.dir.write(u"a.png"_qs, "a")) }, { actions::FileKind::image },
                     nullptr, {}, {});
    // The recorded line shows that the kind, the action and the one file arrived together, through
    // the hook the delegate put on the runner.
    EXPECT_EQ(editors.presented, QStringList { u"crop:tools.image.crop:1"_qs });
}

} // namespace
