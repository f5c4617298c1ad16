// One instance per user: the lock, the hand-over of a second start's links,
// and the end of the process on a signal.

#include "launch/programentry.h"
#include "launch/singleinstance.h"
#include "launch/terminationsignals.h"
#include "support/testsupport.h"

#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

using namespace ostrel;
using namespace ostrel::test;
using namespace std::chrono_literals;
using launch::ProgramEntry;
using launch::SingleInstance;

namespace {

// Two objects built on one directory play the two starts, so no second process is needed. The spy
// gathers what reaches the holder, and its count keeps growing through the test: the links are
// entry 0, the empty message entry 1.
TEST(SingleInstance, TheFirstStartHoldsTheLockAndASecondHandsItsLinksOver)
{
    TempDir dir;
    SingleInstance first(dir.path());
    ASSERT_TRUE(first.claim());
    EXPECT_TRUE(first.isPrimary());
    QSignalSpy received(&first, &SingleInstance::messageReceived);

    SingleInstance second(dir.path());
    EXPECT_FALSE(second.claim());
    EXPECT_FALSE(second.isPrimary());

    // One link is percent-encoded, the other has no slashes and ends in Arabic letters. Comparing
    // whole lists shows that order and spelling survive the hand-over unchanged.
    const QStringList links { u"ostreltools://download?url=https%3A%2F%2Fexample.com%2Fv&q=mp3"_qs,
                              u"ostreltools:download?url=https://example.com/ملف"_qs };
    ASSERT_TRUE(second.forward(links, 5s));
    // This has to be an ASSERT, since at(0) below would be out of range on an empty spy.
    ASSERT_TRUE(waitUntil([&] { return received.count() == 1; }));
    EXPECT_EQ(received.at(0).at(0).toStringList(), links);

    // Opened again without links: an empty message.
    ASSERT_TRUE(second.forward({}, 5s));
    ASSERT_TRUE(waitUntil([&] { return received.count() == 2; }));
    EXPECT_EQ(received.at(1).at(0).toStringList(), QStringList());
}

// Each row makes the round trip: activationArgument() turns a startup id or clock into a line,
// forward() carries it behind a link, and activationTime() reads it back at the holder.
TEST(SingleInstance, ASecondStartHandsOverTheTimeOfTheActionThatMadeIt)
{
    const auto noClock = []() -> quint32 { return 0; };
    const auto clock = []() -> quint32 { return 4242; };
    // A time of 0 stands for none: the line must then be empty, and activationTime() must give 0
    // for a message without it.
    struct Case {
        QByteArray startupId;
        std::function<quint32()> serverTime;
        quint32 time;
    };
    // With two markers the last one counts, so _TIME1_TIME99 gives 99. An id with no digits after
    // the marker, or with a line break in it, falls back to the clock's 4242.
    const Case cases[] {
        { "kwin-launch-12-host-ostreltools_TIME987654", noClock, 987654 },
        { "launcher_TIME1_TIME99", noClock, 99 },
        // Without a time in the startup id, the X server's clock now.
        { "", clock, 4242 },
        { "no-time-here", clock, 4242 },
        { "bad_TIMEx", clock, 4242 },
        { "split\n_TIME5", clock, 4242 },
        // Neither: nothing is added.
        { "", noClock, 0 },
    };
    TempDir dir;
    SingleInstance first(dir.path());
    ASSERT_TRUE(first.claim());
    QSignalSpy received(&first, &SingleInstance::messageReceived);
    SingleInstance second(dir.path());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.startupId.toStdString());
        const QString line = SingleInstance::activationArgument(c.startupId, c.serverTime);
        EXPECT_EQ(line.isEmpty(), c.time == 0);
        QStringList message { u"ostreltools://download?url=https%3A%2F%2Fexample.com%2Fv"_qs };
        if (!line.isEmpty()) {
            message.append(line);
        }
        // The spy is not cleared between rows, so each row waits for one more than it found: the
        // third starts at 2 and waits for 3.
        const qsizetype before = received.count();
        ASSERT_TRUE(second.forward(message, 5s));
        ASSERT_TRUE(waitUntil([&] { return received.count() == before + 1; }));
        const QStringList handedOver = received.last().at(0).toStringList();
        EXPECT_EQ(SingleInstance::activationTime(handedOver), c.time);
        // The line is never taken for a link.
        EXPECT_EQ(ProgramEntry::urlArguments(handedOver).size(), 1);
    }
}

