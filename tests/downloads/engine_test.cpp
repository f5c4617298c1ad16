// The engine's operations, queues and scheduler. Transfers go to a loopback
// server; most items here point at answers held by it, so they stay active
// for as long as a test needs.

#include "downloads/downloadengine.h"
#include "localisation/l10n.h"
#include "support/loopbackserver.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>

using namespace ostrel::downloads;
using namespace std::chrono_literals;
using ostrel::test::LoopbackServer;
using ostrel::test::TempDir;
using ostrel::test::waitUntil;

namespace
{

DownloadEngine::Timing fastTiming()
{
    DownloadEngine::Timing timing;
    timing.saveDelay = 20ms;
    timing.requestTimeout = 5s;
    timing.retryUnit = 1ms;
    return timing;
}

// Collects the engine's reports (from any thread).
struct Reports {
    std::mutex mutex;
    QList<DownloadItem> changes;
    int listChanges = 0;
    QList<DownloadQueue> finished;

    DownloadEngine::Handlers handlers()
    {
        return { [this](const DownloadItem &item) {
                    const std::lock_guard lock(mutex);
                    changes.append(item);
                },
            [this] {
                const std::lock_guard lock(mutex);
                ++listChanges;
            },
            [this](const DownloadQueue &queue) {
                const std::lock_guard lock(mutex);
                finished.append(queue);
            } };
    }
    qsizetype finishedCount()
    {
        const std::lock_guard lock(mutex);
        return finished.size();
    }
};

class EngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LoopbackServer::Reply held(QByteArray(2 * 1024 * 1024, 'h'));
        held.holdAfter = 1024;
        server.serve("/held.bin", held);
    }

    QUrl heldURL() const { return server.url(QStringLiteral("/held.bin")); }
    QUrl folder() const { return QUrl::fromLocalFile(dir.path()); }

    // One connection per item: each active item is one held answer.
    static void oneConnection(DownloadEngine &engine)
    {
        DownloadSettings settings = engine.settings();
        settings.connections = 1;
        engine.setSettings(settings);
    }

    QUuid addHeld(DownloadEngine &engine, const QString &queue = QStringLiteral("main"), bool start = true)
    {
        return engine.add(DownloadSource::direct(heldURL()), folder(), std::nullopt, queue, std::nullopt, start);
    }

    static DownloadState stateOf(const DownloadEngine &engine, const QUuid &id)
    {
        return engine.item(id).value_or(DownloadItem {}).state;
    }

    static int activeCount(const DownloadEngine &engine)
    {
        int count = 0;
        for (const DownloadItem &item : engine.snapshot()) {
            count += DownloadStates::isActive(item.state) ? 1 : 0;
        }
        return count;
    }

    TempDir dir;
    LoopbackServer server;
};

} // namespace

TEST_F(EngineTest, AddingNamesFilesPlacesThemAndTakesTheSettingsOfTheMoment)
{
    DownloadEngine engine(std::nullopt, {}, fastTiming());
    DownloadSettings settings = engine.settings();
    settings.connections = 4;
    settings.sortIntoCategoryFolders = true;
    engine.setSettings(settings);
    ostrel::localisation::L10n::setLanguage(ostrel::localisation::L10n::Language::en);

    const QUuid id = engine.add(DownloadSource::direct(QUrl(QStringLiteral("https://h.invalid/a%20b.mp3"))),
        QUrl::fromLocalFile(QStringLiteral("/Users/x/Downloads")),
        std::nullopt,
        QStringLiteral("no-such-queue"),
        QStringLiteral("ABCDEF"),
        false);
    settings.connections = 2;
    engine.setSettings(settings);
    const DownloadItem item = *engine.item(id);
    EXPECT_EQ(item.fileName, QStringLiteral("a b.mp3"));
    EXPECT_EQ(item.category, DownloadCategory::music);
    EXPECT_EQ(item.folder, QStringLiteral("/Users/x/Downloads/Music"));
    EXPECT_EQ(item.queueID, QStringLiteral("main"));
    EXPECT_EQ(item.expectedSHA256, QStringLiteral("abcdef"));
    EXPECT_EQ(item.connections, 4);
    EXPECT_EQ(item.state, DownloadState::paused);
    engine.start();
    EXPECT_EQ(stateOf(engine, id), DownloadState::paused);
}

