// Sleep and wake, and the action after a queue, through logind on a bus of
// its own: the delay inhibitor, the pause saved before a suspend goes on,
// the resume after the wake, and when the computer is (and is not) put to
// sleep or shut down.

#include "centreworld.h"
#include "fakelogind.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>


using namespace ostrel;
using namespace ostrel::test;
using namespace std::chrono_literals;
using desktop::LogindPower;
using downloads::DownloadItem;
using downloads::DownloadQueue;
using downloads::DownloadState;

namespace {

// A media link whose resolution waits until its job is cancelled: its item
// stays connecting for as long as a test needs.
CentreWorld::Resolver waitingResolver()
{
    // The wait holds the calling worker for up to an hour. Both ways out of it lead to the throw,
    // so no ResolvedFile ever comes back and an item using this resolver cannot go on to a
    // transfer.
    return [](const QUrl &, const QString &, const foundation::CancellationToken &cancel)
               -> downloads::DownloadEngine::ResolvedFile {
        cancel.wait(std::chrono::hours(1));
        throw foundation::CancelledError();
    };
}

// The states the store holds, by item id.
QHash<QUuid, QString> storedStates(const QString &path)
{
    // Read from the file on each call, so it shows what has been written and not what the engine
    // holds in memory. Text that is not valid JSON gives an empty hash, and a lookup in that gives
    // an empty string, which fails a comparison with "paused".
    QHash<QUuid, QString> states;
    const QJsonObject store = QJsonDocument::fromJson(readAll(path)).object();
    for (const QJsonValue &item : store.value(u"items").toArray()) {
        states.insert(QUuid(item.toObject().value(u"id").toString()), item.toObject().value(u"state").toString());
    }
    return states;
}

// Each test gets its own server and fake logind. The centre is built by startCentre() and not by
// SetUp(), so a test can set logind's answers first and a loop can build a fresh centre for each
// case.
class SleepAndPower : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp() keeps the test body from running, so no test waits for
        // answers on a bus that is not there.
        ASSERT_TRUE(logind.isServing()) << "no private bus";
        server.serve("/small.bin", LoopbackServer::Reply(QByteArray(4096, 's')));
        LoopbackServer::Reply held(QByteArray(1 << 20, 'h'));
        // The reply stops after 1024 bytes of 1 MiB, so a download of it stays unfinished until a
        // test ends it. The 4096 bytes of the small file arrive whole.
        held.holdAfter = 1024;
        server.serve("/held.bin", held);
    }

    void TearDown() override
    {
        // The callback may refer to locals of a test body that has already returned. It must go
        // before reset(), since destroying the power object can close its inhibitor and would then
        // call it.
        logind.onInhibitorClosed = {};
        reset();
    }

    // A centre over the fake logind, started, with the answers known.
    void startCentre(CentreWorld::Resolver resolver = CentreWorld::unreachable(),
                     std::chrono::milliseconds saveDelay = 20ms)
    {
        // The centre of an earlier call goes first, so that its inhibitor and its timers do not
        // mix with those of the new one.
        reset();
        power = std::make_unique<LogindPower>(logind.clientBus(), u"OstrelTools"_qs, u"Pausing downloads"_qs);
        world = std::make_unique<CentreWorld>(power.get(), std::move(resolver), saveDelay);
        world->centre->start();
        // The answers and the inhibitor come over the bus and need the event loop. The inhibitor
        // is checked on both sides: logind counts one open and the power object knows that it
        // holds it. A failure here returns from this helper only, not from the calling test.
        ASSERT_TRUE(waitUntil([&] {
            return power->ability(LogindPower::Action::suspend) != LogindPower::Ability::unknown
                && power->ability(LogindPower::Action::powerOff) != LogindPower::Ability::unknown
                && logind.openInhibitors() == 1 && power->holdsSleepDelay();
        }));
        // The questions asked at the start are dropped, so that the list holds just what the test
        // itself causes. Tests compare it whole or expect it to be empty.
        logind.calls.clear();
    }

    void reset()
    {
        // The order matters: the world was given a plain pointer to the power object and must be
        // gone before it.
        world.reset();
        power.reset();
    }

    void setAfterDone(const QString &queue, DownloadQueue::AfterDone afterDone)
    {
        // The change goes through the engine, as one made by the user would, so a countdown
        // already under way can notice it.
        world->engine().updateQueue(queue, [afterDone](DownloadQueue &q) { q.afterDone = afterDone; });
    }

    QUuid fetch(const QByteArray &path, const QString &queue = QStringLiteral("main"))
    {
        // Returns at once with the new item's id; the item may still be waiting, and callers wait
        // for the state they need.
        return world->centre->enqueue(server.url(QString::fromLatin1(path)), std::nullopt, queue);
    }

    // Lets a small download in `queue` finish it.
    void finish(const QString &queue = QStringLiteral("main"))
    {
        const QUuid id = fetch("/small.bin", queue);
        ASSERT_TRUE(waitUntil([&] {
            // The mirror follows the engine's reports and can lag behind it, so an item that it
            // does not have yet counts as not finished.
            const auto item = world->centre->mirror().item(id);
            return item && item->state == DownloadState::completed;
        }));
    }

    bool offerShown() const
    {
        // The action title tells the countdown's notice from any other offer, and no offer at all
        // gives a null pointer.
        const auto *offer = world->offer();
        return offer && offer->actionTitle == u"Cancel"_qs;
    }

    // Everything sent to logind so far has been seen by it.
    void roundTrip()
    {
        // Messages on one connection keep their order, so the answer to this ping comes after
        // logind has received what was sent before it. The ping itself adds nothing to the
        // recorded calls, so a test can still expect an empty list afterwards.
        const QDBusPendingCall call = logind.clientBus().asyncCall(QDBusMessage::createMethodCall(
            u"org.freedesktop.login1"_qs, u"/org/freedesktop/login1"_qs, u"org.freedesktop.DBus.Peer"_qs, u"Ping"_qs));
        ASSERT_TRUE(waitUntil([&] { return call.isFinished(); }));
    }

    // Whether a power command was sent within the grace time from now.
    bool commandedWithinGrace()
    {
        // The clock is the fake one, so the 30 seconds pass at once. CanSuspend counts as well as
        // the two commands, because it is the first question of an attempt to sleep: even an
        // attempt that stops there fails the tests that expect none.
        world->app.clock.advance(30s);
        roundTrip();
        return logind.calls.contains(u"CanSuspend"_qs) || logind.calls.contains(u"Suspend true"_qs)
            || logind.calls.contains(u"PowerOff true"_qs);
    }

    bool stepRecorded(const QString &detail) const
    {
        // Only the end of a step is compared, as other text comes before it. The detail has to
        // match to its last character.
        for (const QString &step : world->app.telemetry.steps) {
            if (step.endsWith(u" power:"_qs + detail)) {
                return true;
            }
        }
        return false;
    }

    // Members are destroyed in reverse order: the world before the power object it points to, and
    // that before the fake logind whose bus it uses.
    LoopbackServer server;
    FakeLogind logind;
    std::unique_ptr<LogindPower> power;
    std::unique_ptr<CentreWorld> world;
};

} // namespace

