/*
 * Checks how the download engine keeps its state in a JSON file: what it restores, what it
 * refuses, when it saves, and what a killed writer leaves behind. The tests write a store and open
 * an engine on it, or change an engine and poll the file until the change shows up. No engine here
 * is started, so item states change only through loading and no transfer runs. The last two tests
 * run a separate writer process, because a kill in the middle of a save cannot be staged inside
 * the test's own process.
 */
#include "downloads/downloadengine.h"
#include "support/testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QUuid>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

using namespace ostrel::downloads;
using namespace std::chrono_literals;
using ostrel::test::TempDir;
using ostrel::test::waitUntil;

namespace
{

// Shortens only the delay before a save, so that polling sees the file soon; the other timings
// keep their defaults.
DownloadEngine::Timing fastTiming()
{
    DownloadEngine::Timing timing;
    timing.saveDelay = 10ms;
    return timing;
}

DownloadItem storedItem(DownloadState state)
{
    DownloadItem item = DownloadItem::make(DownloadSource::direct(QUrl(QStringLiteral("https://h.invalid/f.zip"))),
        QStringLiteral("f.zip"),
        QStringLiteral("/tmp/nowhere"));
    item.state = state;
    // A speed other than zero, so the loading test can tell that the engine resets it.
    item.bytesPerSecond = 99;
    return item;
}

// Builds the three top-level keys of a store. Tests that need a broken store start from this valid
// one and damage a single part.
QJsonObject storeWith(const QList<DownloadItem> &items, QJsonArray queues, const DownloadSettings &settings)
{
    QJsonArray list;
    for (const DownloadItem &item : items) {
        list.append(item.toJson());
    }
    return { { QStringLiteral("items"), list },
        { QStringLiteral("queues"), queues },
        { QStringLiteral("settings"), settings.toJson() } };
}

// Gives nothing for a file that is absent, does not parse or holds no JSON object. Pollers can
// therefore call it before the first save, and a half-written file would show up as an empty
// result.
std::optional<QJsonObject> readStore(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    return document.isObject() ? std::optional(document.object()) : std::nullopt;
}

} // namespace

TEST(DownloadStore, LoadingRestoresItemsAndTurnsTransfersBack)
{
    TempDir dir;
    const QString path = dir.filePath(QStringLiteral("downloads.json"));
    // The order matters: the expected states below are matched to these by index.
    const DownloadState states[] = { DownloadState::running,
        DownloadState::connecting,
        DownloadState::completed,
        DownloadState::failed,
        DownloadState::paused,
        DownloadState::queued };
    QList<DownloadItem> items;
    for (const DownloadState state : states) {
        items.append(storedItem(state));
    }
    for (const bool resumeOnLaunch : { true, false }) {
        DownloadSettings settings;
        settings.resumeOnLaunch = resumeOnLaunch;
        settings.maxRetries = 9;
        dir.write(QStringLiteral("downloads.json"), QJsonDocument(storeWith(items, {}, settings)).toJson());
        // No start(): nothing runs, the loaded states stay as loaded.
        DownloadEngine engine(path, {}, fastTiming());
        const QList<DownloadItem> loaded = engine.snapshot();
        ASSERT_EQ(loaded.size(), items.size());
        // Only the two active states, running and connecting, depend on the setting. An item
        // stored as queued stays queued even when resuming on launch is off.
        const DownloadState back = resumeOnLaunch ? DownloadState::queued : DownloadState::paused;
        const DownloadState expected[] = {
            back, back, DownloadState::completed, DownloadState::failed, DownloadState::paused, DownloadState::queued
        };
        for (qsizetype i = 0; i < loaded.size(); ++i) {
            EXPECT_EQ(loaded[i].id, items[i].id);
            EXPECT_EQ(loaded[i].state, expected[i]);
            EXPECT_EQ(loaded[i].bytesPerSecond, 0);
        }
        EXPECT_EQ(engine.settings().maxRetries, 9);
        // An empty stored queue list keeps "main".
        ASSERT_EQ(engine.queues().size(), 1);
        EXPECT_EQ(engine.queues().first().id, QStringLiteral("main"));
    }
}

TEST(DownloadStore, AnUndecodableStoreIsIgnoredWhole)
{
    TempDir dir;
    const QString path = dir.filePath(QStringLiteral("downloads.json"));
    // The item in this store is valid, so an empty snapshot below proves that one missing key
    // discards everything, not just the settings.
    QJsonObject noSettings = storeWith({ storedItem(DownloadState::paused) }, {}, DownloadSettings {});
    noSettings.remove(QStringLiteral("settings"));
    QJsonObject badState = storeWith({ storedItem(DownloadState::paused) }, {}, DownloadSettings {});
    // Qt's JSON getters return copies, so the changed item has to go back into the array and the
    // array back into the object; otherwise the store would stay valid.
    QJsonArray badItems = badState.value(u"items").toArray();
    QJsonObject item = badItems.first().toObject();
    item.insert(QStringLiteral("state"), QStringLiteral("sleeping"));
    badItems.replace(0, item);
    badState.insert(QStringLiteral("items"), badItems);
    const QByteArray contents[] = {
        QJsonDocument(noSettings).toJson(),
        QJsonDocument(badState).toJson(),
        "{\"items\": [",
        "",
    };
    for (const QByteArray &content : contents) {
        dir.write(QStringLiteral("downloads.json"), content);
        DownloadEngine engine(path, {}, fastTiming());
        EXPECT_TRUE(engine.snapshot().isEmpty());
        EXPECT_EQ(engine.queues().size(), 1);
        EXPECT_EQ(engine.settings(), DownloadSettings {});
    }
}