TEST_F(EngineTest, PumpRespectsEachQueuesLimitAndOrder)
{
    DownloadEngine engine(std::nullopt, {}, fastTiming());
    oneConnection(engine);
    engine.updateQueue(QStringLiteral("main"), [](DownloadQueue &q) { q.maxConcurrent = 3; });
    const QString stopped = engine.addQueue(QStringLiteral("Night"));
    engine.updateQueue(stopped, [](DownloadQueue &q) { q.running = false; });
    const QString none = engine.addQueue(QStringLiteral("None"));
    engine.updateQueue(none, [](DownloadQueue &q) { q.maxConcurrent = 0; });
    engine.start();

    QList<QUuid> ids;
    for (int i = 0; i < 5; ++i) {
        ids.append(addHeld(engine));
    }
    const QUuid night = addHeld(engine, stopped);
    const QUuid zero = addHeld(engine, none);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(DownloadStates::isActive(stateOf(engine, ids[i])));
    }
    EXPECT_EQ(stateOf(engine, ids[3]), DownloadState::queued);
    EXPECT_EQ(stateOf(engine, ids[4]), DownloadState::queued);
    EXPECT_EQ(stateOf(engine, night), DownloadState::queued);
    EXPECT_EQ(stateOf(engine, zero), DownloadState::queued);

    // Pausing one lets the next in line start.
    engine.pause(ids[1]);
    EXPECT_EQ(stateOf(engine, ids[1]), DownloadState::paused);
    EXPECT_TRUE(DownloadStates::isActive(stateOf(engine, ids[3])));
    EXPECT_EQ(stateOf(engine, ids[4]), DownloadState::queued);

    // startNow ignores a stopped queue; on a completed item it does nothing.
    engine.startNow(night);
    EXPECT_TRUE(DownloadStates::isActive(stateOf(engine, night)));
    engine.pauseAll();
    EXPECT_EQ(activeCount(engine), 0);
    for (const DownloadItem &item : engine.snapshot()) {
        EXPECT_EQ(item.state, DownloadState::paused);
    }
}

TEST_F(EngineTest, ResumeRemoveAndQueueOperations)
{
    DownloadEngine engine(std::nullopt, {}, fastTiming());
    oneConnection(engine);
    Reports reports;
    engine.setHandlers(reports.handlers());
    engine.start();
    const QString other = engine.addQueue(QStringLiteral("Other"));
    const QUuid a = addHeld(engine, other, false);
    const QUuid b = addHeld(engine, other, false);

    engine.update(a, false, [](DownloadItem &item) {
        item.state = DownloadState::failed;
        item.retries = 5;
        item.errorMessage = QStringLiteral("boom");
    });
    engine.stopQueue(other);
    engine.resume(a);
    DownloadItem resumed = *engine.item(a);
    EXPECT_EQ(resumed.state, DownloadState::queued);
    EXPECT_EQ(resumed.retries, 0);
    EXPECT_FALSE(resumed.errorMessage);
    EXPECT_EQ(stateOf(engine, b), DownloadState::paused);

    // Starting the queue resumes every paused item of it.
    engine.startQueue(other);
    ASSERT_TRUE(waitUntil([&] { return activeCount(engine) == 2; }));
    engine.stopQueue(other);
    EXPECT_EQ(stateOf(engine, a), DownloadState::paused);
    EXPECT_EQ(stateOf(engine, b), DownloadState::paused);

    // Removing a queue moves its items to main without starting them; main
    // itself cannot be removed.
    engine.removeQueue(QStringLiteral("main"));
    engine.removeQueue(other);
    EXPECT_EQ(engine.queues().size(), 1);
    EXPECT_EQ(engine.item(a)->queueID, QStringLiteral("main"));
    EXPECT_EQ(stateOf(engine, a), DownloadState::paused);

    // Removing a completed item deletes its file only when asked; the part
    // file of any item always goes.
    const QUuid done = addHeld(engine, QStringLiteral("main"), false);
    DownloadItem doneItem = *engine.item(done);
    engine.update(done, false, [](DownloadItem &item) {
        item.state = DownloadState::completed;
        item.fileName = QStringLiteral("kept.bin");
    });
    const QString finalPath = dir.write(QStringLiteral("kept.bin"), "data");
    const QString partPath = dir.write(doneItem.partURL().fileName(), "part");
    // A completed item stays completed through a pause; a move changes only
    // its queue.
    engine.pause(done);
    engine.moveItem(done, QStringLiteral("elsewhere"));
    EXPECT_EQ(stateOf(engine, done), DownloadState::completed);
    EXPECT_EQ(engine.item(done)->queueID, QStringLiteral("elsewhere"));
    engine.remove(done, false);
    EXPECT_TRUE(QFile::exists(finalPath));
    EXPECT_FALSE(QFile::exists(partPath));
    EXPECT_FALSE(engine.item(done));
    const QUuid done2 = addHeld(engine, QStringLiteral("main"), false);
    engine.update(done2, false, [](DownloadItem &item) {
        item.state = DownloadState::completed;
        item.fileName = QStringLiteral("kept.bin");
    });
    engine.remove(done2, true);
    EXPECT_FALSE(QFile::exists(finalPath));
    // A failed item's file name is never deleted, only its part file.
    const QString failedFile = dir.write(QStringLiteral("other.bin"), "mine");
    const QUuid failed = addHeld(engine, QStringLiteral("main"), false);
    engine.update(failed, false, [](DownloadItem &item) {
        item.state = DownloadState::failed;
        item.fileName = QStringLiteral("other.bin");
    });
    engine.remove(failed, true);
    EXPECT_TRUE(QFile::exists(failedFile));
}

