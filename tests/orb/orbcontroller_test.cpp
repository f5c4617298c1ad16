// The orb controller on the offscreen platform, with a clock the test moves
// and fakes of the wheel, the clipboard, the hot key and the download
// petals: where the orb shows, when it tucks, clicks and drags, drops, the
// panel's actions and the download run outside the wheel.

#include "orbfixture.h"

#include "orb/orbdropview.h"
#include "orb/orbpanelview.h"
#include "orb/orbview.h"

#include "actions/actionerror.h"
#include "downloads/downloadaction.h"
#include "downloads/downloadclient.h"
#include "downloads/downloaderror.h"
#include "net/httpsession.h"
#include "support/fakemediaservice.h"
#include "support/wheelservices.h"
#include "wheel/modifierbinding.h"
#include "wheel/wheelcontroller.h"
#include "wheel/wheelpanel.h"
#include "x11/fakedragsensor.h"

#include <QAbstractButton>
#include <QDir>
#include <QJsonObject>
#include <QLineEdit>
#include <QSemaphore>
#include <QTest>

#include <mutex>
#include <optional>

using namespace ostrel;
using namespace ostrel::test;
using namespace std::chrono_literals;
using orb::OrbGeometry;

namespace {

using ToastState = run::ToastModel::State;

// The orb's place when its settings first show it: the pointer's screen.
TEST_F(OrbTest, TheFirstPlaceIsOnTheMainScreenAndTheOrbTucksThreeSecondsLater)
{
    // The pointer stands on the second screen, which spans x 1920 to 3199, and must be set before
    // the orb first shows, because the first place is worked out then from the pointer's position.
    pointer = QPoint(2500, 300);
    orb::OrbPanel &orb = showOrb();
    const QRect area = screens[1].available;
    EXPECT_EQ(orb.pos(), OrbGeometry::firstLaunchOrigin(area));
    EXPECT_EQ(orb.size(), QSize(60, 60));
    EXPECT_FALSE(place.contains(u"orbX"_qs)) << "only a drag stores the place";

    // 2999 ms and then 1 ms pin the wait to 3000 ms exactly; a single 3 s step would also pass
    // with a shorter wait.
    world.clock.advance(2999ms);
    EXPECT_FALSE(controller.model().tucked());
    world.clock.advance(1ms);
    EXPECT_TRUE(controller.model().tucked());
    // The second screen ends at 1920 + 1280 = 3200, so a tucked orb 60 wide starts at 3173: 27 px
    // stay on the screen and 33 go past its edge. At the minimal level it is there at once, so the
    // place can be read straight after the tick.
    EXPECT_EQ(orb.x(), 3200 - 27);
    EXPECT_EQ(orb.y(), OrbGeometry::firstLaunchOrigin(area).y());
}

// Runs one table over fresh controllers, each with its own store. The pointer stays at (100, 100),
// so a place that can't be used falls back to the first place on the first screen.
TEST_F(OrbTest, AStoredPlaceIsUsedOnlyWhileItIsOnAScreen)
{
    // The optional keeps "no keys stored" apart from a stored (0, 0). The two screens together end
    // at x 3200, so 2600 is on the second one and 5000 is on neither.
    const struct {
        std::optional<QPoint> stored;
        QPoint expected;
    } cases[] = {
        { QPoint(0, 0), QPoint(0, 0) }, // a real place, not "nothing stored"
        { QPoint(2600, 400), QPoint(2600, 400) },
        { QPoint(5000, 400), OrbGeometry::firstLaunchOrigin(screens[0].available) },
        { std::nullopt, OrbGeometry::firstLaunchOrigin(screens[0].available) },
    };
    for (const auto &c : cases) {
        run::MemoryPreferences stored;
        // With nothing stored the keys stay absent instead of holding zero, which would read as a
        // real place.
        if (c.stored) {
            stored.setValue(u"orbX"_qs, double(c.stored->x()));
            stored.setValue(u"orbY"_qs, double(c.stored->y()));
        }
        // The fixture's own controller keeps its place in another store, so this one needs a new
        // controller to read `stored` on its first show. Only some of the callbacks are given;
        // those for the wheel, the clipboard and the downloads stay unset, so this controller can
        // be used for placing alone.
        orb::OrbController fresh({ .settings = &world.settings,
                                   .hotKey = &hotKey,
                                   .runner = &world.runner,
                                   .toast = &world.toast,
                                   .recents = &world.recents,
                                   .preferences = &stored,
                                   .fileManager = &files,
                                   .scheduler = &world.clock,
                                   .motion = [] { return Level::minimal; },
                                   .screens = [this] { return screens; },
                                   .pointer = [this] { return pointer; },
                                   .translucent = [] { return true; },
                                   .activate = [](QWidget &, quint32) {},
                                   .placeable = [] { return true; } });
        // Called directly: the settings' switch is forwarded to the fixture's controller and would
        // show that orb instead.
        fresh.showOrb();
        ASSERT_TRUE(fresh.orb());
        // The stored x tells the cases apart in a failure; -1 stands for nothing stored.
        EXPECT_EQ(fresh.orb()->pos(), c.expected) << (c.stored ? c.stored->x() : -1);
    }
}

// Covers an orb placed on the second screen by its store while the pointer is on the first, so the
// place it returns to can't be mistaken for the one it had.
TEST_F(OrbTest, AnOrbLeftOnAScreenThatGoesComesBackToItsFirstPlace)
{
    // 3132 is 3200 - 60 - 8, the place of an orb resting 8 px inside the second screen's right
    // edge.
    place.setValue(u"orbX"_qs, 3132.0);
    place.setValue(u"orbY"_qs, 300.0);
    orb::OrbPanel &orb = showOrb();
    ASSERT_EQ(orb.pos(), QPoint(3132, 300));
    // The controller reads this list through its callback, so the change takes effect only with
    // the call that follows.
    screens.removeLast();
    controller.screensChanged();
    EXPECT_EQ(orb.pos(), OrbGeometry::firstLaunchOrigin(screens[0].available));
    // Still on a screen: a change of screens leaves it.
    controller.screensChanged();
    EXPECT_EQ(orb.pos(), OrbGeometry::firstLaunchOrigin(screens[0].available));
}

TEST_F(OrbTest, TheTuckWaitsForThreeQuietSeconds)
{
    orb::OrbPanel &orb = showOrb();
    // Every schedule starts the wait again.
    world.clock.advance(2s);
    // Restarts the wait at 2 s, so the tuck is due at 5 s and no longer at 3 s. The check at 4 s
    // would fail if the first wait were still running.
    controller.hover(false);
    world.clock.advance(2s);
    EXPECT_FALSE(controller.model().tucked());
    world.clock.advance(1s);
    ASSERT_TRUE(controller.model().tucked());

    // The pointer over the tucked orb brings it 8 inside; while it stays, no tuck.
    QEnterEvent enter(QPointF(5, 30), QPointF(5, 30), orb.mapToGlobal(QPointF(5, 30)));
    // The events go straight to the drop view, the widget through which the pointer's coming and
    // going reach the controller.
    QApplication::sendEvent(&orb.dropView(), &enter);
    EXPECT_TRUE(controller.model().hovering());
    EXPECT_FALSE(controller.model().tucked());
    // 1920 - 60 - 8 = 1852: the whole orb is back on the screen with its 8 px margin.
    EXPECT_EQ(orb.x(), 1920 - 60 - 8);
    // Even an explicit request to tuck must not take effect while the pointer is over the orb; the
    // 10 s are well past the usual three.
    controller.scheduleTuck();
    world.clock.advance(10s);
    EXPECT_FALSE(controller.model().tucked());

    // Leaving starts the wait again.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&orb.dropView(), &leave);
    world.clock.advance(2999ms);
    EXPECT_FALSE(controller.model().tucked());
    world.clock.advance(1ms);
    EXPECT_TRUE(controller.model().tucked());
}

// The open panel blocks the tuck for as long as it is open, and the collapse begins a full new
// wait: the 10 s already gone don't count towards it.
TEST_F(OrbTest, AnOpenPanelKeepsTheOrbOutAndClosingItTucksItLater)
{
    showOrb();
    openPanel();
    world.clock.advance(10s);
    EXPECT_FALSE(controller.model().tucked());
    controller.collapse();
    EXPECT_FALSE(controller.panel()->isVisible()) << "at the minimal level the panel goes at once";
    world.clock.advance(3s);
    EXPECT_TRUE(controller.model().tucked());
}

// At the full level the panel outlives the collapse by its exit, so a pending hide can meet a new
// opening. This test holds that the opening wins and that an undisturbed exit still ends on time.
TEST_F(OrbTest, CollapsingAndExpandingWithinTheExitKeepsThePanel)
{
    // Set before the panel opens, since the fixture starts at the minimal level, where there is no
    // exit to interrupt.
    setMotion(Level::full);
    orb::OrbExpandedPanel &panel = openPanel();
    controller.collapse();
    EXPECT_FALSE(controller.model().expanded());
    EXPECT_TRUE(panel.isVisible()) << "the content goes first";
    world.clock.advance(100ms);
    // A click during the exit opens it again.
    controller.clickOrb();
    // The panel opens on a later turn of the event loop, not inside the click, so the state has to
    // be waited for.
    ASSERT_TRUE(waitUntil([&] { return controller.model().expanded(); }));
    // This brings the clock to 200 ms after the collapse, past the 180 ms at which the first hide
    // was due. A hide left pending would take the reopened panel away here.
    world.clock.advance(100ms);
    EXPECT_TRUE(panel.isVisible());
    world.clock.advance(1s);
    EXPECT_TRUE(panel.isVisible());

    // Left alone, it goes 0.18 s after the collapse.
    controller.collapse();
    // 179 ms and 1 ms make the 180 ms of the exit, checked on both sides of its end.
    world.clock.advance(179ms);
    EXPECT_TRUE(panel.isVisible());
    world.clock.advance(1ms);
    EXPECT_FALSE(panel.isVisible());
}

// One press handler serves both cases: the orb follows the pointer from the first pixels, and only
// the release decides between a click and a drag. Only the drag snaps to an edge and stores the
// place.
TEST_F(OrbTest, APressThatHardlyMovesIsAClickAndALongerOneDragsAndSnaps)
{
    orb::OrbPanel &orb = showOrb();
    const QPoint start = orb.pos();
    // QTest takes positions inside the widget, but the orb moves under the pointer. Each global
    // point is therefore mapped anew; a local point kept from before the move would be off by the
    // distance already travelled.
    const auto moveTo = [&](QPoint global) { QTest::mouseMove(&orb, orb.mapFromGlobal(global)); };

    // 2 px: the orb follows, the press is a click (the panel opens), nothing is stored.
    const QPoint grab = orb.mapToGlobal(QPoint(30, 30));
    QTest::mousePress(&orb, Qt::LeftButton, {}, QPoint(30, 30));
    moveTo(grab + QPoint(2, 0));
    EXPECT_EQ(orb.pos(), start + QPoint(2, 0));
    // The orb has followed by 2 px, so this global point maps back to (30, 30) inside it.
    QTest::mouseRelease(&orb, Qt::LeftButton, {}, orb.mapFromGlobal(grab + QPoint(2, 0)));
    EXPECT_TRUE(waitUntil([&] { return controller.isPanelOpen(); }));
    // A click leaves the orb where the press carried it: 2 px aside, with no snap back.
    EXPECT_EQ(orb.pos(), start + QPoint(2, 0));
    EXPECT_FALSE(place.contains(u"orbX"_qs));
    // Closes the panel so that the last check of this test tells whether the drag opened it.
    controller.collapse();

    // A long move to just left of the middle: the left edge, stored.
    const QPoint from = orb.mapToGlobal(QPoint(30, 30));
    QTest::mousePress(&orb, Qt::LeftButton, {}, QPoint(30, 30));
    for (const QPoint step : { QPoint(-400, 10), QPoint(-1000, 20), QPoint(-1000 - (from.x() - 930), 20) }) {
        moveTo(from + step);
    }
    QTest::mouseRelease(&orb, Qt::LeftButton, {}, orb.mapFromGlobal(from + QPoint(-1000 - (from.x() - 930), 20)));
    // The snap changes x alone, to 8 px inside the left edge. The height is the one the drag ended
    // at: the click before moved the orb only sideways, so y is the starting y plus 20.
    EXPECT_EQ(orb.pos(), QPoint(8, start.y() + 20));
    EXPECT_EQ(place.value(u"orbX"_qs).toDouble(), 8.0);
    EXPECT_EQ(place.value(u"orbY"_qs).toDouble(), double(start.y() + 20));
    EXPECT_FALSE(controller.isPanelOpen());
}

// The drop is accepted inside the event, but the wheel opens only after it has returned. Hence the
// two checks, one for no opening yet and one that waits for it.
TEST_F(OrbTest, DroppedFilesOpenTheToolsWheelNearTheOrbOnTheNextTurn)
{
    orb::OrbPanel &orb = showOrb();
    TempDir dir;
    const QList<QUrl> files { QUrl::fromLocalFile(dir.write(u"a.png"_qs, "a")), QUrl::fromLocalFile(dir.write(u"b.pdf"_qs, "b")) };
    QMimeData data;
    data.setUrls(files);
    ASSERT_TRUE(dropOn(orb.dropView(), data));
    EXPECT_TRUE(openings.isEmpty()) << "the drag ends first";
    ASSERT_TRUE(waitUntil([&] { return !openings.isEmpty(); }));
    EXPECT_EQ(openings[0].urls, files);
    EXPECT_EQ(openings[0].mode, actions::ActionMode::tools);
    // The orb's centre at the right edge, moved 300 inside.
    EXPECT_EQ(openings[0].point, QPoint(1920 - 300, orb.y() + 30));
    EXPECT_FALSE(controller.model().dropTargeted());
}

// Each case checks the drop's answer and the opening together: a refused drop must open nothing,
// and an accepted one must hand over exactly the listed addresses.
TEST_F(OrbTest, OnlyFilesAndWebLinksReachTheWheelFromTheOrb)
{
    orb::OrbPanel &orb = showOrb();
    TempDir dir;
    // An entry of type Link stands for its URL. Its Exec line would create /tmp/never if it were
    // run, which the end of the test looks for.
    const QString shortcut = dir.write(u"site.desktop"_qs,
                                       "[Desktop Entry]\nType=Link\nName=Site\nExec=touch /tmp/never\n"
                                       "URL=https://example.com/page\n");
    // An entry of type Application also has a URL here, but it is passed on as the file itself, so
    // the type decides and not the presence of the key.
    const QString program = dir.write(u"tool.desktop"_qs, "[Desktop Entry]\nType=Application\nExec=true\nURL=https://a.b/\n");
    // The expected list serves twice: its content is what the wheel receives, and its being empty
    // means that the drop is refused.
    const struct {
        const char *name;
        std::function<void(QMimeData &)> fill;
        QList<QUrl> opened; // empty: refused
    } cases[] = {
        { "text with a link", [](QMimeData &d) { d.setText(u"see https://example.org/v?id=1 there"_qs); },
          { QUrl(u"https://example.org/v?id=1"_qs) } },
        { "text without a link", [](QMimeData &d) { d.setText(u"just words"_qs); }, {} },
        { "a link file", [&](QMimeData &d) { d.setUrls({ QUrl::fromLocalFile(shortcut) }); },
          { QUrl(u"https://example.com/page"_qs) } },
        { "an application entry", [&](QMimeData &d) { d.setUrls({ QUrl::fromLocalFile(program) }); },
          { QUrl::fromLocalFile(program) } },
        { "another scheme", [](QMimeData &d) { d.setUrls({ QUrl(u"ftp://example.com/a.zip"_qs) }); }, {} },
        { "a script link", [](QMimeData &d) { d.setText(u"javascript:alert(1)"_qs); }, {} },
        { "a file promise only", [](QMimeData &d) { d.setData(u"XdndDirectSave0"_qs, "a.txt"); }, {} },
    };
    for (const auto &c : cases) {
        // The recorded openings last for the whole test, so without this a refused case would see
        // those of the case before.
        openings.clear();
        QMimeData data;
        c.fill(data);
        const bool taken = dropOn(orb.dropView(), data);
        EXPECT_EQ(taken, !c.opened.isEmpty()) << c.name;
        // Gives a postponed opening its turn; checked right after the drop, "nothing opened" would
        // hold even if one were still to come.
        QCoreApplication::processEvents();
        if (c.opened.isEmpty()) {
            EXPECT_TRUE(openings.isEmpty()) << c.name;
        } else {
            ASSERT_TRUE(waitUntil([&] { return !openings.isEmpty(); })) << c.name;
            EXPECT_EQ(openings[0].urls, c.opened) << c.name;
        }
    }
    EXPECT_FALSE(QFile::exists(u"/tmp/never"_qs));
}

TEST_F(OrbTest, TheHotKeyShowsTheOrbOpensThePanelAndClosesIt)
{
    using Registration = desktop::FakeHotKey::Registration;
    // The hot key is registered while the orb is switched off, because it is also the way to bring
    // the orb up.
    controller.applySettings();
    // The extra parentheses keep the commas in the braces from being read as further arguments of
    // the macro.
    EXPECT_EQ(hotKey.registrations, (QList<Registration> { { 49, 0x1800 } }));
    EXPECT_FALSE(controller.orb()) << "switched off";

    // Pressed while the orb is off: it shows and the panel opens, given the
    // focus with the press's time.
    hotKey.press(4242);
    ASSERT_TRUE(waitUntil([&] { return controller.isPanelOpen(); }));
    EXPECT_TRUE(controller.orb()->isVisible());
    // One activation carrying the time of the press: that time travels from the hot key through
    // the opening to the window's activation.
    EXPECT_EQ(activations, QList<quint32> { 4242 });
    const QRect orbRect = orbFrame();
    // Beside the orb, as tall as its content allows.
    const QSize panel = controller.panel()->size();
    // The width is fixed and the height only bounded, so the expected place below is worked out
    // from the panel's real size, not from the full one.
    EXPECT_EQ(panel.width(), OrbGeometry::panelSize.width());
    EXPECT_LE(panel.height(), OrbGeometry::panelSize.height());
    EXPECT_EQ(controller.panel()->geometry(), QRect(OrbGeometry::panelOrigin(screens[0].available, orbRect, panel), panel));
    EXPECT_FALSE(controller.model().anchorLeading());

    hotKey.press(4243);
    ASSERT_TRUE(waitUntil([&] { return !controller.panel()->isVisible(); }));

    // Another combination replaces it; switching the orb off keeps it.
    world.settings.setOrbHotKey(desktop::HotKeyCombo::presets()[1]);
    world.settings.setOrbEnabled(false);
    // The new combination is still the last one registered after the orb went off, so the hot key
    // doesn't depend on the orb being shown.
    EXPECT_EQ(hotKey.registrations.last(), (Registration { 0, 0x1800 }));
    EXPECT_EQ(hotKey.registrations.size(), 3);
    EXPECT_FALSE(controller.orb()->isVisible());
    // An empty combination is the way to switch the hot key off altogether.
    world.settings.setOrbHotKey(desktop::HotKeyCombo {});
    EXPECT_EQ(hotKey.status(), desktop::HotKeyStatus::off);
}

// A wheel opened without a drag (here from the panel's clipboard tile) is
// open when the hot key is pressed: it folds first, then the panel opens.
// The chord's first key had switched it to the share wheel on its way down.
TEST_F(OrbTest, TheHotKeyFoldsAClickWheelFirstThenOpensThePanel)
{
    // The wheel takes ownership of the sensor below; this plain pointer only lets the test press
    // keys and is valid while `wheel` lives.
    auto *sensor = new x11::FakeDragSensor;
    wheelui::WheelController wheel(
        wheelServices(world, std::unique_ptr<x11::DragSensor>(sensor), [this] { return pointer; }));
    wheel.start();
    // Both modes get an action, since the wheel is opened in the one and switched to the other.
    for (const actions::ActionMode mode : { actions::ActionMode::tools, actions::ActionMode::share }) {
        world.registry.registerAction(std::make_shared<FakeAction>(mode.rawValue() + u".test"_qs, mode, 1));
    }
    controller.setWheel(&wheel);
    controller.applySettings();
    showOrb();
    using Phase = wheelui::WheelModel::Phase;

    const QUrl photo = QUrl::fromLocalFile(world.dir.write(u"photo.png"_qs, "png"));
    wheel.openAt({ photo }, actions::ActionMode::tools, QPoint(900, 500));
    ASSERT_EQ(wheel.model().phase().kind, Phase::open);
    // Control alone turns the tools wheel into the share wheel. The sensor then gets the full set
    // of held keys, not just the added one, before the hot key itself fires.
    sensor->pressKeys(Qt::ControlModifier);
    ASSERT_EQ(wheel.model().mode(), actions::ActionMode::share);
    sensor->pressKeys(Qt::ControlModifier | Qt::AltModifier);
    hotKey.press(4242);
    ASSERT_TRUE(waitUntil([&] { return controller.isPanelOpen(); }));
    // The wait was for the panel alone, so finding the wheel already hidden shows that it folded
    // no later than the panel opened.
    EXPECT_EQ(wheel.model().phase().kind, Phase::hidden);
    EXPECT_FALSE(wheel.isClickMode());
    EXPECT_FALSE(wheel.panel().isVisible());

    // The next press closes the panel as before; a wheel opened by a drag
    // never meets the hot key (the drag source holds the keyboard).
    hotKey.press(4243);
    ASSERT_TRUE(waitUntil([&] { return !controller.panel()->isVisible(); }));
    // The wheel is local and goes at the end of the test, while the controller belongs to the
    // fixture and lives longer, so it must let go of the pointer first.
    controller.setWheel(nullptr);
}

// Switching off hides the orb's window but keeps the object, which is still asked for its
// visibility. Switching on again brings back the orb alone; the panel has to be opened anew.
TEST_F(OrbTest, TheSwitchShowsAndHidesTheOrbAndClosesThePanel)
{
    world.settings.setOrbEnabled(true);
    ASSERT_TRUE(controller.orb());
    EXPECT_TRUE(controller.orb()->isVisible());
    openPanel();
    world.settings.setOrbEnabled(false);
    EXPECT_FALSE(controller.orb()->isVisible());
    EXPECT_FALSE(controller.panel()->isVisible());
    world.settings.setOrbEnabled(true);
    EXPECT_TRUE(controller.orb()->isVisible());
    EXPECT_FALSE(controller.panel()->isVisible());
}

TEST_F(OrbTest, UnderWaylandTheOrbNeverShows)
{
    // The controller asks this through a callback, so setting it before the first attempt to show
    // is enough.
    placeable = false;
    world.settings.setOrbEnabled(true);
    EXPECT_FALSE(controller.orb());
    hotKey.press();
    // The hot key's opening comes on a later turn, so the events are run before checking that
    // neither window was even made.
    QCoreApplication::processEvents();
    EXPECT_FALSE(controller.orb());
    EXPECT_FALSE(controller.panel());
}

// The panel goes before each action takes effect. At the minimal level it hides within the click,
// so the checks need no wait; `panel` stays good throughout because the controller reuses the one
// object.
TEST_F(OrbTest, ThePanelsActionsCloseItFirst)
{
    orb::OrbExpandedPanel &panel = openPanel();
    orb::OrbPanelView &view = panel.view();
    // Buttons are found by their object names. The ASSERT inside the lambda ends only the lambda,
    // so a missing button is reported and the test goes on.
    const auto click = [&](const char *name) {
        auto *button = view.findChild<QAbstractButton *>(QString::fromLatin1(name));
        ASSERT_TRUE(button) << name;
        button->click();
    };

    click("settings");
    EXPECT_FALSE(panel.isVisible());
    EXPECT_EQ(settingsShown, 1);

    openPanel();
    click("screenshot");
    EXPECT_FALSE(panel.isVisible());
    EXPECT_EQ(screenshots, 0) << "the screen is taken once the panel is off it";
    // The delay runs on the test's clock, so exactly one capture follows from this step.
    world.clock.advance(orb::OrbController::screenshotDelay);
    EXPECT_EQ(screenshots, 1);

    // The clipboard's files, else its link, else a toast.
    openPanel();
    clipboardFiles = { QUrl::fromLocalFile(u"/tmp/x.png"_qs) };
    click("clipboard");
    EXPECT_FALSE(panel.isVisible());
    ASSERT_EQ(openings.size(), 1);
    EXPECT_EQ(openings[0].urls, clipboardFiles);
    // Files come before text, so they have to be cleared for the link to be used. The spaces
    // around the link are dropped on the way.
    clipboardFiles.clear();
    clipboardText = u"  https://example.com/watch?v=1  "_qs;
    controller.openClipboard();
    ASSERT_EQ(openings.size(), 2);
    EXPECT_EQ(openings[1].urls, QList<QUrl> { QUrl(u"https://example.com/watch?v=1"_qs) });

    openPanel();
    click("close");
    EXPECT_FALSE(panel.isVisible());
}

// All three failures take the same form: a message without a code, shown for seven seconds, with
// no sound and the panel left open for another try.
TEST_F(OrbTest, TheThreeFailuresAreToastsWithoutACodeOrASound)
{
    orb::OrbExpandedPanel &panel = openPanel();
    const struct {
        const char *name;
        std::function<void()> act;
        QString message;
    } cases[] = {
        { "no link", [&] { controller.downloadLink(u"   "_qs, downloads::DownloadKind::video); },
          u"The link is not valid or the site is not supported. Check it and try again."_qs },
        { "refused link",
          [&] {
              // Put in beforehand so that the fixture's callback returns this refusing download;
              // otherwise it would make one that accepts.
              downloads.insert(downloads::DownloadKind::audioMP3,
                               std::make_shared<FakeDownload>(downloads::DownloadKind::audioMP3, false));
              controller.downloadLink(u"https://example.com/a"_qs, downloads::DownloadKind::audioMP3);
          },
          u"This site is not supported yet. Check the link."_qs },
        { "empty clipboard", [&] { controller.openClipboard(); }, u"The clipboard has no file, image or link."_qs },
    };
    for (const auto &c : cases) {
        // Each case starts without a toast, so its message and its seven seconds are its own.
        world.toast.hide();
        c.act();
        EXPECT_EQ(world.toast.model().state(), ToastState(run::ToastModel::Failed { c.message, std::nullopt })) << c.name;
        EXPECT_TRUE(world.toastPanel && world.toastPanel->visible) << c.name;
        EXPECT_TRUE(panel.isVisible()) << c.name << ": the panel stays open";
        // 6999 ms and 1 ms bound the toast's life at 7 s from both sides.
        world.clock.advance(6999ms);
        EXPECT_FALSE(world.toast.model().isHidden()) << c.name;
        world.clock.advance(1ms);
        EXPECT_TRUE(world.toast.model().isHidden()) << c.name;
    }
    EXPECT_TRUE(world.sounds.plays.isEmpty());
    EXPECT_TRUE(openings.isEmpty());
}

// A link among words is downloaded alone; the panel closes as it starts.
TEST_F(OrbTest, ALinkDownloadStartsWithTheLinkAlone)
{
    orb::OrbExpandedPanel &panel = openPanel();
    // The action runs on a job thread: what it was given is handed over
    // under a lock.
    std::mutex mutex;
    std::optional<actions::ActionInput> given;
    // Returns a copy made under the lock, so the checks below never read the value while the job
    // thread writes it.
    const auto input = [&] {
        const std::lock_guard lock(mutex);
        return given;
    };
    auto video = std::make_shared<FakeDownload>(downloads::DownloadKind::video);
    video->withRun([&](const actions::ActionInput &received, const actions::ActionOptions &, const actions::ActionContext &) {
        const std::lock_guard lock(mutex);
        given = received;
        return actions::ActionResult {};
    });
    downloads.insert(downloads::DownloadKind::video, video);
    controller.downloadLink(u"watch this https://example.com/v/1 now"_qs, downloads::DownloadKind::video);
    EXPECT_FALSE(panel.isVisible());
    // The toast is set within the call itself, before it is known whether the job has begun; what
    // the job received must be waited for.
    EXPECT_EQ(world.toast.model().state(), ToastState(run::ToastModel::Working { u"Video…"_qs }));
    ASSERT_TRUE(waitUntil([&] { return input().has_value(); }));
    EXPECT_EQ(input()->urls(), QList<QUrl> { QUrl(u"https://example.com/v/1"_qs) });
    EXPECT_EQ(input()->kinds(), QList<actions::FileKind> { actions::FileKind::link });
}

// Starts downloads directly on the runner and collects a report for each finished run. A test
// waits for the report before looking at the toast, the recent results or the telemetry, since a
// run ends on a later turn.
class RunDownloadTest : public OrbTest {
protected:
    // A download that waits for the test's gate, watching for cancellation.
    std::shared_ptr<FakeDownload> waiting(QSemaphore &gate, const QString &output)
    {
        auto action = std::make_shared<FakeDownload>(downloads::DownloadKind::video);
        // The gate is taken by reference and must outlive the run; the output path is copied.
        action->withRun([&gate, output](const actions::ActionInput &, const actions::ActionOptions &, const actions::ActionContext &context) {
            // Waits up to 5 ms at a time. Without the time limit a cancelled run would sit in the
            // semaphore and never reach the check that ends it.
            while (!gate.tryAcquire(1, 5)) {
                context.checkCancelled();
            }
            return actions::ActionResult { { QUrl::fromLocalFile(output) }, std::nullopt, {} };
        });
        return action;
    }

