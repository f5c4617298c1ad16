// The wheel controller over a fake desktop: drags, keys and clicks come from
// the fake drag sensor, time from a clock the test moves, runs from a real
// action runner whose toast and telemetry are fakes.

#include "actions/fakeaction.h"
#include "support/appworld.h"
#include "support/wheelservices.h"

#include "actions/actionerror.h"
#include "actions/outputplanner.h"
#include "wheel/wheelcontroller.h"
#include "wheel/wheeldropview.h"
#include "wheel/wheelpanel.h"
#include "x11/dragmonitor.h"
#include "x11/fakedragsensor.h"

#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::test;
using namespace std::chrono_literals;
using actions::ActionError;
using actions::ActionInteraction;
using actions::ActionMode;
using run::WheelAnswer;
using wheel::ModifierBinding;
using wheelui::WheelController;
using Phase = wheelui::WheelModel::Phase;

namespace {

// The keys as the drag sensor reports them (ModifierBinding::fromQt maps
// them to the bound masks: Control is Ctrl).
constexpr Qt::KeyboardModifiers shift = Qt::ShiftModifier;
constexpr Qt::KeyboardModifiers alt = Qt::AltModifier;
constexpr Qt::KeyboardModifiers ctrl = Qt::ControlModifier;

// Builds the payload of a text/uri-list offer: each URL percent-encoded and ended by CRLF, as that
// format asks. An empty list gives an empty array.
QByteArray uriList(const QList<QUrl> &urls)
{
    QByteArray list;
    for (const QUrl &url : urls) {
        list += url.toEncoded() + "\r\n";
    }
    return list;
}

// Drives one controller through a whole gesture. drag() or dragOffering() starts it, hold() sets
// the keys, bloom() and world.clock move time, and handleDrop() or activatePetal() picks a petal.
// Time moves only when a test advances the clock, while work that finishes through the event loop
// is awaited with waitUntil().
class WheelControllerTest : public ::testing::Test {
protected:
    WheelControllerTest()
    {
        // Images and links only, in every mode but download, plus a tool
        // that asks for options and one that fails.
        for (const ActionMode mode : { ActionMode::convert, ActionMode::tools, ActionMode::share }) {
            // The mode's raw value starts the id, so convert gives convert.test.a and
            // convert.test.b, the ids the tests look for.
            const QString prefix = mode.rawValue() + u".test.";
            world.registry.registerAction(fake(prefix + u"a", mode, 1));
            world.registry.registerAction(fake(prefix + u"b", mode, 2));
        }
        world.registry.registerAction(fake(u"download.test.video"_qs, ActionMode::download, 1));
        writer = std::make_shared<FakeAction>(u"tools.test.write"_qs, ActionMode::tools, 0);
        // The run reports half its progress and then creates an empty file under a name taken from
        // the first input: photo.jpg becomes photo-done.txt. Tests look for that file to know that
        // the run really took place.
        writer->withRun([](const actions::ActionInput &in, const actions::ActionOptions &, const actions::ActionContext &c) {
            c.reportProgress(0.5);
            const QUrl out = actions::writeOrRemoveOutput(
                c.planner.outputURL(in.urls().first(), u"done"_qs, u"txt"_qs),
                [](const QString &path) { QFile(path).open(QIODevice::WriteOnly); });
            return actions::ActionResult { { out }, std::nullopt, {} };
        });
        world.registry.registerAction(writer);
        auto failing = std::make_shared<FakeAction>(u"tools.test.fail"_qs, ActionMode::tools, 3);
        failing->withRun([](const actions::ActionInput &, const actions::ActionOptions &, const actions::ActionContext &)
                             -> actions::ActionResult { throw ActionError::failed(u"broken"_qs); });
        world.registry.registerAction(failing);
        auto asking = std::make_shared<FakeAction>(u"tools.test.ask"_qs, ActionMode::tools, 4);
        // An options interaction, even with an empty list, makes a drop ask the user first instead
        // of running at once.
        asking->withInteraction(ActionInteraction::options({}));
        world.registry.registerAction(asking);

        // The controller takes ownership of the sensor below. The fixture keeps the plain pointer
        // to play events into it, so it may be used only while the wheel lives.
        sensor = new x11::FakeDragSensor;
        wheel = std::make_unique<WheelController>(
            wheelServices(world, std::unique_ptr<x11::DragSensor>(sensor), [this] { return pointer; }));
        wheel->start();
        world.settings.setSoundsEnabled(true);
        // 1500 bytes, which the centre of the wheel shows as 1.5 KB: sizes count in thousands.
        photo = QUrl::fromLocalFile(world.dir.write(u"photo.jpg"_qs, QByteArray(1500, 'x')));
    }