TEST_F(EngineTest, OnlyAnEndedDownloadFinishesItsQueue)
{
    server.serve("/missing.bin", LoopbackServer::Reply(QByteArray("gone"), 404));
    server.serve("/small.bin", LoopbackServer::Reply(QByteArray(1000, 's')));
    DownloadEngine engine(std::nullopt, {}, fastTiming());
    oneConnection(engine);
    Reports reports;
    engine.setHandlers(reports.handlers());
    engine.start();
    const QString stopped = engine.addQueue(QStringLiteral("Stopped"));
    const QString third = engine.addQueue(QStringLiteral("Third"));
    const QUuid a = addHeld(engine);
    const QUuid b = addHeld(engine);
    addHeld(engine, stopped);
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 3; }));

    // Pausing the last items of a queue, or stopping a queue, leaves work to
    // do: neither finishes it.
    engine.pause(a);
    engine.pause(b);
    engine.stopQueue(stopped);
    // A download that fails finishes its queue, and so does one that completes.
    engine.add(DownloadSource::direct(server.url(QStringLiteral("/missing.bin"))), folder(), std::nullopt,
        QStringLiteral("main"), std::nullopt, true);
    engine.add(DownloadSource::direct(server.url(QStringLiteral("/small.bin"))), folder(), std::nullopt, third,
        std::nullopt, true);
    ASSERT_TRUE(waitUntil([&] { return reports.finishedCount() >= 2; }));
    // Every job has ended and made its reports.
    engine.close();
    const std::lock_guard lock(reports.mutex);
    QStringList finished;
    for (const DownloadQueue &queue : std::as_const(reports.finished)) {
        finished.append(queue.id);
    }
    finished.sort();
    QStringList expected { QStringLiteral("main"), third };
    expected.sort();
    EXPECT_EQ(finished, expected);
}

TEST_F(EngineTest, PauseAndResumeAtOnceKeepsTheNewJobRegistered)
{
    DownloadEngine engine(std::nullopt, {}, fastTiming());
    oneConnection(engine);
    engine.start();
    const QUuid id = addHeld(engine);
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
    engine.pause(id);
    engine.resume(id);
    EXPECT_TRUE(DownloadStates::isActive(stateOf(engine, id)));
    // The old job ends while the new one runs; the new one must still be the
    // one a pause reaches.
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1 && server.requests().size() >= 3; }));
    engine.pause(id);
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 0; }));
    EXPECT_EQ(stateOf(engine, id), DownloadState::paused);
}

TEST_F(EngineTest, ChangeReportsAreThrottledUnlessForced)
{
    DownloadEngine engine(std::nullopt, {}, fastTiming());
    Reports reports;
    engine.setHandlers(reports.handlers());
    const QUuid id = addHeld(engine, QStringLiteral("main"), false);
    reports.changes.clear();
    engine.notify(id, true);
    engine.notify(id, false);
    engine.notify(id, false);
    EXPECT_EQ(reports.changes.size(), 1);
    engine.notify(id, true);
    EXPECT_EQ(reports.changes.size(), 2);
    engine.notify(QUuid::createUuid(), true);
    EXPECT_EQ(reports.changes.size(), 2);
}

TEST_F(EngineTest, ScheduleStartsAndStopsQueuesInTheirMinute)
{
    DownloadEngine engine(std::nullopt, {}, fastTiming());
    const QString q = engine.addQueue(QStringLiteral("Q"));
    const auto at = [](int h, int m) { return QDateTime(QDate(2026, 1, 5), QTime(h, m, 10)); };
    const auto running = [&] { return engine.queues().last().running; };

    engine.updateQueue(q, [](DownloadQueue &queue) {
        queue.running = false;
        queue.startAt = 540;
    });
    engine.scheduleTick(at(9, 1));
    EXPECT_FALSE(running());
    engine.scheduleTick(at(9, 0));
    EXPECT_TRUE(running());

    // Both at 540: a running queue is stopped; a stopped one is started by
    // the first check and stopped by the next in the same minute.
    engine.updateQueue(q, [](DownloadQueue &queue) { queue.stopAt = 540; });
    engine.scheduleTick(at(9, 0));
    EXPECT_FALSE(running());
    engine.scheduleTick(at(9, 0));
    EXPECT_TRUE(running());
    engine.scheduleTick(at(9, 0));
    EXPECT_FALSE(running());

    engine.updateQueue(q, [](DownloadQueue &queue) {
        queue.startAt = 0;
        queue.stopAt.reset();
    });
    engine.scheduleTick(at(0, 0));
    EXPECT_TRUE(running());
}

TEST_F(EngineTest, DestroyingTheEngineStopsItsTransfers)
{
    {
        DownloadEngine engine(std::nullopt, {}, fastTiming());
        oneConnection(engine);
        engine.start();
        for (int i = 0; i < 3; ++i) {
            addHeld(engine);
        }
        ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 3; }));
    }
    // Every connection was closed by the engine, not by the server.
    EXPECT_TRUE(waitUntil([&] { return server.heldCount() == 0; }));
}