    void start(const actions::ActionPtr &action)
    {
        const actions::ActionInput input({ link });
        world.runner.runDownload(action, input.urls(), input.kinds(), {});
    }

    void SetUp() override
    {
        // Connected without a receiver, so the lambda runs directly where the signal is emitted.
        QObject::connect(&world.runner, &run::ActionRunner::runFinished, [this](const run::RunReport &report) {
            reports.append(report);
        });
    }

    const QUrl link { u"https://example.com/v/1"_qs };
    QList<run::RunReport> reports;
};

TEST_F(RunDownloadTest, TheWorkingToastShowsAtOnceAndCancelHidesItQuietly)
{
    // The gate is never released here, so cancelling is the only way this run can end.
    QSemaphore gate;
    start(waiting(gate, world.dir.filePath(u"v.mp4"_qs)));
    EXPECT_EQ(world.toast.model().state(), ToastState(run::ToastModel::Working { u"Video…"_qs }));
    ASSERT_TRUE(world.toast.model().onCancel());
    // The first call fetches the toast's cancel handler, the second runs it. The run itself stops
    // a little later, when it next checks.
    world.toast.model().onCancel()();
    ASSERT_TRUE(waitUntil([&] { return !reports.isEmpty(); }));
    EXPECT_EQ(reports[0].outcome, run::RunReport::Outcome::cancelled);
    EXPECT_TRUE(world.toast.model().isHidden());
    EXPECT_TRUE(world.sounds.plays.isEmpty());
    EXPECT_TRUE(world.telemetry.errors.isEmpty());
    EXPECT_TRUE(world.recents.entries().isEmpty());
    EXPECT_TRUE(world.telemetry.steps.isEmpty()) << "no step is recorded for these runs";
}

TEST_F(RunDownloadTest, ASuccessIsRecordedAndCountedAndAFailureReported)
{
    QSemaphore gate;
    // The output is a real file, written before the run names it as its result.
    const QString output = world.dir.write(u"example-com.mp4"_qs, "movie");
    start(waiting(gate, output));
    // One permit ends the one waiting run; it counts even if the job has not reached the gate yet.
    gate.release();
    ASSERT_TRUE(waitUntil([&] { return !reports.isEmpty(); }));
    EXPECT_EQ(reports[0].outcome, run::RunReport::Outcome::succeeded);
    ASSERT_EQ(world.recents.entries().size(), 1);
    EXPECT_EQ(world.recents.entries()[0].actionID, u"download.video"_qs);
    EXPECT_EQ(world.recents.entries()[0].outputs, QStringList { output });
    EXPECT_EQ(world.telemetry.uses, QStringList { u"download.video"_qs });
    EXPECT_TRUE(std::holds_alternative<run::ToastModel::Done>(world.toast.model().state()));

    auto failing = std::make_shared<FakeDownload>(downloads::DownloadKind::audioMP3);
    // The return type is spelled out because a body that only throws would be deduced as void,
    // which doesn't fit the run's signature.
    failing->withRun([](const actions::ActionInput &, const actions::ActionOptions &, const actions::ActionContext &) -> actions::ActionResult {
        throw actions::ActionError::failed(u"The service is busy."_qs);
    });
    start(failing);
    EXPECT_EQ(world.toast.model().state(), ToastState(run::ToastModel::Working { u"MP3 320…"_qs }));
    ASSERT_TRUE(waitUntil([&] { return reports.size() == 2; }));
    EXPECT_EQ(reports[1].outcome, run::RunReport::Outcome::failed);
    ASSERT_EQ(world.telemetry.errors.size(), 1);
    EXPECT_EQ(world.telemetry.errors[0].second, u"tool:download.audioMP3"_qs);
    const auto *failed = std::get_if<run::ToastModel::Failed>(&world.toast.model().state());
    ASSERT_TRUE(failed);
    // The toast and the telemetry carry the same code, so the one a user sees can be matched to
    // the recorded error.
    EXPECT_EQ(failed->code, world.telemetry.lastCode);
    // Still the one entry of the success: a failed run leaves no recent result.
    EXPECT_EQ(world.recents.entries().size(), 1);
}

// Takes the whole path from the controller through the real download action and client to a local
// server, so that each transfer failure is checked as the toast words it.
TEST_F(RunDownloadTest, TheVideoAndMP3ButtonsReportTransferFailuresInTheInterfacesWords)
{
    FakeMediaService service;
    // The body has 100000 bytes but the connection drops after 5000, which makes a transfer that
    // begins well and fails midway.
    LoopbackServer::Reply cut(QByteArray(100000, 'c'));
    cut.dropAfter = 5000;
    service.server().serve("/files/cut", cut);
    // This address redirects to itself, so following it never arrives at a file.
    service.server().serve("/files/loop",
                           LoopbackServer::Reply::redirect(service.server().url(u"/files/loop"_qs).toEncoded()));
    downloads::DownloadClient::Timing timing;
    timing.requestTimeout = 10s;
    timing.fileTimeout = 10s;
    auto client = std::make_shared<downloads::DownloadClient>(std::make_shared<const net::HttpSession>(),
                                                              QList<QUrl> { service.base() },
                                                              service.server().url(u"/thumbs"_qs).toString(),
                                                              timing);
    for (const downloads::DownloadKind kind : { downloads::DownloadKind::video, downloads::DownloadKind::audioMP3 }) {
        // The fixture's callback looks here first, so these real actions take the place of the
        // fakes for both kinds.
        realDownloads.insert(kind, std::make_shared<downloads::DownloadAction>(kind, client));
    }
    // Four of the eight combinations, chosen so that each kind meets both failures and both
    // languages, and each failure is seen in both languages.
    const struct {
        localisation::L10n::Language language;
        downloads::DownloadKind kind;
        const char16_t *file;
        const char16_t *code;
    } cases[] = {
        { localisation::L10n::Language::en, downloads::DownloadKind::video, u"/files/cut", u"dl.fetch.fail" },
        { localisation::L10n::Language::ar, downloads::DownloadKind::video, u"/files/loop", u"dl.redirect.loop" },
        { localisation::L10n::Language::ar, downloads::DownloadKind::audioMP3, u"/files/cut", u"dl.fetch.fail" },
        { localisation::L10n::Language::en, downloads::DownloadKind::audioMP3, u"/files/loop", u"dl.redirect.loop" },
    };
    for (const auto &c : cases) {
        // Stays in force to the end of the turn: the toast's text and the expected one must be
        // made in the same language.
        const LanguageScope language(c.language);
        SCOPED_TRACE(localisation::L10n::languageCode().toStdString() + ' ' + QString::fromUtf16(c.file).toStdString());
        service.answer(QString(),
                       QJsonObject { { u"status"_qs, u"tunnel"_qs },
                                     { u"url"_qs, service.server().url(QString::fromUtf16(c.file)).toString() } });
        // Reports pile up over the cases, so the wait is for one more than before and not for a
        // list that isn't empty.
        const qsizetype before = reports.size();
        controller.downloadLink(u"https://vimeo.com/5"_qs, c.kind);
        ASSERT_TRUE(waitUntil([&] { return reports.size() > before; }));
        EXPECT_EQ(reports.last().outcome, run::RunReport::Outcome::failed);
        EXPECT_EQ(failureText(), downloads::DownloadError(QString::fromUtf16(c.code)).message());
        // Checks the direction of the text as well, since two texts that both fell back to English
        // would still be equal above.
        EXPECT_EQ(failureText().isRightToLeft(), c.language == localisation::L10n::Language::ar);
    }
}

// Goes through the same steps at two levels: at the minimal one each must reach its end state at
// once, at the full one each must be seen on its way.
TEST_F(OrbTest, NothingAnimatesAtTheMinimalLevel)
{
    orb::OrbPanel &orb = showOrb();
    controller.tuck();
    EXPECT_FALSE(controller.isMoving());
    // Set on the model directly, so the view's reaction is seen without the controller's handling
    // of the pointer.
    controller.model().setHovering(true);
    EXPECT_FALSE(orb.view().isAnimating());
    EXPECT_EQ(orb.view().scale(), orb::OrbView::hoverScale);
    controller.model().setHovering(false);

    openPanel();
    orb::OrbPanelView &view = controller.panel()->view();
    EXPECT_FALSE(view.isAnimating());
    EXPECT_TRUE(view.isContentShown());
    EXPECT_FALSE(view.snapshot().isVisible());

    // At the full level the same steps move.
    controller.collapse();
    // The windows already exist by now, so this also shows that the level is read at each step and
    // not kept from when they were made.
    setMotion(Level::full);
    controller.tuck();
    EXPECT_TRUE(controller.isMoving());
    controller.model().setDropTargeted(true);
    EXPECT_TRUE(orb.view().isAnimating());
    controller.clickOrb();
    ASSERT_TRUE(waitUntil([&] { return controller.model().expanded(); }));
    // While the panel comes in, a snapshot is shown in place of the content, which appears only
    // when the animation has ended.
    EXPECT_TRUE(view.isAnimating());
    EXPECT_TRUE(view.snapshot().isVisible());
    EXPECT_FALSE(view.isContentShown());
    EXPECT_EQ(view.window()->focusWidget(), static_cast<QWidget *>(&view.linkField())) << "keys reach the field meanwhile";
    // The animation ends while the event loop runs; the test's clock isn't advanced for it.
    ASSERT_TRUE(waitUntil([&] { return !view.isAnimating(); }));
    EXPECT_TRUE(view.isContentShown());
    EXPECT_EQ(view.progress(), 1.0);
}

} // namespace