    // The destructor body runs before the members go, so the sensor still exists here and a drag
    // left under way is ended while the controller is whole.
    ~WheelControllerTest() override { sensor->release(); }

    wheelui::WheelModel &model() { return wheel->model(); }
    Phase::Kind phase() { return model().phase().kind; }

    // A drag of `urls` (or of `formats`), recognised and classified.
    void drag(const QList<QUrl> &urls, bool waitForClassification = true)
    {
        dragOffering({ { u"text/uri-list"_qs, uriList(urls) } });
        // Tests that hold the classification back, or do not count on one, pass false. A failed
        // assertion in this helper leaves only the helper, not the test that called it.
        if (waitForClassification) {
            ASSERT_TRUE(waitUntil([&] { return wheel->isClassified(); }));
        }
    }
    void dragOffering(const QMap<QString, QByteArray> &formats)
    {
        // The button goes down before the drag begins, as in a real gesture. The monitor notices
        // the drag through the event loop, hence the wait.
        sensor->press();
        sensor->beginDrag(formats);
        ASSERT_TRUE(waitUntil([&] { return wheel->monitor().isDragging(); }));
    }
    void hold(Qt::KeyboardModifiers keys)
    {
        // The set replaces the keys held before: hold(shift) after hold(shift | alt) lets go of
        // Alt, and hold({}) lets go of all. Pending events are handled here so that callers can
        // check the outcome at once.
        sensor->pressKeys(keys);
        QCoreApplication::processEvents();
    }
    // Moving the clock by nothing still runs what is already due, and the bloom is due right after
    // opening. Without this call an open wheel stays unbloomed.
    void bloom() { world.clock.advance(0ms); }
    QStringList petalIDs()
    {
        // Keeps the model's order, so comparing with a list checks the order of the petals too.
        QStringList ids;
        for (const auto &petal : model().petals()) {
            ids << petal.id;
        }
        return ids;
    }
    std::unique_ptr<QMimeData> dropData(const QList<QUrl> &urls)
    {
        auto data = std::make_unique<QMimeData>();
        data->setUrls(urls);
        return data;
    }