TEST(SingleInstance, ALockLeftByAnEndedProcessIsTakenAndItsSocketReplaced)
{
    TempDir dir;
    {
        // The inner scope destroys this holder before the next one claims the same directory.
        SingleInstance ended(dir.path());
        ASSERT_TRUE(ended.claim());
    }
    // A socket file left behind, as by a crash.
    dir.write(u"ostreltools.socket"_qs, "stale");
    SingleInstance next(dir.path());
    ASSERT_TRUE(next.claim());
    QSignalSpy received(&next, &SingleInstance::messageReceived);
    SingleInstance later(dir.path());
    // The refused claim shows that the lock is held again; the message that follows shows that the
    // new holder can be reached despite the leftover file.
    ASSERT_FALSE(later.claim());
    ASSERT_TRUE(later.forward({ u"ostreltools://x"_qs }, 5s));
    EXPECT_TRUE(waitUntil([&] { return received.count() == 1; }));
}

TEST(SingleInstance, WithNobodyListeningTheHandOverFails)
{
    TempDir dir;
    // claim() is not called here, so this object has opened nothing to listen on.
    SingleInstance lone(dir.path());
    EXPECT_FALSE(lone.forward({ u"ostreltools://x"_qs }, 200ms));
}

TEST(SingleInstance, AnOversizedMessageIsDroppedUnread)
{
    TempDir dir;
    SingleInstance first(dir.path());
    ASSERT_TRUE(first.claim());
    QSignalSpy received(&first, &SingleInstance::messageReceived);
    // A bare socket puts the bytes on the wire without going through forward().
    QLocalSocket socket;
    socket.connectToServer(first.socketPath());
    ASSERT_TRUE(socket.waitForConnected(5000));
    // Ten bytes over the limit. Closing lets pending data go out first, so the disconnect below
    // does not cut the message short.
    socket.write(QByteArray(SingleInstance::maxMessageBytes + 10, 'a'));
    socket.flush();
    socket.disconnectFromServer();
    // A proper message after it still arrives, alone.
    SingleInstance second(dir.path());
    ASSERT_TRUE(second.forward({ u"ostreltools://after"_qs }, 5s));
    // Waiting for at least one, not exactly one, lets a wrongly delivered extra message reach the
    // exact count below instead of ending in a timeout.
    ASSERT_TRUE(waitUntil([&] { return received.count() >= 1; }));
    QCoreApplication::processEvents();
    ASSERT_EQ(received.count(), 1);
    EXPECT_EQ(received.at(0).at(0).toStringList(), QStringList { u"ostreltools://after"_qs });
}

TEST(ProgramEntry, OnlyLinksAmongTheArgumentsAreHandedOn)
{
    // Three of the six arguments survive, in their order: a plain https address counts as a link,
    // while an option, a bare file name and an empty string do not.
    const QList<QUrl> urls = ProgramEntry::urlArguments(
        { u"ostreltools://download?url=https://example.com/a"_qs, u"--verbose"_qs, u"notes.txt"_qs, u""_qs,
          u"https://example.com/b"_qs, u"ostreltools:download?url=x"_qs });
    EXPECT_EQ(urls,
              (QList<QUrl> { QUrl(u"ostreltools://download?url=https://example.com/a"_qs),
                             QUrl(u"https://example.com/b"_qs), QUrl(u"ostreltools:download?url=x"_qs) }));
}

TEST(TerminationSignals, TermAndIntEndTheApplicationThroughTheEventLoop)
{
    launch::TerminationSignals signals;
    // This must hold before anything is raised, because the default action of both signals would
    // end the test process.
    ASSERT_TRUE(signals.isInstalled());
    QSignalSpy requested(&signals, &launch::TerminationSignals::terminationRequested);
    ::raise(SIGTERM);
    ::raise(SIGINT);
    ASSERT_TRUE(waitUntil([&] { return requested.count() == 2; }));
    // The signals must arrive in the order they were raised, each with its own number as the
    // argument.
    EXPECT_EQ(requested.at(0).at(0).toInt(), SIGTERM);
    EXPECT_EQ(requested.at(1).at(0).toInt(), SIGINT);
}

} // namespace
