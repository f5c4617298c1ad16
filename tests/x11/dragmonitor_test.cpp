/*
 * Drives a DragMonitor through a fake sensor and checks which drags, modifier changes and endings
 * it reports. A press starts the polling, a changed drag selection makes the monitor read the
 * offer, and a usable offer becomes a report; the release ends both the drag and the polling. The
 * fixture's recorder turns the reports into one ordered list of strings, so a test can compare
 * content and order together. Beginnings arrive through the event loop and must be waited for,
 * while the effects of a release are checked directly after the call.
 */
#include "wheel/linkreading.h"
#include "x11/dragmonitor.h"
#include "x11/fakedragsensor.h"

#include "support/testsupport.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace ostrel::x11;
using ostrel::test::waitUntil;

namespace {

// Runs whatever is queued (a fake read answers on the next turn).
void settle()
{
    // Several turns, because handling one queued event may queue another.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// Records every report of the monitor, in order, as text.
class Recorder : public QObject {
public:
    // The recorder is the context object of its connections, so destroying it disconnects them and
    // no report can reach a dead list.
    explicit Recorder(DragMonitor &monitor)
    {
        connect(&monitor, &DragMonitor::dragBegan, this, [this](const DraggedItems &items) {
            QStringList urls;
            for (const QUrl &url : items.urls) {
                urls << url.toString();
            }
            events << (u"began "_qs + (items.isPromise ? u"promise"_qs : urls.join(u' ')));
        });
        connect(&monitor, &DragMonitor::modifiersChanged, this, [this](Qt::KeyboardModifiers mask) {
            // Hexadecimal without leading zeros: Shift alone gives "modifiers 0x2000000".
            events << u"modifiers 0x"_qs + QString::number(mask.toInt(), 16);
        });
        connect(&monitor, &DragMonitor::dragEnded, this, [this] { events << u"ended"_qs; });
    }
    QStringList events;
};

class DragMonitorTest : public ::testing::Test {
protected:
    DragMonitorTest()
    {
        auto fake = std::make_unique<FakeDragSensor>();
        // The plain pointer is taken before the move, as the unique_ptr is empty afterwards. It
        // must not be used once the monitor has been reset.
        sensor = fake.get();
        monitor = std::make_unique<DragMonitor>(std::move(fake), ostrel::wheelui::linkReading());
        // Connected before start(), so that no report can come before the recorder listens.
        recorder = std::make_unique<Recorder>(*monitor);
        monitor->start();
    }

    // Lets the poll run a few times.
    void polls(int count = 3)
    {
        // Progress is counted in pointer queries from this moment, not in time, so the tests don't
        // depend on the polling interval.
        const int before = sensor->pointerQueries();
        waitUntil([&] { return sensor->pointerQueries() >= before + count; }, std::chrono::seconds(5));
    }

    QMap<QString, QByteArray> files() const { return { { u"text/uri-list"_qs, "file:///tmp/a\r\nfile:///tmp/b\r\n" } }; }

    FakeDragSensor *sensor = nullptr;
    std::unique_ptr<DragMonitor> monitor;
    // Declared after the monitor and therefore destroyed before it.
    std::unique_ptr<Recorder> recorder;
};

TEST_F(DragMonitorTest, AClickReportsNothingAndStopsPolling)
{
    EXPECT_TRUE(sensor->started());
    sensor->press();
    EXPECT_TRUE(monitor->isPolling());
    polls();
    sensor->release();
    EXPECT_FALSE(monitor->isPolling());
    // Taken after the release: a poll still running would raise the count during settle().
    const int queries = sensor->pointerQueries();
    settle();
    EXPECT_EQ(sensor->pointerQueries(), queries);
    EXPECT_TRUE(recorder->events.isEmpty());
    EXPECT_EQ(monitor->detectedDrags(), 0);
    EXPECT_EQ(sensor->reads(), 0);
}

TEST_F(DragMonitorTest, KeysHeldBeforeTheDragFollowTheBeginning)
{
    sensor->setModifiers(Qt::ShiftModifier);
    sensor->press();
    polls();
    // The keys alone, before any drag, are not reported.
    EXPECT_TRUE(recorder->events.isEmpty());
    sensor->beginDrag(files());
    ASSERT_TRUE(waitUntil([&] { return recorder->events.size() >= 2; }));
    // The beginning comes first even though Shift was down before it; the held keys follow as a
    // report of their own.
    EXPECT_EQ(recorder->events, (QStringList { u"began file:///tmp/a file:///tmp/b"_qs, u"modifiers 0x2000000"_qs }));

    sensor->setModifiers(Qt::ShiftModifier | Qt::AltModifier);
    ASSERT_TRUE(waitUntil([&] { return recorder->events.size() >= 3; }));
    sensor->setModifiers(Qt::NoModifier);
    ASSERT_TRUE(waitUntil([&] { return recorder->events.size() >= 4; }));
    sensor->release();
    // The first two reports were checked above. Shift and Alt together are 0x2000000 + 0x8000000 =
    // 0xa000000, and letting go of both is reported as 0x0.
    EXPECT_EQ(recorder->events.mid(2), (QStringList { u"modifiers 0xa000000"_qs, u"modifiers 0x0"_qs, u"ended"_qs }));
    EXPECT_EQ(monitor->detectedDrags(), 1);
    EXPECT_FALSE(monitor->isDragging());
}

TEST_F(DragMonitorTest, AModifierKeyDuringADragIsSeenAtOnceNotAtTheNextPoll)
{
    sensor->press();
    sensor->beginDrag(files());
    ASSERT_TRUE(waitUntil([&] { return !recorder->events.isEmpty(); }));
    // No event loop turn between the key and the check: no poll can have run.
    sensor->pressKeys(Qt::ShiftModifier);
    EXPECT_EQ(recorder->events.last(), u"modifiers 0x2000000"_qs);
    sensor->pressKeys(Qt::NoModifier);
    EXPECT_EQ(recorder->events.last(), u"modifiers 0x0"_qs);
    sensor->release();
    // Outside a drag a key is not looked at.
    sensor->pressKeys(Qt::ShiftModifier);
    EXPECT_EQ(recorder->events.last(), u"ended"_qs);
}

// The wheel opens around the pointer where it is when the key goes down,
// not where the last poll found it.
TEST_F(DragMonitorTest, AModifierKeyReadsWhereThePointerIsNow)
{
    sensor->setPosition(QPoint(10, 10));
    sensor->press();
    sensor->beginDrag(files());
    ASSERT_TRUE(waitUntil([&] { return !recorder->events.isEmpty(); }));
    EXPECT_EQ(monitor->pointerPosition(), QPoint(10, 10));

    sensor->setPosition(QPoint(640, 400));
    sensor->pressKeys(Qt::ShiftModifier);
    EXPECT_EQ(recorder->events.last(), u"modifiers 0x2000000"_qs);
    EXPECT_EQ(monitor->pointerPosition(), QPoint(640, 400));
    sensor->release();
}

TEST_F(DragMonitorTest, OtherModifierBitsNeverReachTheReports)
{
    // Neither bit may cause a report, not even one with an empty mask: the list below holds only
    // the beginning and the end.
    sensor->setModifiers(Qt::KeypadModifier | Qt::GroupSwitchModifier);
    sensor->press();
    sensor->beginDrag(files());
    ASSERT_TRUE(waitUntil([&] { return !recorder->events.isEmpty(); }));
    polls();
    sensor->release();
    EXPECT_EQ(recorder->events, (QStringList { u"began file:///tmp/a file:///tmp/b"_qs, u"ended"_qs }));
}

TEST_F(DragMonitorTest, AnUnusableChangeIsNotRetriedButALaterOneIs)
{
    sensor->press();
    sensor->beginDrag({ { u"image/png"_qs, "png" } });
    // Waiting for the answer as well as the read makes sure the offer has been turned down before
    // the polls are counted.
    ASSERT_TRUE(waitUntil([&] { return sensor->reads() == 1 && !sensor->hasPendingRead(); }));
    polls(5);
    EXPECT_EQ(sensor->reads(), 1);
    EXPECT_TRUE(recorder->events.isEmpty());

    sensor->beginDrag({ { u"text/plain"_qs, "see https://example.com/x" } });
    ASSERT_TRUE(waitUntil([&] { return !recorder->events.isEmpty(); }));
    EXPECT_EQ(recorder->events, (QStringList { u"began https://example.com/x"_qs }));
    // One read for each change of the selection: the image, then the text.
    EXPECT_EQ(sensor->reads(), 2);
    sensor->release();
    EXPECT_EQ(monitor->detectedDrags(), 1);
}

TEST_F(DragMonitorTest, APromiseDrag)
{
    sensor->press();
    // The payload is empty; the offered type is enough for a promise.
    sensor->beginDrag({ { u"XdndDirectSave0"_qs, {} } });
    ASSERT_TRUE(waitUntil([&] { return !recorder->events.isEmpty(); }));
    EXPECT_EQ(recorder->events.first(), u"began promise"_qs);
}

TEST_F(DragMonitorTest, TheReferenceIsTakenAtThePress)
{
    // A drag selection taken before the press belongs to an older drag.
    sensor->beginDrag(files(), false);
    sensor->press();
    polls(4);
    // The older selection was already there at the press, so the polls see no change and read
    // nothing.
    EXPECT_EQ(sensor->reads(), 0);
    // A notification while polling moves nothing either.
    sensor->beginDrag(files(), true);
    ASSERT_TRUE(waitUntil([&] { return !recorder->events.isEmpty(); }));
    // The same files are offered again, yet they are read: taking the selection anew counts as the
    // change, not different content.
    EXPECT_EQ(sensor->reads(), 1);
}

TEST_F(DragMonitorTest, ADragSeenWithoutAPressIsExamined)
{
    // The press came before the monitor could see it: the notification of
    // the drag starts the polling, and the drag is examined.
    QObject::disconnect(sensor, &DragSensor::leftButtonPressed, monitor.get(), nullptr);
    // With the press signal cut, the monitor doesn't learn of the button and stays idle.
    sensor->press();
    EXPECT_FALSE(monitor->isPolling());
    sensor->beginDrag(files());
    ASSERT_TRUE(waitUntil([&] { return !recorder->events.isEmpty(); }));
    EXPECT_TRUE(monitor->isDragging());
}

TEST_F(DragMonitorTest, AReleaseWhileTheOfferIsReadEndsSilently)
{
    // Holding the answer back keeps the read pending, so the release falls between request and
    // reply.
    sensor->setHoldReads(true);
    sensor->press();
    sensor->beginDrag(files());
    ASSERT_TRUE(waitUntil([&] { return sensor->hasPendingRead(); }));
    sensor->release();
    EXPECT_FALSE(monitor->isPolling());
    // The release drops the pending read, so no late answer can begin a drag after the button is
    // up.
    EXPECT_FALSE(sensor->hasPendingRead());
    settle();
    EXPECT_TRUE(recorder->events.isEmpty());
    EXPECT_EQ(monitor->detectedDrags(), 0);
}

TEST_F(DragMonitorTest, CountsEveryRecognisedDrag)
{
    for (int i = 1; i <= 3; ++i) {
        sensor->press();
        sensor->beginDrag(files());
        // The recorder's list is no longer empty after the first round, so the wait asks the
        // monitor itself.
        ASSERT_TRUE(waitUntil([&] { return monitor->isDragging(); }));
        sensor->release();
        EXPECT_EQ(monitor->detectedDrags(), i);
    }
    // Clicks do not count.
    sensor->press();
    polls();
    sensor->release();
    EXPECT_EQ(monitor->detectedDrags(), 3);
    // The click added no ending: one is reported only for a drag that began.
    EXPECT_EQ(recorder->events.count(u"ended"_qs), 3);
}

TEST_F(DragMonitorTest, DestroyingTheMonitorMidReadIsSafe)
{
    sensor->setHoldReads(true);
    sensor->press();
    sensor->beginDrag(files());
    ASSERT_TRUE(waitUntil([&] { return sensor->hasPendingRead(); }));
    // The recorder goes first, then the monitor with its read outstanding. Nothing is compared
    // afterwards; the turns in settle() give a late answer the chance to reach the destroyed
    // monitor, which would show as a crash.
    recorder.reset();
    monitor.reset();
    settle();
}

} // namespace