TEST(LogindPower, WithoutABusNothingHappensAndNothingFails)
{
    // No connection was opened under this name, so the object is a disconnected one and calls on
    // it cannot reach a bus.
    LogindPower power(QDBusConnection(u"not-connected"_qs), u"OstrelTools"_qs, u"test"_qs);
    power.start();
    power.holdSleepDelay();
    EXPECT_FALSE(power.holdsSleepDelay());
    std::optional<LogindPower::Outcome> outcome;
    // The outcome is compared right after the call with no event loop in between, so without a bus
    // the callback has to run before perform() returns. Had it not run, the empty optional would
    // not equal the expected value.
    power.perform(LogindPower::Action::suspend, [&](LogindPower::Outcome o) { outcome = o; });
    EXPECT_EQ(outcome, LogindPower::Outcome::unavailable);
    EXPECT_EQ(power.ability(LogindPower::Action::powerOff), LogindPower::Ability::unknown);

    // A centre over it still works; it only offers no power action.
    CentreWorld world(&power);
    world.centre->start();
    EXPECT_FALSE(world.centre->canSleep());
    EXPECT_FALSE(world.centre->canShutDown());
}

TEST_F(SleepAndPower, TheAnswersArePublishedForTheScheduleSheet)
{
    // The answers are set before the start because the centre asks for them then. "challenge"
    // means that logind would ask for authentication first; it still counts as being able to
    // sleep, while "no" does not count.
    logind.canPowerOffAnswer = u"no"_qs;
    logind.canSuspendAnswer = u"challenge"_qs;
    startCentre();
    EXPECT_TRUE(world->centre->canSleep());
    EXPECT_FALSE(world->centre->canShutDown());
    EXPECT_TRUE(power->holdsSleepDelay());
}