    // Members are destroyed in reverse order. The world must stay declared before the wheel, which
    // is built on its services and has to go first.
    AppWorld world;
    std::shared_ptr<FakeAction> writer;
    x11::FakeDragSensor *sensor = nullptr;
    std::unique_ptr<WheelController> wheel;
    QPoint pointer { 400, 300 };
    QUrl photo;
};

TEST_F(WheelControllerTest, ShiftOpensTheConvertWheelAroundThePointerThenAltSwitchesToTools)
{
    drag({ photo });
    EXPECT_EQ(phase(), Phase::hidden) << "no wheel before a bound key";
    hold(shift);
    ASSERT_EQ(phase(), Phase::open);
    EXPECT_EQ(model().mode(), ActionMode::convert);
    EXPECT_EQ(petalIDs(), (QStringList { u"convert.test.a"_qs, u"convert.test.b"_qs }));
    EXPECT_TRUE(wheel->panel().isVisible());
    // QRect::center() rounds down for an even size. A panel 710 wide from x = 45 ends at 754, so
    // center() gives 399, and the added point brings it to the true middle, 400.
    EXPECT_EQ(wheel->panel().geometry().center() + QPoint(1, 1), pointer);
    EXPECT_EQ(model().summary(), u"Image"_qs);
    EXPECT_EQ(model().sizeText(), u"1.5 KB"_qs);
    // Opening and blooming are two steps: the petals are already in the model, but they unfold
    // only when the clock next moves.
    EXPECT_FALSE(model().bloomed());
    bloom();
    EXPECT_TRUE(model().bloomed());
    EXPECT_EQ(world.haptics.count, 1);
    EXPECT_TRUE(world.telemetry.steps.last().endsWith(u"wheel:convert"_qs));

    hold(shift | alt);
    EXPECT_EQ(model().mode(), ActionMode::tools);
    EXPECT_TRUE(petalIDs().contains(u"tools.test.write"_qs));
    // Letting go keeps the wheel open in its mode.
    hold(shift);
    EXPECT_EQ(model().mode(), ActionMode::tools);
    hold({});
    EXPECT_EQ(phase(), Phase::open);
    EXPECT_EQ(model().mode(), ActionMode::tools);
}

// The poll that saw the keys also read the pointer: the wheel stands there,
// and opening it asks for the pointer no more.
TEST_F(WheelControllerTest, ADragsWheelStandsWhereThePollThatSawTheKeysFoundThePointer)
{
    int asked = 0;
    // A second controller with its own sensor and a counting pointer lookup, since the fixture's
    // lookup leaves no trace of being asked.
    WheelController polled(wheelServices(world, std::make_unique<x11::FakeDragSensor>(), [&] {
        ++asked;
        return pointer;
    }));
    polled.start();
    // The monitor hands its sensor out as the base type. The cast holds because the sensor was
    // made as a FakeDragSensor just above.
    auto &fake = static_cast<x11::FakeDragSensor &>(polled.monitor().sensor());
    // Must differ from the fixture's pointer at 400, 300; otherwise the panel's centre would not
    // tell which of the two positions was used.
    fake.setPosition(QPoint(520, 360));
    fake.press();
    fake.beginDrag({ { u"text/uri-list"_qs, uriList({ photo }) } });
    ASSERT_TRUE(waitUntil([&] { return polled.isClassified(); }));
    fake.pressKeys(shift);
    QCoreApplication::processEvents();
    ASSERT_EQ(polled.model().phase().kind, Phase::open);
    EXPECT_EQ(polled.panel().geometry().center() + QPoint(1, 1), QPoint(520, 360));
    EXPECT_EQ(asked, 0);
    fake.release();
}

// Alt alone and Shift with Control are bound to nothing. While hidden they open no wheel, and
// adding Alt to Control leaves the open share wheel in its mode.
TEST_F(WheelControllerTest, KeysThatMatchNoBindingOpenNothingAndChangeNothing)
{
    drag({ photo });
    hold(alt);
    EXPECT_EQ(phase(), Phase::hidden);
    hold(shift | ctrl);
    EXPECT_EQ(phase(), Phase::hidden);
    hold({});
    hold(ctrl);
    ASSERT_EQ(phase(), Phase::open);
    EXPECT_EQ(model().mode(), ActionMode::share);
    hold(ctrl | alt);
    EXPECT_EQ(model().mode(), ActionMode::share);
}

TEST_F(WheelControllerTest, WithTheWheelSwitchedOffADragShowsNothingButClickModeStillOpens)
{
    world.settings.setWheelEnabled(false);
    drag({ photo }, false);
    hold(shift);
    EXPECT_EQ(phase(), Phase::hidden);
    sensor->release();
    // The setting governs drags only. openAt() is an explicit request and opens whatever the
    // setting says.
    wheel->openAt({ photo }, ActionMode::tools, QPoint(300, 250));
    EXPECT_EQ(phase(), Phase::open);
    EXPECT_EQ(model().mode(), ActionMode::tools);
}

TEST_F(WheelControllerTest, OneWebLinkOpensTheDownloadWheelWhicheverKeysAreBound)
{
    const QUrl link(u"https://www.example.com/watch?v=1"_qs);
    // Control is bound to share, so the download mode below can only come from the link itself.
    drag({ link });
    hold(ctrl);
    ASSERT_EQ(phase(), Phase::open);
    EXPECT_EQ(model().mode(), ActionMode::download);
    EXPECT_EQ(model().summary(), u"Link"_qs);
    EXPECT_EQ(model().sizeText(), u"example.com"_qs);
    // Shift with Control is unbound, and Shift alone is bound to convert. Neither takes a link's
    // wheel out of download.
    hold(ctrl | shift);
    hold(shift);
    EXPECT_EQ(model().mode(), ActionMode::download);
}

TEST_F(WheelControllerTest, AWheelShownBeforeClassificationReadsLoadingAndFillsInWithoutANewBloom)
{
    // A classification that cannot finish until the test lets it.
    QSemaphore gate;
    // Runs on every way out, also after a failed assertion, so a classification still waiting in
    // accepts() is not left blocked. It is declared after the semaphore and therefore runs while
    // that still exists.
    const auto open = qScopeGuard([&gate] { gate.release(); });
    class Gate final : public FakeAction {
    public:
        Gate(QSemaphore &gate)
            : FakeAction(u"convert.test.gate"_qs, ActionMode::convert, 10)
            , m_gate(gate)
        {
        }
        bool accepts(const actions::ActionInput &) const override
        {
            // Blocks the calling thread until a permit is there and uses that permit up. A call on
            // the test's own thread before the release would hang.
            m_gate.acquire();
            return true;
        }

    private:
        QSemaphore &m_gate;
    };
    world.registry.registerAction(std::make_shared<Gate>(gate));

    // Waiting for the classification here would only time out, as the gate is still shut.
    drag({ photo }, false);
    hold(shift);
    ASSERT_EQ(phase(), Phase::open);
    EXPECT_TRUE(model().petals().isEmpty());
    EXPECT_EQ(model().emptyMessage(), std::optional<QString>(u"Reading files…"_qs));
    // The wheel blooms while it is still empty, so the later check can show that arriving petals
    // leave the bloom as it is.
    bloom();
    // Each call of accepts() takes one permit, so this lets two calls through.
    gate.release(2);
    ASSERT_TRUE(waitUntil([&] { return !model().petals().isEmpty(); }));
    EXPECT_TRUE(model().bloomed());
    EXPECT_EQ(model().emptyMessage(), std::nullopt);
    EXPECT_TRUE(petalIDs().contains(u"convert.test.gate"_qs));
}

TEST_F(WheelControllerTest, TheCentreNamesWhatIsDragged)
{
    // 500 bytes on top of the photo's 1500 make the 2.0 KB expected below.
    const QUrl second = QUrl::fromLocalFile(world.dir.write(u"other.png"_qs, QByteArray(500, 'y')));
    drag({ photo, second });
    hold(shift);
    EXPECT_EQ(model().summary(), u"2 files"_qs);
    EXPECT_EQ(model().sizeText(), u"2.0 KB"_qs);
}

// Follows one release that is overtaken and one that runs its course. The first is 200 ms old when
// a drag begins, and 100 ms later its 250 ms have passed with the wheel still open, so the new
// drag cancelled the closing. The second release gets its full 250 ms and folds the wheel, and the
// panel goes 160 ms after that.
TEST_F(WheelControllerTest, ReleasingOutsideClosesAQuarterSecondLaterUnlessANewDragBegins)
{
    drag({ photo });
    hold(shift);
    bloom();
    sensor->release();
    ASSERT_TRUE(waitUntil([&] { return !wheel->monitor().isDragging(); }));
    world.clock.advance(200ms);
    EXPECT_EQ(phase(), Phase::open);
    // A new drag within the quarter second keeps the wheel.
    drag({ photo });
    world.clock.advance(100ms);
    EXPECT_EQ(phase(), Phase::open);
    sensor->release();
    ASSERT_TRUE(waitUntil([&] { return !wheel->monitor().isDragging(); }));
    world.clock.advance(250ms);
    // The petals fold, then the panel goes.
    EXPECT_FALSE(model().bloomed());
    EXPECT_TRUE(wheel->panel().isVisible());
    world.clock.advance(160ms);
    EXPECT_EQ(phase(), Phase::hidden);
    EXPECT_FALSE(wheel->panel().isVisible());
}

TEST_F(WheelControllerTest, ADropOnAPetalRunsItShowsTheCheckMarkAndCloses)
{
    drag({ photo });
    hold(shift | alt);
    bloom();
    const auto data = dropData({ photo });
    // The call returns with the run under way and its result arrives later through the event loop,
    // so the running phase can be checked before waiting.
    ASSERT_TRUE(wheel->handleDrop(u"tools.test.write"_qs, *data, QPoint(410, 280)));
    EXPECT_EQ(phase(), Phase::running);
    EXPECT_EQ(model().runningID(), std::optional<QString>(u"tools.test.write"_qs));
    ASSERT_EQ(world.sounds.plays.size(), 1);
    EXPECT_EQ(world.sounds.plays.first().name, u"Pop"_qs);
    EXPECT_EQ(world.sounds.plays.first().volume, 0.25f);
    ASSERT_TRUE(waitUntil([&] { return phase() == Phase::finished; }));
    EXPECT_TRUE(model().phase().success);
    // The writer last reported 0.5. A successful finish fills the ring by itself.
    EXPECT_EQ(model().progress(), 1.0);
    EXPECT_EQ(world.recents.entries().size(), 1);
    // The check mark stays for 350 ms and the fold takes 160 ms, so a finished wheel needs 510 ms
    // to disappear.
    world.clock.advance(350ms);
    EXPECT_FALSE(model().bloomed());
    world.clock.advance(160ms);
    EXPECT_EQ(phase(), Phase::hidden);
}

TEST_F(WheelControllerTest, AFailedRunFoldsAtOnceAndAHandedOverRunVanishes)
{
    drag({ photo });
    hold(shift | alt);
    bloom();
    const auto data = dropData({ photo });
    ASSERT_TRUE(wheel->handleDrop(u"tools.test.fail"_qs, *data, QPoint()));
    // The clock is not moved here: a failure starts the fold as soon as its result arrives,
    // without the pause a success gets.
    ASSERT_TRUE(waitUntil([&] { return !model().bloomed(); }));
    world.clock.advance(160ms);
    EXPECT_EQ(phase(), Phase::hidden);

    // Options first: the wheel goes at once, without the fold.
    hold({});
    sensor->release();
    drag({ photo });
    hold(shift | alt);
    bloom();
    ASSERT_TRUE(wheel->handleDrop(u"tools.test.ask"_qs, *data, QPoint()));
    EXPECT_EQ(phase(), Phase::hidden);
    EXPECT_FALSE(wheel->panel().isVisible());
    EXPECT_EQ(world.options.requests.size(), 1);
}

TEST_F(WheelControllerTest, ADropIsRefusedForAnUnknownPetalAndNeverLeavesTheWheelRunningWithoutFiles)
{
    drag({ photo });
    hold(shift);
    bloom();
    const auto data = dropData({ photo });
    EXPECT_FALSE(wheel->handleDrop(u"convert.nothing"_qs, *data, QPoint()));
    EXPECT_EQ(phase(), Phase::open);

    // A drag of promised files whose drop offers neither files, nor a link,
    // nor a promise that arrives.
    hold({});
    sensor->release();
    // Enough for the first wheel to go completely: 250 ms until it closes and 160 ms for the fold
    // make 410 ms.
    world.clock.advance(500ms);
    dragOffering({ { u"XdndDirectSave0"_qs, QByteArray() } });
    hold(shift);
    bloom();
    ASSERT_EQ(phase(), Phase::open);
    QMimeData empty;
    empty.setData(u"XdndDirectSave0"_qs, {});
    // True means that the petal took the drop, not that a run began. With nothing to run on, the
    // wheel folds.
    EXPECT_TRUE(wheel->handleDrop(u"convert.test.a"_qs, empty, QPoint()));
    EXPECT_FALSE(model().bloomed()) << "the wheel folds";
    world.clock.advance(160ms);
    EXPECT_EQ(phase(), Phase::hidden);
}

// A source that has let its data go by the time of the drop hands over an
// empty list: the petal runs on the files the drag showed.
TEST_F(WheelControllerTest, ADropThatArrivesEmptyRunsOnTheFilesTheDragShowed)
{
    drag({ photo });
    hold(shift | alt);
    bloom();
    QMimeData empty;
    // The format is offered but holds no bytes, so the drop itself names no file.
    empty.setData(u"text/uri-list"_qs, {});
    ASSERT_TRUE(wheel->handleDrop(u"tools.test.write"_qs, empty, QPoint()));
    ASSERT_TRUE(waitUntil([&] { return phase() == Phase::finished; }));
    EXPECT_TRUE(model().phase().success);
    // The writer names its output after the first file it was given.
    EXPECT_EQ(world.recents.entries().size(), 1);
}

TEST_F(WheelControllerTest, APromiseDragOffersTheModesPetalsAndSaysTheFilesComeWithTheDrop)
{
    dragOffering({ { u"XdndDirectSave0"_qs, QByteArray() } });
    hold(shift);
    ASSERT_EQ(phase(), Phase::open);
    EXPECT_EQ(model().summary(), u"Promised files"_qs);
    ASSERT_TRUE(waitUntil([&] { return !model().petals().isEmpty(); }));
    EXPECT_EQ(model().emptyMessage(), std::optional<QString>(u"Drop to receive the files first"_qs));
    // Nothing is known of promised files before the drop, so there is no size to show.
    EXPECT_EQ(model().sizeText(), QString());
}

TEST_F(WheelControllerTest, ClickModeOpensAtAPointSwitchesOnKeysAndClosesOnAClickElsewhere)
{
    // Presses carry the time of their event. The one queued below bears 1000, no later than the
    // last event known when the wheel opens, and is ignored. Those at 1001 and 1002 are newer and
    // count.
    sensor->setLastEventTime(1000);
    // A press the test made before opening is not a click elsewhere.
    QMetaObject::invokeMethod(sensor, [this] { sensor->pressButtonElsewhere(Qt::LeftButton, 1000); }, Qt::QueuedConnection);
    // Away from the point given to openAt(), so the centre checked below shows that click mode
    // uses that point and not the pointer.
    pointer = QPoint(50, 50);
    wheel->openAt({ photo }, ActionMode::tools, QPoint(300, 250));
    ASSERT_EQ(phase(), Phase::open);
    EXPECT_EQ(model().mode(), ActionMode::tools);
    EXPECT_TRUE(wheel->isClickMode());
    EXPECT_TRUE(wheel->panel().dropView().clickMode());
    EXPECT_EQ(wheel->panel().geometry().center() + QPoint(1, 1), QPoint(300, 250));
    // Delivers the press queued before the opening. Without this the check after it would prove
    // nothing.
    QCoreApplication::processEvents();
    EXPECT_EQ(phase(), Phase::open);

    // A bound combination switches; the same one again does nothing.
    hold(shift);
    EXPECT_EQ(model().mode(), ActionMode::convert);
    hold({});
    EXPECT_EQ(model().mode(), ActionMode::convert);
    hold(ctrl);
    EXPECT_EQ(model().mode(), ActionMode::share);

    // A press over the wheel's own window is the drop view's.
    pointer = QPoint(300, 250);
    // The press carries no position. The controller looks the pointer up to tell its own window
    // from elsewhere, which is why the pointer is moved first.
    sensor->pressButtonElsewhere(Qt::RightButton, 1001);
    EXPECT_EQ(phase(), Phase::open);
    pointer = QPoint(20, 20);
    sensor->pressButtonElsewhere(Qt::RightButton, 1002);
    // Click mode ends with the click itself, before the fold is over.
    EXPECT_FALSE(wheel->isClickMode());
    world.clock.advance(160ms);
    EXPECT_EQ(phase(), Phase::hidden);
}

// Escape folds every open wheel, whatever opened it. It is followed only
// while a wheel shows; a wheel opened without a drag (the clipboard, the
// orb, a screenshot) takes it from the window that has the keyboard, as a
// menu does, while a drag's wheel leaves it to the drag source too. A run
// that a petal started goes on.
TEST_F(WheelControllerTest, EscapeFoldsEveryOpenWheelButNotARun)
{
    using Watch = x11::DragSensor::EscapeWatch;
    EXPECT_EQ(sensor->escapeWatch(), Watch::off);
    sensor->pressEscape();
    EXPECT_EQ(phase(), Phase::hidden);

    // The two ways to open a wheel, each with the watch on Escape it calls for. Both go through
    // the same steps below.
    const struct {
        const char *name;
        std::function<void()> open;
        Watch watch;
    } openings[] = {
        { "without a drag", [&] { wheel->openAt({ photo }, ActionMode::tools, QPoint(300, 250)); }, Watch::taken },
        { "during a drag",
          [&] {
              drag({ photo });
              hold(shift);
          },
          Watch::seen },
    };
    for (const auto &opening : openings) {
        SCOPED_TRACE(opening.name);
        opening.open();
        bloom();
        ASSERT_EQ(phase(), Phase::open);
        EXPECT_EQ(sensor->escapeWatch(), opening.watch);
        sensor->pressEscape();
        EXPECT_FALSE(model().bloomed()) << "the petals fold";
        world.clock.advance(160ms);
        EXPECT_EQ(phase(), Phase::hidden);
        EXPECT_FALSE(wheel->panel().isVisible());
        EXPECT_FALSE(wheel->isClickMode());
        EXPECT_EQ(sensor->escapeWatch(), Watch::off) << "no key is looked at once the wheel is gone";
        // Ends the drag and lets go of the keys, so that the next opening does not inherit them.
        // After the case without a drag this changes nothing.
        sensor->release();
        hold({});
    }

    wheel->openAt({ photo }, ActionMode::tools, QPoint(300, 250));
    bloom();
    wheel->activatePetal(u"tools.test.write"_qs);
    ASSERT_EQ(phase(), Phase::running);
    // Starting the run turns the watch from taken to seen, although this wheel was opened without
    // a drag.
    EXPECT_EQ(sensor->escapeWatch(), Watch::seen) << "the key is the focused window's again";
    sensor->pressEscape();
    EXPECT_EQ(phase(), Phase::running);
    ASSERT_TRUE(waitUntil([&] { return phase() == Phase::finished; }));
    EXPECT_TRUE(QFile::exists(world.dir.filePath(u"photo-done.txt"_qs)));
}

TEST_F(WheelControllerTest, OpeningAgainReplacesTheWheelAtOnceAndAClickRunsAPetal)
{
    wheel->openAt({ photo }, ActionMode::tools, QPoint(300, 250));
    bloom();
    wheel->openAt({ photo }, ActionMode::convert, QPoint(350, 260));
    EXPECT_EQ(phase(), Phase::open);
    EXPECT_EQ(model().mode(), ActionMode::convert);
    // Longer than the 160 ms of a fold, so a fold begun by the second opening would have hidden
    // the wheel by now.
    world.clock.advance(200ms);
    EXPECT_EQ(phase(), Phase::open) << "replaced without a fold";
    EXPECT_TRUE(wheel->panel().isVisible());
    // A single web link overrides the mode asked for, here as in a drag.
    wheel->openAt({ QUrl(u"https://example.com/v"_qs) }, ActionMode::tools, QPoint(300, 250));
    EXPECT_EQ(model().mode(), ActionMode::download);

    wheel->openAt({ photo }, ActionMode::tools, QPoint(300, 250));
    bloom();
    wheel->activatePetal(u"tools.test.write"_qs);
    EXPECT_EQ(phase(), Phase::running);
    EXPECT_FALSE(wheel->isClickMode());
    ASSERT_TRUE(waitUntil([&] { return phase() == Phase::finished; }));
    EXPECT_TRUE(QFile::exists(world.dir.filePath(u"photo-done.txt"_qs)));
    // No URLs: nothing opens.
    world.clock.advance(510ms);
    wheel->openAt({}, ActionMode::tools, QPoint(300, 250));
    EXPECT_EQ(phase(), Phase::hidden);
}

TEST_F(WheelControllerTest, ThePanelIsBuiltAndPreparedBeforeTheFirstDrag)
{
    // Set up before the clock moves, so that the signal at 800 ms is caught. The steps of 799 ms
    // and 1 ms pin the delay down exactly.
    QSignalSpy ready(wheel.get(), &WheelController::panelReady);
    EXPECT_FALSE(wheel->hasPanel());
    world.clock.advance(799ms);
    EXPECT_FALSE(wheel->hasPanel());
    world.clock.advance(1ms);
    EXPECT_TRUE(wheel->hasPanel());
    EXPECT_EQ(ready.count(), 1);
    EXPECT_FALSE(wheel->panel().isVisible());
}

TEST_F(WheelControllerTest, ResultsThatArriveWhenTheWheelIsNoLongerRunningAreIgnored)
{
    drag({ photo });
    hold(shift);
    // finishRun() is called directly with no run started. An answer counts only in the running
    // phase, so neither one may fold or hide the open wheel.
    wheel->finishRun(WheelAnswer::handedOver);
    EXPECT_EQ(phase(), Phase::open);
    wheel->finishRun(WheelAnswer::failed);
    EXPECT_EQ(phase(), Phase::open);
}

} // namespace
