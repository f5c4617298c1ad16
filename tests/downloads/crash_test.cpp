// Downloads killed at the last moment: between the record of the finished
// file's move and the move, and between the move and the record of the
// completed item. A program of its own downloads and is killed there; the
// next start must list the file once, as completed, and fetch nothing.

#include "downloads/downloadengine.h"
#include "support/loopbackserver.h"
#include "support/testsupport.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <functional>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace ostrel::downloads;
using namespace std::chrono_literals;
using ostrel::test::LoopbackServer;
using ostrel::test::TempDir;
using ostrel::test::waitUntil;

extern char **environ;

namespace
{

// A program started for the test, killed with SIGKILL and reaped when the
// object goes (at the latest).
class Child final
{
public:
    explicit Child(QList<QByteArray> arguments)
    {
        std::vector<char *> argv;
        for (QByteArray &argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        if (::posix_spawn(&m_pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
            m_pid = 0;
        }
    }
    ~Child() { kill(); }
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;

    bool started() const { return m_pid > 0; }
    void kill()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
            m_pid = 0;
        }
    }

private:
    pid_t m_pid = 0;
};

QJsonObject storedItem(const QString &storePath)
{
    QFile file(storePath);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QJsonDocument::fromJson(file.readAll()).object().value(u"items").toArray().first().toObject();
}

} // namespace

TEST(DownloadCrash, AFileKilledOnItsWayToItsNameIsListedOnceAsCompletedAndNotFetchedAgain)
{
    // Big enough for several segments, so the plan is one of ranges.
    const QByteArray body = ostrel::test::noiseBytes(6 * 1024 * 1024 + 333);
    const QString digest = QString::fromLatin1(QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex());
    LoopbackServer server;
    server.serve("/d1.bin", LoopbackServer::Reply(body));
    const QString runner = QCoreApplication::applicationDirPath() + u"/ostrel-download-runner";
    for (const char *step : { "recorded", "moved" }) {
        SCOPED_TRACE(step);
        TempDir dir;
        const QString downloads = dir.mkdir(QStringLiteral("Downloads"));
        const QString store = dir.filePath(QStringLiteral("support/downloads.json"));
        const QString reached = dir.filePath(QStringLiteral("reached"));
        {
            Child child({ QFile::encodeName(runner),
                QFile::encodeName(store),
                QFile::encodeName(downloads),
                server.url(QStringLiteral("/d1.bin")).toEncoded(),
                QByteArray(step),
                QFile::encodeName(reached) });
            ASSERT_TRUE(child.started());
            ASSERT_TRUE(waitUntil([&] { return QFile::exists(reached); }, 60s));
            child.kill();
        }
        // Killed with the store saying the file is still on its way.
        const QJsonObject killed = storedItem(store);
        EXPECT_EQ(killed.value(u"state").toString(), QStringLiteral("running"));
        EXPECT_TRUE(killed.contains(u"publishing"));
        const qsizetype requestsBefore = server.requests().size();

        DownloadEngine engine(store, {});
        engine.start();
        ASSERT_EQ(engine.snapshot().size(), 1);
        const QUuid id = engine.snapshot().first().id;
        ASSERT_TRUE(waitUntil([&] { return engine.item(id)->state == DownloadState::completed; }, 30s))
            << DownloadStates::rawValue(engine.item(id)->state).toStdString();
        const DownloadItem item = *engine.item(id);
        EXPECT_EQ(item.fileName, QStringLiteral("d1.bin"));
        EXPECT_EQ(item.sha256, digest);
        EXPECT_FALSE(item.publishing.has_value());
        EXPECT_EQ(ostrel::test::readAll(QDir(downloads).filePath(QStringLiteral("d1.bin"))), body);
        // One file, no second copy, no part file; not one request more.
        EXPECT_EQ(QDir(downloads).entryList(QDir::Files | QDir::Hidden | QDir::System),
            QStringList { QStringLiteral("d1.bin") });
        EXPECT_EQ(server.requests().size(), requestsBefore);
        // Recorded so from now on.
        engine.save();
        EXPECT_EQ(storedItem(store).value(u"state").toString(), QStringLiteral("completed"));
    }
}

TEST(DownloadCrash, AStartTakesTheFileTheMoveMadeAndNoOther)
{
    // The store says a finished part file was on its way to its name. What
    // the folder holds decides: the moved file (found by who it is, not by
    // its name), a part file the move linked but did not yet remove, or no
    // move at all.
    const QByteArray body = ostrel::test::noiseBytes(4096);
    struct Case {
        const char *name;
        // Makes the folder as the kill left it, from the part file's path.
        std::function<void(const QString &part, const QString &folder)> leave;
        // The name the item completes with; none: not adopted.
        std::optional<QString> completedAs;
        QStringList files;
    };
    const auto named = [](const char *name) { return QString::fromUtf8(name); };
    const Case cases[] = {
        { "moved",
            [&](const QString &part, const QString &folder) {
                // The user's own file of the same size took the first name.
                ASSERT_TRUE(QFile::copy(part, folder + u"/d1.bin"));
                ASSERT_TRUE(QFile::rename(part, folder + u"/d1 2.bin"));
            },
            named("d1 2.bin"),
            { named("d1 2.bin"), named("d1.bin") } },
        { "linkedNotUnlinked",
            [&](const QString &part, const QString &folder) {
                ASSERT_EQ(
                    ::link(QFile::encodeName(part).constData(), QFile::encodeName(folder + u"/d1.bin").constData()), 0);
            },
            named("d1.bin"),
            { named("d1.bin") } },
        { "notMoved", [](const QString &, const QString &) {}, std::nullopt, {} },
        // Gone, and another file of its size where it would have gone.
        { "goneAndReplaced",
            [&](const QString &part, const QString &folder) {
                ASSERT_TRUE(QFile::copy(part, folder + u"/d1.bin"));
                ASSERT_TRUE(QFile::remove(part));
            },
            std::nullopt,
            { named("d1.bin") } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        DownloadItem item = DownloadItem::make(DownloadSource::direct(QUrl(QStringLiteral("https://h.invalid/d1.bin"))),
            QStringLiteral("d1.bin"),
            dir.path());
        item.state = DownloadState::running;
        const QString part = item.partURL().toLocalFile();
        dir.write(QFileInfo(part).fileName(), body);
        struct stat info {
        };
        ASSERT_EQ(::stat(QFile::encodeName(part).constData(), &info), 0);
        item.publishing = DownloadPublish { static_cast<quint64>(info.st_ino), body.size(), QStringLiteral("ab") };
        c.leave(part, dir.path());
        const bool partLeft = QFile::exists(part);

        DownloadItem started = item;
        EXPECT_EQ(DownloadEngine::adoptPublished(started), c.completedAs.has_value());
        QStringList files = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
        if (c.completedAs) {
            EXPECT_EQ(started.state, DownloadState::completed);
            EXPECT_EQ(started.fileName, *c.completedAs);
            EXPECT_EQ(started.sha256, QStringLiteral("ab"));
            EXPECT_FALSE(started.publishing.has_value());
            EXPECT_EQ(ostrel::test::readAll(QDir(dir.path()).filePath(*c.completedAs)), body);
        } else {
            EXPECT_EQ(started, item);
            // Nothing is touched: a part file still there stays for the
            // next run to move.
            EXPECT_EQ(QFile::exists(part), partLeft);
            files.removeAll(QFileInfo(part).fileName());
        }
        EXPECT_EQ(files, c.files);
    }
}