TEST_F(SleepAndPower, ASleepPausesAndSavesBeforeItGoesOnAndTheWakeResumes)
{
    // Only the save made for the sleep can be in the store.
    startCentre(waitingResolver(), 1h);
    // With one slot, the item that never resolves keeps the two after it from starting, which
    // gives one connecting and one queued item. The sleep action is set so that the end of the
    // test can show that a pause for sleep does not trigger it.
    world->engine().updateQueue(u"main"_qs, [](DownloadQueue &q) {
        q.maxConcurrent = 1;
        q.afterDone = DownloadQueue::AfterDone::sleep;
    });
    const QUuid connecting = world->centre->enqueue(QUrl(u"https://www.youtube.com/watch?v=dQw4w9WgXcQ"_qs),
                                                    std::nullopt, u"main"_qs);
    const QUuid queued = fetch("/held.bin");
    const QUuid paused = fetch("/held.bin");
    // Paused before the sleep and not by it, so this one must be missing from pausedForSleep() and
    // must not come back after the wake.
    world->engine().pause(paused);
    const auto state = [&](const QUuid &id) { return world->engine().item(id)->state; };
    ASSERT_EQ(state(connecting), DownloadState::connecting);
    ASSERT_EQ(state(queued), DownloadState::queued);

    // When the suspend may go on, the pause is already in the store.
    std::optional<QHash<QUuid, QString>> atRelease;
    // The store is read at the very moment the inhibitor closes, since from then on logind may let
    // the suspend go on. Reading it later would also accept a save that came too late. The
    // optional tells "not released yet" from "released with an empty store".
    logind.onInhibitorClosed = [&] { atRelease = storedStates(world->storePath()); };
    logind.announceSleep(true);
    ASSERT_TRUE(waitUntil([&] { return atRelease.has_value(); }));
    EXPECT_EQ(atRelease->value(connecting), u"paused"_qs);
    EXPECT_EQ(atRelease->value(queued), u"paused"_qs);
    EXPECT_EQ(atRelease->value(paused), u"paused"_qs);
    // The list holds just the items that the sleep itself paused, in the order of the queue.
    EXPECT_EQ(world->centre->pausedForSleep(), (QList<QUuid> { connecting, queued }));
    EXPECT_FALSE(power->holdsSleepDelay());

    // After the wake the inhibitor is taken again, and 4 s later the two
    // come back; the one the user paused stays paused.
    logind.announceSleep(false);
    ASSERT_TRUE(waitUntil([&] { return logind.openInhibitors() == 1; }));
    // The new inhibitor shows that the wake has arrived, so the clock can move. 3999 ms and then 1
    // ms pin the delay to exactly 4 s.
    world->app.clock.advance(3999ms);
    EXPECT_EQ(state(connecting), DownloadState::paused);
    world->app.clock.advance(1ms);
    EXPECT_EQ(state(connecting), DownloadState::connecting);
    EXPECT_EQ(state(queued), DownloadState::queued);
    EXPECT_EQ(state(paused), DownloadState::paused);
    EXPECT_TRUE(world->centre->pausedForSleep().isEmpty());

    // A queue paused by a sleep has not finished: nothing is put to sleep.
    EXPECT_FALSE(offerShown());
    EXPECT_FALSE(commandedWithinGrace());
}