TEST(DownloadStore, ChangesAreSavedSoonAndPreviewsNever)
{
    TempDir dir;
    // The test does not create the "sub" folder itself, so the engine has to manage a store path
    // whose folder may not exist.
    const QString path = dir.filePath(QStringLiteral("sub/downloads.json"));
    QUuid id;
    {
        // The inner scope ends this engine before a second one opens the same file.
        DownloadEngine engine(path, {}, fastTiming());
        const QString queue = engine.addQueue(QStringLiteral("Nightly"));
        engine.updateQueue(queue, [](DownloadQueue &q) { q.startAt = 60; });
        id = engine.add(DownloadSource::direct(QUrl(QStringLiteral("https://h.invalid/a.bin"))),
            QUrl::fromLocalFile(dir.path()),
            std::nullopt,
            queue,
            std::nullopt,
            false);
        DownloadItem preview = storedItem(DownloadState::paused);
        engine.addPreview(preview);
        EXPECT_EQ(engine.snapshot().size(), 2);
        // A burst of changes ends up in the file without anyone asking.
        ASSERT_TRUE(waitUntil([&] {
            const auto store = readStore(path);
            return store && store->value(u"items").toArray().size() == 1
                && store->value(u"queues").toArray().size() == 2;
        }));
        const QJsonObject store = *readStore(path);
        // Qt returns the keys sorted, and the comparison is exact, so an additional top-level key
        // would fail here too.
        EXPECT_EQ(store.keys(),
            (QStringList { QStringLiteral("items"), QStringLiteral("queues"), QStringLiteral("settings") }));
        EXPECT_EQ(store.value(u"items").toArray().first().toObject().value(u"id").toString(),
            id.toString(QUuid::WithoutBraces).toUpper());
    }
    DownloadEngine again(path, {}, fastTiming());
    ASSERT_EQ(again.snapshot().size(), 1);
    EXPECT_EQ(again.snapshot().first().id, id);
    EXPECT_EQ(again.queues().last().startAt, 60);
}

TEST(DownloadStore, AnAddedDownloadIsSavedAtOnce)
{
    // A crash a moment after a link was handed over does not lose it: the
    // item reaches the file without waiting for the delayed save, here one
    // that would come only after an hour.
    TempDir dir;
    const QString path = dir.filePath(QStringLiteral("downloads.json"));
    DownloadEngine::Timing timing;
    // With this delay, an item that appears while the test polls cannot have come from the delayed
    // save.
    timing.saveDelay = std::chrono::hours(1);
    DownloadEngine engine(path, {}, timing);
    const QUuid id = engine.add(DownloadSource::direct(QUrl(QStringLiteral("https://h.invalid/a.bin"))),
        QUrl::fromLocalFile(dir.path()),
        std::nullopt,
        QStringLiteral("main"),
        std::nullopt,
        false);
    ASSERT_TRUE(waitUntil([&] {
        const auto store = readStore(path);
        return store && store->value(u"items").toArray().size() == 1;
    }));
    EXPECT_EQ(readStore(path)->value(u"items").toArray().first().toObject().value(u"id").toString(),
        id.toString(QUuid::WithoutBraces).toUpper());
    // A later change waits for its delayed save, as before.
    engine.setSettings(DownloadSettings { .connections = 3 });
    // The engine now has 3 connections, but the file still shows the 8 that was written when the
    // item was added.
    EXPECT_EQ(readStore(path)->value(u"settings").toObject().value(u"connections").toInt(), 8);
}

TEST(DownloadStore, SurvivesAKillAtAnyMoment)
{
    // A helper process saves a growing store as fast as it can; it is killed
    // at several points of its run. The file must always be whole.
    TempDir dir;
    const QString path = dir.filePath(QStringLiteral("downloads.json"));
    const QString helper = QCoreApplication::applicationDirPath() + u"/ostrel-store-writer";
    for (int round = 0; round < 5; ++round) {
        QProcess writer;
        writer.start(helper, { path });
        ASSERT_TRUE(writer.waitForStarted());
        // Wait for a number of completed saves that grows with each round,
        // so the kill lands at different points.
        const int target = 5 + round * 7;
        // The targets are 5, 12, 19, 26 and 33 items. The file is kept between rounds, so later
        // writers start on a store that an earlier kill left.
        ASSERT_TRUE(waitUntil([&] {
            const auto store = readStore(path);
            return store && store->value(u"items").toArray().size() >= target;
        }));
        ::kill(static_cast<pid_t>(writer.processId()), SIGKILL);
        // The writer must be gone before the file is read, or the check could see a save that came
        // after the kill.
        writer.waitForFinished();
        const auto store = readStore(path);
        ASSERT_TRUE(store) << "round " << round;
        const auto engine = std::make_unique<DownloadEngine>(path, DownloadEngine::Resolver {}, fastTiming());
        // At least the target, not exactly: the writer can finish more saves between the last poll
        // and the kill.
        EXPECT_GE(engine->snapshot().size(), target);
    }
}