TEST_F(SleepAndPower, AFinishedQueueSleepsOrShutsDownAfterTheGraceTime)
{
    struct Case {
        DownloadQueue::AfterDone afterDone;
        QString title;
        QStringList calls;
    };
    // The calls are listed in order: logind is asked again whether the action is possible, then
    // for the inhibitors of other programs, and only then is the command sent.
    const Case cases[] = {
        { DownloadQueue::AfterDone::sleep,
          u"Queue finished: the computer will sleep in 30 seconds"_qs,
          { u"CanSuspend"_qs, u"ListInhibitors"_qs, u"Suspend true"_qs } },
        { DownloadQueue::AfterDone::shutDown,
          u"Queue finished: the computer will shut down in 30 seconds"_qs,
          { u"CanPowerOff"_qs, u"ListInhibitors"_qs, u"PowerOff true"_qs } },
    };
    for (const Case &c : cases) {
        startCentre();
        setAfterDone(u"main"_qs, c.afterDone);
        finish();
        ASSERT_TRUE(waitUntil([&] { return offerShown(); }));
        EXPECT_EQ(world->offer()->title, c.title);
        EXPECT_EQ(world->offer()->detail, u"main"_qs);
        world->app.clock.advance(29s);
        // Without the round trip an empty list could just mean that a call sent too early had not
        // arrived yet.
        roundTrip();
        EXPECT_TRUE(logind.calls.isEmpty());
        // The notice stays for the whole grace time.
        EXPECT_TRUE(offerShown());
        world->app.clock.advance(1s);
        // The calls follow one another through replies on the bus, so the last one comes some time
        // after the clock has moved.
        ASSERT_TRUE(waitUntil([&] { return logind.calls.size() == 3; }));
        EXPECT_EQ(logind.calls, c.calls);
        EXPECT_TRUE(world->app.toast.model().isHidden());
        reset();
    }
}

TEST_F(SleepAndPower, WhatKeepsTheComputerAwake)
{
    struct Case {
        const char *what;
        std::function<void()> meanwhile;
    };
    // The lambdas reach the world through this when they run. It does not exist yet while the
    // table is built, and each pass of the loop makes a new one.
    const Case cases[] = {
        { "the queue's choice changed", [this] { setAfterDone(u"main"_qs, DownloadQueue::AfterDone::nothing); } },
        { "another choice", [this] { setAfterDone(u"main"_qs, DownloadQueue::AfterDone::shutDown); } },
        { "Cancel pressed", [this] { world->app.toast.model().onOffer()(); } },
        { "new work in the queue", [this] { fetch("/held.bin"); } },
        { "a sleep",
          [this] {
              logind.announceSleep(true);
              // The wait makes sure that the announced sleep has been handled before the clock
              // moves on; the release of the inhibitor shows it.
              EXPECT_TRUE(waitUntil([&] { return !power->holdsSleepDelay(); }));
          } },
    };
    for (const Case &c : cases) {
        startCentre();
        setAfterDone(u"main"_qs, DownloadQueue::AfterDone::sleep);
        finish();
        ASSERT_TRUE(waitUntil([&] { return offerShown(); })) << c.what;
        c.meanwhile();
        // Both commands are looked for, so changing the choice from sleep to shutdown must drop
        // the countdown and not merely switch its action.
        EXPECT_FALSE(commandedWithinGrace()) << c.what;
        reset();
    }

    // A removed queue.
    startCentre();
    const QString night = world->engine().addQueue(u"Night"_qs);
    setAfterDone(night, DownloadQueue::AfterDone::sleep);
    finish(night);
    ASSERT_TRUE(waitUntil([&] { return offerShown(); }));
    world->engine().removeQueue(night);
    EXPECT_FALSE(commandedWithinGrace());
}

TEST_F(SleepAndPower, APauseOrAStopFinishesNoQueue)
{
    for (const bool stop : { false, true }) {
        startCentre();
        setAfterDone(u"main"_qs, DownloadQueue::AfterDone::sleep);
        const QUuid id = fetch("/held.bin");
        ASSERT_TRUE(waitUntil([&] { return server.heldCount() >= 1; }));
        if (stop) {
            world->engine().stopQueue(u"main"_qs);
        } else {
            world->engine().pause(id);
        }
        // Every job ends and every report is handed over.
        world->engine().close();
        // Reports posted to this thread are delivered here. Without this step the missing notice
        // would prove nothing.
        QCoreApplication::processEvents();
        EXPECT_FALSE(offerShown());
        EXPECT_FALSE(commandedWithinGrace());
        reset();
    }
}

TEST_F(SleepAndPower, TwoFinishesMakeOneAction)
{
    startCentre();
    setAfterDone(u"main"_qs, DownloadQueue::AfterDone::shutDown);
    finish();
    ASSERT_TRUE(waitUntil([&] { return offerShown(); }));
    world->app.clock.advance(10s);
    // The second finish comes 10 s into the countdown. The command is due 20 s later, 30 s after
    // the first finish, so the second one does not start the time anew. Its work is over by then
    // and no longer keeps the computer awake.
    finish();
    world->app.clock.advance(20s);
    ASSERT_TRUE(waitUntil([&] { return logind.calls.contains(u"PowerOff true"_qs); }));
    // A countdown started by the second finish would end 40 s after the first one. Another 60 s
    // leave room for it to show up as a second command.
    world->app.clock.advance(60s);
    roundTrip();
    EXPECT_EQ(logind.calls.count(u"PowerOff true"_qs), 1);
}

TEST_F(SleepAndPower, RefusalsLeaveABreadcrumbAndNothingElse)
{
    // `before` sets up logind before the centre asks its first questions, `meanwhile` changes it
    // while the notice is shown. With `offered` false the test does not wait for a notice.
    struct Case {
        const char *what;
        std::function<void(FakeLogind &)> before;
        std::function<void(FakeLogind &)> meanwhile;
        QString step;
        bool offered;
    };
    // An inhibitor can name several things, joined by colons, so "sleep" has to be found inside
    // "sleep:idle". Only the mode "block" stops the action.
    const FakeLogind::Inhibitor player { u"sleep:idle"_qs, u"Player"_qs, u"Playing"_qs, u"block"_qs, 1000, 42 };
    const FakeLogind::Inhibitor delayOnly { u"sleep"_qs, u"Backup"_qs, u"Saving"_qs, u"delay"_qs, 1000, 43 };
    const FakeLogind::Inhibitor shutdownOnly { u"shutdown"_qs, u"Update"_qs, u"Installing"_qs, u"block"_qs, 0, 44 };
    const Case cases[] = {
        { "cannot sleep", [](FakeLogind &l) { l.canSuspendAnswer = u"na"_qs; }, {}, u"sleepunavailable"_qs, false },
        { "no longer allowed", {}, [](FakeLogind &l) { l.canSuspendAnswer = u"no"_qs; }, u"sleepnotallowed"_qs, true },
        { "another program blocks it",
          {},
          [player](FakeLogind &l) { l.otherInhibitors = { player }; },
          u"sleepinhibited"_qs,
          true },
        { "refused", {}, [](FakeLogind &l) { l.refuseCommands = true; }, u"sleepfailed"_qs, true },
    };
    for (const Case &c : cases) {
        // The fake logind outlives each pass, so what the previous case changed is put back first.
        logind.canSuspendAnswer = u"yes"_qs;
        logind.otherInhibitors.clear();
        logind.refuseCommands = false;
        if (c.before) {
            c.before(logind);
        }
        startCentre();
        setAfterDone(u"main"_qs, DownloadQueue::AfterDone::sleep);
        finish();
        if (c.offered) {
            ASSERT_TRUE(waitUntil([&] { return offerShown(); })) << c.what;
        }
        if (c.meanwhile) {
            c.meanwhile(logind);
        }
        world->app.clock.advance(30s);
        EXPECT_TRUE(waitUntil([&] { return stepRecorded(c.step); })) << c.what;
        EXPECT_EQ(offerShown(), false);
        roundTrip();
        // A command that logind refuses is still recorded, so the "refused" case counts one. The
        // other cases stop at an earlier check and send none.
        EXPECT_EQ(logind.calls.count(u"Suspend true"_qs), c.step == u"sleepfailed"_qs ? 1 : 0) << c.what;
        reset();
    }

    // Inhibitors that only delay a sleep, or only block a shutdown, do not stop it.
    logind.canSuspendAnswer = u"yes"_qs;
    // The last case of the table left commands refused, which would hide the success expected
    // here.
    logind.refuseCommands = false;
    logind.otherInhibitors = { delayOnly, shutdownOnly };
    startCentre();
    setAfterDone(u"main"_qs, DownloadQueue::AfterDone::sleep);
    finish();
    ASSERT_TRUE(waitUntil([&] { return offerShown(); }));
    world->app.clock.advance(30s);
    EXPECT_TRUE(waitUntil([&] { return logind.calls.contains(u"Suspend true"_qs); }));
}