TEST(DownloadStore, AStartClearsWhatAKilledSaveLeftButNotWhatAWriterHolds)
{
    TempDir dir;
    const QString path = dir.filePath(QStringLiteral("downloads.json"));
    // The names begin with a dot, so they are listed only with the hidden filter. Sorting lets the
    // result be compared with a sorted list.
    const auto scratchFiles = [&] {
        return QDir(dir.path()).entryList({ QStringLiteral(".ostrel-*") }, QDir::Files | QDir::Hidden, QDir::Name);
    };
    // Whether someone holds the lock of the file `name` in the folder.
    const auto held = [&](const QString &name) {
        const int fd = ::open(QFile::encodeName(dir.filePath(name)).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            return false;
        }
        // Tries the lock without blocking: getting it means nobody else had it, and closing the
        // descriptor gives it up again.
        const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        ::close(fd);
        return !free;
    };

    // A helper process saves a growing store as fast as it can. It is
    // stopped at a moment its temporary file exists and is held.
    QProcess writer;
    writer.start(QCoreApplication::applicationDirPath() + u"/ostrel-store-writer", { path });
    ASSERT_TRUE(writer.waitForStarted());
    const auto pid = static_cast<pid_t>(writer.processId());
    ASSERT_TRUE(waitUntil([&] {
        const auto store = readStore(path);
        return store && store->value(u"items").toArray().size() >= 5;
    }));
    const auto isStopped = [pid] {
        // The state letter follows the process name, which stands in parentheses and may contain
        // some itself, hence the search for the last one. In "42 (writer) T 1", skipping two
        // characters from there gives "T".
        const QByteArray stat = ostrel::test::readAll(QStringLiteral("/proc/%1/stat").arg(pid));
        return stat.mid(stat.lastIndexOf(')') + 2, 1) == "T";
    };
    QString caught;
    ASSERT_TRUE(waitUntil(
        [&] {
            if (scratchFiles().isEmpty()) {
                return false;
            }
            ::kill(pid, SIGSTOP);
            // The stop signal takes effect some time after kill() returns. Until the process is
            // really stopped, the folder can still change.
            if (!waitUntil(isStopped)) {
                return false;
            }
            // Listed again, because the file seen before the stop may have been renamed or
            // replaced since.
            const QStringList now = scratchFiles();
            // A stop can also land where the file exists but its lock is not held. Such a moment
            // is no use here, so the writer goes on and the next poll tries again.
            if (now.size() == 1 && held(now.first())) {
                caught = now.first();
                return true;
            }
            ::kill(pid, SIGCONT);
            return false;
        },
        60s));

    // A start while that writer lives leaves its file alone.
    {
        DownloadEngine engine(path, {}, fastTiming());
    }
    // A stopped process keeps its locks, so the file still counts as in use.
    EXPECT_EQ(scratchFiles(), QStringList { caught });

    // Killed there, it leaves the file behind; the next start removes it,
    // and only it: not another kind of file, not another name, not a file a
    // writer holds.
    ::kill(pid, SIGKILL);
    // Once the process has ended, the kernel has dropped its lock, while the file itself stays in
    // the folder.
    writer.waitForFinished();
    ASSERT_EQ(scratchFiles(), QStringList { caught });
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    dir.write(u".ostrel-" + uuid + u".txt", "other kind");
    dir.write(QStringLiteral(".ostrel-notes.json"), "other name");
    // Has the same form of name as a real temporary file, so only the lock taken below can protect
    // it.
    const QString live = u".ostrel-" + QUuid::createUuid().toString(QUuid::WithoutBraces) + u".json";
    const int liveFd = ::open(QFile::encodeName(dir.filePath(live)).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(liveFd, 0);
    // A flock lock belongs to the open file, not to the process, so it also holds against an
    // engine in this same process that opens the file anew.
    ASSERT_EQ(::flock(liveFd, LOCK_EX), 0);
    QStringList kept { u".ostrel-" + uuid + u".txt", QStringLiteral(".ostrel-notes.json"), live };
    kept.sort();
    {
        DownloadEngine engine(path, {}, fastTiming());
        EXPECT_GE(engine.snapshot().size(), 5);
    }
    // The file caught earlier is missing from the expected list: it had the right name and no
    // holder.
    EXPECT_EQ(scratchFiles(), kept);
    ::close(liveFd);
    {
        DownloadEngine engine(path, {}, fastTiming());
    }
    // With its descriptor closed, the live file is a leftover like the first one, and the next
    // engine removes it.
    kept.removeOne(live);
    EXPECT_EQ(scratchFiles(), kept);
}
