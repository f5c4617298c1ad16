// Whole downloads against the loopback server: segments, names, failures,
// retries, pause and resume, removal and the safety of what lands on disk.

#include "downloads/downloadengine.h"
#include "localisation/l10n.h"
#include "support/languagescope.h"
#include "support/loopbackserver.h"
#include "support/testsupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMap>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

using namespace ostrel::downloads;
using namespace std::chrono_literals;
using ostrel::localisation::L10n;
using ostrel::test::LoopbackServer;
using ostrel::test::TempDir;
using ostrel::test::waitUntil;

namespace
{

QByteArray patternBody(qint64 size)
{
    QByteArray body(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i) {
        body[i] = static_cast<char>((i * 13 + i / 509) & 0xff);
    }
    return body;
}

QString sha256(const QByteArray &data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

DownloadEngine::Timing fastTiming()
{
    DownloadEngine::Timing timing;
    timing.saveDelay = 20ms;
    timing.requestTimeout = 5s;
    timing.retryUnit = 1ms;
    return timing;
}

// A one-way signal between threads; waiting ends at the time-out at the
// latest, so a test that goes wrong fails instead of hanging.
class Signal final
{
public:
    void raise()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_raised = true;
        }
        m_wake.notify_all();
    }
    bool wait(std::chrono::milliseconds timeout = 20s)
    {
        std::unique_lock lock(m_mutex);
        return m_wake.wait_for(lock, timeout, [this] { return m_raised; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_raised = false;
};

// Raises a signal when the thread that set it ends.
struct ThreadEnd {
    Signal *ended = nullptr;
    ~ThreadEnd()
    {
        if (ended) {
            ended->raise();
        }
    }
};
thread_local ThreadEnd threadEnd;

bool settled(const std::optional<DownloadItem> &item)
{
    return item && (item->state == DownloadState::completed || item->state == DownloadState::failed);
}

class TransferTest : public ::testing::Test
{
protected:
    void SetUp() override { L10n::setLanguage(L10n::Language::en); }

    QUuid add(DownloadEngine &engine,
        const QUrl &url,
        const std::optional<QString> &name = std::nullopt,
        const std::optional<QString> &expected = std::nullopt,
        bool start = true)
    {
        return engine.add(DownloadSource::direct(url),
            QUrl::fromLocalFile(dir.path()),
            name,
            QStringLiteral("main"),
            expected,
            start);
    }

    // Gives each newly added item `connections` connections.
    static void setConnections(DownloadEngine &engine, int connections)
    {
        DownloadSettings settings = engine.settings();
        settings.connections = connections;
        engine.setSettings(settings);
    }

    DownloadItem waitSettled(const DownloadEngine &engine, const QUuid &id)
    {
        EXPECT_TRUE(waitUntil([&] { return settled(engine.item(id)); }, 20s));
        return engine.item(id).value_or(DownloadItem {});
    }

    // Every request for `path` other than the probe, with its Range header.
    QList<QByteArray> rangesOf(const QByteArray &path)
    {
        QList<QByteArray> ranges;
        for (const auto &request : server.requests()) {
            if (request.path() == path && request.header("Range") != QByteArray("bytes=0-0")) {
                ranges.append(request.header("Range").value_or("none"));
            }
        }
        return ranges;
    }

    QStringList filesInDir() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System); }

    TempDir dir;
    LoopbackServer server;
};

} // namespace

TEST_F(TransferTest, SegmentedDownloadArrivesWholeWithItsDigest)
{
    const QByteArray body = patternBody(3 * 1024 * 1024 + 12345);
    server.serve("/big.bin", LoopbackServer::Reply(body));
    DownloadEngine engine(std::nullopt, {}, fastTiming());
    engine.start();
    const QUuid id = add(engine, server.url(QStringLiteral("/big.bin")));
    const DownloadItem item = waitSettled(engine, id);

    EXPECT_EQ(item.state, DownloadState::completed) << item.errorMessage.value_or(QString()).toStdString();
    EXPECT_EQ(item.fileName, QStringLiteral("big.bin"));
    EXPECT_TRUE(item.resumable);
    EXPECT_EQ(item.totalBytes, body.size());
    EXPECT_EQ(item.receivedBytes, body.size());
    EXPECT_EQ(item.segments.size(), 8);
    EXPECT_EQ(item.sha256, sha256(body));
    EXPECT_EQ(item.bytesPerSecond, 0);
    EXPECT_EQ(ostrel::test::readAll(dir.filePath(QStringLiteral("big.bin"))), body);
    // Only the final file is left: no part file.
    EXPECT_EQ(filesInDir(), QStringList { QStringLiteral("big.bin") });
    // One probe, then one ranged request per segment, each for its own bytes.
    const QList<QByteArray> ranges = rangesOf("/big.bin");
    EXPECT_EQ(ranges.size(), 8);
    for (const DownloadSegment &segment : item.segments) {
        EXPECT_TRUE(
            ranges.contains("bytes=" + QByteArray::number(segment.start) + '-' + QByteArray::number(segment.end)));
    }
    // Every request, the probe included, names the application and its system.
    for (const auto &request : server.requests()) {
        EXPECT_TRUE(request.header("User-Agent").value_or("").startsWith("OstrelTools-Linux/"));
    }
}

TEST_F(TransferTest, ServersOfEveryKindGiveTheRightFile)
{
    const QByteArray body = patternBody(700 * 1024);
    LoopbackServer::Reply noRanges(body);
    noRanges.honourRanges = false;
    LoopbackServer::Reply noLength(body);
    noLength.honourRanges = false;
    noLength.sendLength = false;
    LoopbackServer::Reply named(body);
    named.withHeader("Content-Disposition", "attachment; filename=\"../../outside.txt\"");
    LoopbackServer::Reply utf8(body);
    utf8.withHeader("Content-Disposition", "attachment; filename*=UTF-8''%D9%85%D9%84%D9%81.zip");
    // U+202E would show "gpj.exe" as "exe.jpg"; U+200B hides inside the name.
    LoopbackServer::Reply reversed(body);
    reversed.withHeader("Content-Disposition", "attachment; filename*=UTF-8''%E2%80%AEgpj.e%E2%80%8Bxe");
    // Joiners and tags are part of a Persian word and of emoji sequences
    // (a family, the flag of England); isolates and the Arabic letter mark
    // only hide.
    const QString persian = u"می\u200Cخواهم.txt"_qs;
    const QString emoji = u"\U0001F468\u200D\U0001F469\u200D\U0001F467 "
                          u"\U0001F3F4\U000E0067\U000E0062\U000E0065\U000E006E\U000E0067\U000E007F.png"_qs;
    const auto dispositionOf = [&body](const QString &name) {
        LoopbackServer::Reply reply(body);
        reply.withHeader("Content-Disposition", "attachment; filename*=UTF-8''" + QUrl::toPercentEncoding(name));
        return reply;
    };
    server.serve("/persian", dispositionOf(persian));
    server.serve("/emoji", dispositionOf(emoji));
    server.serve("/isolated", dispositionOf(u"\u2066a\u2069\u061Cb\u202Ec\u2067d\u2068.txt"_qs));
    // A name from the link's own path.
    const QString pathName = u"\U0001F3F3\uFE0F\u200D\U0001F308 می\u200Cروم.txt"_qs;
    const QByteArray namedPath = "/" + QUrl::toPercentEncoding(pathName);
    server.serve(namedPath, LoopbackServer::Reply(body));
    server.serve("/noranges", noRanges);
    server.serve("/nolength", noLength);
    server.serve("/named", named);
    server.serve("/utf8", utf8);
    server.serve("/reversed", reversed);
    dir.write(QStringLiteral("taken.bin"), "already here");

    struct Case {
        const char *path;
        std::optional<QString> givenName;
        QString expectedName;
    };
    const Case cases[] = {
        { "/noranges", QStringLiteral("plain.bin"), QStringLiteral("plain.bin") },
        { "/nolength", QStringLiteral("stream.bin"), QStringLiteral("stream.bin") },
        { "/named", std::nullopt, QString() },
        { "/utf8", std::nullopt, QString::fromUtf8("ملف.zip") },
        { "/reversed", std::nullopt, QStringLiteral("gpj.exe") },
        { "/persian", std::nullopt, persian },
        { "/emoji", std::nullopt, emoji },
        { "/isolated", std::nullopt, QStringLiteral("abcd.txt") },
        { namedPath.constData(), std::nullopt, pathName },
        { "/noranges", QStringLiteral("taken.bin"), QStringLiteral("taken 2.bin") },
    };
    DownloadEngine engine(std::nullopt, {}, fastTiming());
    engine.start();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        const QUuid id = add(engine, QUrl::fromEncoded(server.url({}).toEncoded() + c.path), c.givenName);
        const DownloadItem item = waitSettled(engine, id);
        ASSERT_EQ(item.state, DownloadState::completed) << item.errorMessage.value_or(QString()).toStdString();
        if (!c.expectedName.isEmpty()) {
            EXPECT_EQ(item.fileName, c.expectedName);
            EXPECT_TRUE(filesInDir().contains(c.expectedName));
        }
        // Whatever the server proposed, the file is a plain name in the folder.
        EXPECT_FALSE(item.fileName.contains(u'/'));
        EXPECT_FALSE(item.fileName.startsWith(u'.'));
        EXPECT_EQ(QFileInfo(item.fileURL().toLocalFile()).absolutePath(), QDir(dir.path()).absolutePath());
        EXPECT_EQ(ostrel::test::readAll(item.fileURL().toLocalFile()), body);
        EXPECT_EQ(item.sha256, sha256(body));
        EXPECT_EQ(item.totalBytes, body.size());
    }
    EXPECT_EQ(ostrel::test::readAll(dir.filePath(QStringLiteral("taken.bin"))), QByteArray("already here"));
    EXPECT_FALSE(QFile::exists(QDir(dir.path()).filePath(QStringLiteral("../outside.txt"))));
}

TEST_F(TransferTest, FailuresAreRecordedWithTheirText)
{
    server.serve("/gone", LoopbackServer::Reply("gone", 404));
    server.serve("/removed", LoopbackServer::Reply("gone", 410));
    server.serve("/broken", LoopbackServer::Reply("oops", 500));
    const QByteArray body = patternBody(5000);
    server.serve("/file.bin", LoopbackServer::Reply(body));
    std::atomic<int> segmentErrors = 0;
    server.handle("/flaky", [&](const LoopbackServer::Request &request) {
        if (request.header("Range") == QByteArray("bytes=0-0")) {
            return LoopbackServer::Reply(body);
        }
        ++segmentErrors;
        return LoopbackServer::Reply("busy", 503);
    });

    struct Case {
        const char *path;
        std::optional<QString> expectedDigest;
        QString text;
        int retries;
    };
    const QString fetchFail
        = L10n::lookup(u"dlerr.fetch.fail").replace(QStringLiteral("{service}"), L10n::lookup(u"dlerr.this_site"));
    const Case cases[] = {
        // Not there is not the same as no longer there.
        { "/gone", std::nullopt, L10n::lookup(u"dlerr.not_found"), 0 },
        { "/removed", std::nullopt, L10n::lookup(u"dlerr.expired"), 0 },
        { "/broken", std::nullopt, fetchFail, 0 },
        // Two failed attempts allowed after the first: three in all.
        { "/flaky", std::nullopt, fetchFail, 3 },
        { "/file.bin", QStringLiteral("00"), L10n::lookup(u"dm.checksumMismatch"), 0 },
    };
    DownloadEngine engine(std::nullopt, {}, fastTiming());
    DownloadSettings settings = engine.settings();
    settings.maxRetries = 2;
    engine.setSettings(settings);
    engine.start();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        const QUuid id = add(engine, server.url(QString::fromLatin1(c.path)), std::nullopt, c.expectedDigest);
        const DownloadItem item = waitSettled(engine, id);
        EXPECT_EQ(item.state, DownloadState::failed);
        EXPECT_EQ(item.errorMessage, c.text);
        EXPECT_EQ(item.retries, c.retries);
        EXPECT_EQ(item.bytesPerSecond, 0);
    }
    EXPECT_EQ(segmentErrors.load(), 3);
    // A server nobody answers at is reported in the interface's words.
    const DownloadItem closed = waitSettled(engine, add(engine, QUrl(QStringLiteral("http://127.0.0.1:1/x.bin"))));
    EXPECT_EQ(closed.state, DownloadState::failed);
    EXPECT_EQ(closed.errorMessage, L10n::lookup(u"dlerr.unreachable"));
    // A digest mismatch keeps the file under its final name.
    EXPECT_EQ(ostrel::test::readAll(dir.filePath(QStringLiteral("file.bin"))), body);
    // The text is the interface's, of the moment the download failed.
    const ostrel::test::LanguageScope inArabic(L10n::Language::ar);
    const DownloadItem arabic = waitSettled(engine, add(engine, server.url(QStringLiteral("/gone"))));
    EXPECT_EQ(arabic.errorMessage, L10n::lookup(u"dlerr.not_found"));
    EXPECT_TRUE(arabic.errorMessage.value_or(QString()).isRightToLeft());
}

TEST_F(TransferTest, LostConnectionsResumeWhereTheyStopped)
{
    const QByteArray body = patternBody(600 * 1024);
    std::atomic<int> segmentRequests = 0;
    server.handle("/drop.bin", [&](const LoopbackServer::Request &request) {
        LoopbackServer::Reply reply(body);
        if (request.header("Range") != QByteArray("bytes=0-0") && segmentRequests++ == 0) {
            reply.dropAfter = 100000;
        }
        return reply;
    });
    DownloadEngine engine(std::nullopt, {}, fastTiming());
    setConnections(engine, 1);
    engine.start();
    const QUuid id = add(engine, server.url(QStringLiteral("/drop.bin")));
    const DownloadItem item = waitSettled(engine, id);
    EXPECT_EQ(item.state, DownloadState::completed);
    EXPECT_EQ(item.retries, 1);
    EXPECT_EQ(ostrel::test::readAll(item.fileURL().toLocalFile()), body);
    EXPECT_EQ(item.sha256, sha256(body));
    EXPECT_EQ(rangesOf("/drop.bin"), (QList<QByteArray> { "bytes=0-614399", "bytes=100000-614399" }));
}

TEST_F(TransferTest, AServerThatIgnoresLaterRangesIsFetchedFromTheStart)
{
    const QByteArray body = patternBody(2 * 1024 * 1024);
    server.handle("/stubborn", [&](const LoopbackServer::Request &request) {
        LoopbackServer::Reply reply(body);
        const QByteArray range = request.header("Range").value_or("");
        // Ranges from byte 0 are served; later ones get the whole file.
        reply.honourRanges = range.isEmpty() || range.startsWith("bytes=0-");
        return reply;
    });
    DownloadEngine engine(std::nullopt, {}, fastTiming());
    engine.start();
    const QUuid id = add(engine, server.url(QStringLiteral("/stubborn")), QStringLiteral("s.bin"));
    const DownloadItem item = waitSettled(engine, id);
    ASSERT_EQ(item.state, DownloadState::completed) << item.errorMessage.value_or(QString()).toStdString();
    EXPECT_EQ(item.receivedBytes, body.size());
    EXPECT_FALSE(item.resumable);
    EXPECT_EQ(item.segments.size(), 1);
    EXPECT_EQ(ostrel::test::readAll(item.fileURL().toLocalFile()), body);
    EXPECT_EQ(item.sha256, sha256(body));

    // Without ranges, a lost connection starts the file over from byte 0;
    // when the second answer brings other bytes, what was read of the first
    // must not count in the digest.
    QByteArray changed = body;
    changed[10] = static_cast<char>(changed[10] ^ 0x5a);
    std::atomic<int> answers = 0;
    server.handle("/changing", [&](const LoopbackServer::Request &) {
        const int answer = answers++;
        LoopbackServer::Reply reply(answer < 2 ? body : changed);
        reply.honourRanges = false;
        if (answer == 1) {
            reply.dropAfter = 3 * body.size() / 4;
        }
        return reply;
    });
    const QUuid again = add(engine, server.url(QStringLiteral("/changing")), QStringLiteral("c.bin"));
    const DownloadItem restarted = waitSettled(engine, again);
    ASSERT_EQ(restarted.state, DownloadState::completed) << restarted.errorMessage.value_or(QString()).toStdString();
    EXPECT_EQ(restarted.retries, 1);
    EXPECT_EQ(ostrel::test::readAll(restarted.fileURL().toLocalFile()), changed);
    EXPECT_EQ(restarted.sha256, sha256(changed));
}

TEST_F(TransferTest, RangesAnsweredOtherThanAskedNeverGiveAnotherFile)
{
    // Each server answers the probe's one byte as asked, so the file is
    // planned in ranges; then it answers the ranges its own way. Whatever it
    // does, the download ends as the file itself or fails in words: no byte
    // is written where the server did not say it belongs.
    const QByteArray body = patternBody(2 * 1024 * 1024 + 4321);
    const qint64 size = body.size();
    using Reply = LoopbackServer::Reply;
    const auto span = [](qint64 first, qint64 last, qint64 total) -> QByteArray {
        return "bytes " + QByteArray::number(first) + '-' + QByteArray::number(last) + '/' + QByteArray::number(total);
    };
    // A 206 with the bytes from `first` to `last` and the given
    // "Content-Range" (none when empty).
    const auto partial = [&](qint64 first, qint64 last, const QByteArray &contentRange) {
        Reply reply(body.mid(first, last - first + 1), 206);
        if (!contentRange.isEmpty()) {
            reply.withHeader("Content-Range", contentRange);
        }
        return reply;
    };
    const auto fromZero
        = [&](qint64 first, qint64 last) { return partial(0, last - first, span(0, last - first, size)); };
    using Ranged = std::function<Reply(qint64 first, qint64 last)>;
    using Whole = std::function<Reply()>;
    struct Case {
        const char *name;
        Ranged ranged;
        // The answer to a request without a range; none: the file, 200.
        Whole whole;
        bool completes;
    };
    const Case cases[] = {
        // Honest about where its bytes start, but it is not where asked.
        { "fromZero", fromZero, {}, true },
        { "fromZeroToTheEnd", [&](qint64, qint64) { return partial(0, size - 1, span(0, size - 1, size)); }, {}, true },
        // More than asked: the bytes past the range are another segment's.
        { "pastTheEnd",
            [&](qint64 first, qint64) { return partial(first, size - 1, span(first, size - 1, size)); },
            {},
            true },
        { "otherTotal",
            [&](qint64 first, qint64 last) { return partial(first, last, span(first, last, size + 1000)); },
            {},
            true },
        // From byte 0 without saying so.
        { "noContentRange", [&](qint64 first, qint64 last) { return partial(0, last - first, {}); }, {}, true },
        // Parts with heads of their own inside the body, under a range that
        // looks right.
        { "multipart",
            [&](qint64 first, qint64 last) {
                Reply reply("--PART\r\nContent-Type: application/octet-stream\r\nContent-Range: "
                        + span(first, last, size) + "\r\n\r\n" + body.mid(first, last - first + 1) + "\r\n--PART--\r\n",
                    206);
                reply.withHeader("Content-Type", "multipart/byteranges; boundary=PART");
                reply.withHeader("Content-Range", span(first, last, size));
                return reply;
            },
            {},
            true },
        // Every answer a 206 from byte 0, the whole file included.
        { "everyAnswerFromZero", fromZero, [&] { return partial(0, size - 1, span(0, size - 1, size)); }, true },
        // Less than asked, from where asked, is allowed: the rest is asked
        // for again, and an answer of a useful size is no failure.
        { "lessThanAsked",
            [&](qint64 first, qint64 last) {
                const qint64 end = std::min(last, first + 300000 - 1);
                return partial(first, end, span(first, end, size));
            },
            {},
            true },
        // Never the file, whatever is asked: it fails, and says why.
        { "neverTheWholeFile", fromZero, [&] { return partial(0, 99999, span(0, 99999, size)); }, false },
    };
    const QString fetchFail
        = L10n::lookup(u"dlerr.fetch.fail").replace(QStringLiteral("{service}"), L10n::lookup(u"dlerr.this_site"));
    DownloadEngine engine(std::nullopt, {}, fastTiming());
    setConnections(engine, 4);
    engine.start();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray path = QByteArray("/") + c.name;
        server.handle(path, [&](const LoopbackServer::Request &request) {
            const std::optional<QByteArray> range = request.header("Range");
            if (range == QByteArray("bytes=0-0")) {
                return partial(0, 0, span(0, 0, size));
            }
            if (range) {
                const QList<QByteArray> ends = range->mid(6).split('-');
                return c.ranged(ends.value(0).toLongLong(), ends.value(1).toLongLong());
            }
            if (c.whole) {
                return c.whole();
            }
            Reply reply(body);
            reply.honourRanges = false;
            return reply;
        });
        const QString fileName = QString::fromLatin1(c.name) + u".bin";
        const DownloadItem item = waitSettled(engine, add(engine, server.url(QString::fromLatin1(path)), fileName));
        if (c.completes) {
            ASSERT_EQ(item.state, DownloadState::completed) << item.errorMessage.value_or(QString()).toStdString();
            EXPECT_EQ(item.sha256, sha256(body));
            EXPECT_EQ(ostrel::test::readAll(item.fileURL().toLocalFile()), body);
            EXPECT_EQ(item.totalBytes, size);
        } else {
            EXPECT_EQ(item.state, DownloadState::failed);
            EXPECT_EQ(item.errorMessage, fetchFail);
            EXPECT_FALSE(QFile::exists(dir.filePath(fileName)));
        }
        if (QByteArrayView(c.name) == "lessThanAsked") {
            EXPECT_EQ(item.retries, 0);
            EXPECT_TRUE(item.resumable);
            EXPECT_GT(rangesOf(path).size(), 4);
        }
    }
}

TEST_F(TransferTest, PauseAndResumeFetchOnlyWhatIsMissing)
{
    const QByteArray body = patternBody(2 * 1024 * 1024);
    LoopbackServer::Reply held(body);
    held.holdAfter = 50000;
    server.serve("/held.bin", held);
    DownloadEngine engine(std::nullopt, {}, fastTiming());
    setConnections(engine, 4);
    engine.start();
    const QUuid id = add(engine, server.url(QStringLiteral("/held.bin")));
    ASSERT_TRUE(waitUntil([&] { return engine.item(id)->receivedBytes == 4 * 50000; }));
    engine.pause(id);
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 0; }));
    const DownloadItem paused = *engine.item(id);
    EXPECT_EQ(paused.state, DownloadState::paused);
    EXPECT_TRUE(QFile::exists(paused.partURL().toLocalFile()));
    const qsizetype before = server.requests().size();

    server.releaseHeld();
    engine.resume(id);
    const DownloadItem item = waitSettled(engine, id);
    ASSERT_EQ(item.state, DownloadState::completed);
    EXPECT_EQ(ostrel::test::readAll(item.fileURL().toLocalFile()), body);
    EXPECT_EQ(item.sha256, sha256(body));
    // No second probe; each segment asked only for its missing bytes.
    const QList<LoopbackServer::Request> after = server.requests().mid(before);
    ASSERT_EQ(after.size(), 4);
    for (const auto &request : after) {
        const QByteArray range = request.header("Range").value_or("");
        const qint64 first = range.mid(6, range.indexOf('-') - 6).toLongLong();
        EXPECT_EQ(first % (512 * 1024), 50000) << range.constData();
    }
}

TEST_F(TransferTest, BytesThatReachAPausedTransferAfterTheResumeAreNeitherWrittenNorCountedTwice)
{
    // A paused transfer may still be passing on bytes that reached it before
    // it saw the pause when the resumed run reads the counts and asks for the
    // rest. Here the paused transfer is held in its change report until the
    // resumed run's request arrives, with the rest of its answer waiting in
    // its socket; only then does it go on.
    const QByteArray body = patternBody(112 * 1024);
    const qint64 heldAt = 96 * 1024;
    Signal goOn;
    Signal pausedEnded;
    std::atomic<int> ranged = 0;
    server.handle("/late.bin", [&](const LoopbackServer::Request &request) {
        LoopbackServer::Reply reply(body);
        if (request.header("Range") == QByteArray("bytes=0-0")) {
            return reply;
        }
        if (++ranged == 1) {
            reply.holdAfter = heldAt;
        } else {
            goOn.raise();
            EXPECT_TRUE(pausedEnded.wait());
        }
        return reply;
    });
    DownloadEngine::Timing timing = fastTiming();
    timing.notifyInterval = 0ms;
    DownloadEngine engine(std::nullopt, {}, timing);
    Signal holding;
    std::atomic<bool> heldOnce = false;
    engine.setHandlers({ [&](const DownloadItem &item) {
                            if (item.receivedBytes == heldAt && !heldOnce.exchange(true)) {
                                threadEnd.ended = &pausedEnded;
                                holding.raise();
                                EXPECT_TRUE(goOn.wait());
                            }
                        },
        {},
        {} });
    setConnections(engine, 1);
    engine.start();
    const QUuid id = add(engine, server.url(QStringLiteral("/late.bin")));
    ASSERT_TRUE(holding.wait());
    // The rest of the first answer is sent while its reader is held.
    server.releaseHeld();
    ASSERT_TRUE(waitUntil([&] { return server.activeAnswers() == 0; }));
    engine.pause(id);
    engine.resume(id);

    const DownloadItem item = waitSettled(engine, id);
    goOn.raise();
    ASSERT_EQ(item.state, DownloadState::completed) << item.errorMessage.value_or(QString()).toStdString();
    EXPECT_EQ(item.receivedBytes, body.size());
    EXPECT_EQ(item.totalBytes, body.size());
    EXPECT_EQ(ostrel::test::readAll(item.fileURL().toLocalFile()), body);
    EXPECT_EQ(item.sha256, sha256(body));
    // The resumed run asked for the missing bytes only.
    EXPECT_EQ(rangesOf("/late.bin").value(1),
        "bytes=" + QByteArray::number(heldAt) + '-' + QByteArray::number(body.size() - 1));
}

TEST_F(TransferTest, AFileReplacedWhilePausedCompletesAsItsNewVersionAlone)
{
    // Paused with every segment part-way, then the server serves another
    // version of the file: the download must end as that version whole.
    const QByteArray first = patternBody(4 * 1024 * 1024);
    const struct {
        const char *name;
        QByteArray header;
        QByteArray firstValidator;
        QByteArray secondValidator;
        qint64 secondSize;
    } cases[] = {
        // With a validator the size may even stay the same.
        { "etag", "ETag", "\"v1\"", "\"v2\"", first.size() },
        { "lastModified",
            "Last-Modified",
            "Mon, 01 Jan 2024 10:00:00 GMT",
            "Tue, 02 Jan 2024 10:00:00 GMT",
            3 * 1024 * 1024 },
        // Without one, the new size gives the change away: longer, or shorter
        // than where a later range begins.
        { "noneLonger", {}, {}, {}, 5 * 1024 * 1024 + 7 },
        { "noneShorter", {}, {}, {}, 2 * 1024 * 1024 + 5 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray second = patternBody(c.secondSize);
        for (qsizetype i = 0; i < second.size(); i += 4096) {
            second[i] = static_cast<char>(second[i] ^ 0x5a);
        }
        std::atomic<bool> replaced = false;
        const QByteArray path = QByteArray("/") + c.name + ".bin";
        server.handle(path, [&](const LoopbackServer::Request &request) {
            LoopbackServer::Reply reply(replaced ? second : first);
            if (!c.header.isEmpty()) {
                reply.withHeader(c.header, replaced ? c.secondValidator : c.firstValidator);
            }
            if (!replaced && request.header("Range") != QByteArray("bytes=0-0")) {
                reply.holdAfter = 50000;
            }
            return reply;
        });
        DownloadEngine engine(std::nullopt, {}, fastTiming());
        setConnections(engine, 4);
        engine.start();
        const QUuid id = add(engine, server.url(QString::fromLatin1(path)));
        ASSERT_TRUE(waitUntil([&] { return engine.item(id)->receivedBytes == 4 * 50000; }));
        engine.pause(id);
        ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 0; }));
        const qsizetype before = server.requests().size();

        replaced = true;
        engine.resume(id);
        const DownloadItem item = waitSettled(engine, id);
        ASSERT_EQ(item.state, DownloadState::completed) << item.errorMessage.value_or(QString()).toStdString();
        EXPECT_EQ(item.sha256, sha256(second));
        EXPECT_EQ(item.totalBytes, second.size());
        EXPECT_EQ(ostrel::test::readAll(item.fileURL().toLocalFile()), second);
        // Each ranged request of the resumed run named the version it was
        // planned for; the file then came whole, from byte 0.
        const QList<LoopbackServer::Request> after = server.requests().mid(before);
        ASSERT_FALSE(after.isEmpty());
        for (const auto &request : after) {
            if (request.header("Range")) {
                EXPECT_EQ(
                    request.header("If-Range"), c.header.isEmpty() ? std::nullopt : std::optional(c.firstValidator));
            }
        }
        EXPECT_TRUE(std::any_of(after.cbegin(), after.cend(), [](const auto &r) { return !r.header("Range"); }));
    }
}

TEST_F(TransferTest, AResumeWithoutItsPartFileFetchesEverythingAgain)
{
    const QByteArray body = patternBody(2 * 1024 * 1024);
    LoopbackServer::Reply held(body);
    held.holdAfter = 50000;
    server.serve("/held.bin", held);
    DownloadEngine engine(std::nullopt, {}, fastTiming());
    setConnections(engine, 2);
    engine.start();
    const QUuid id = add(engine, server.url(QStringLiteral("/held.bin")));
    ASSERT_TRUE(waitUntil([&] { return engine.item(id)->receivedBytes == 2 * 50000; }));
    engine.pause(id);
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 0; }));
    const QString part = engine.item(id)->partURL().toLocalFile();
    // Cut short: the second segment's bytes are gone.
    ASSERT_TRUE(QFile::resize(part, 1024 * 1024));
    server.releaseHeld();
    engine.resume(id);
    DownloadItem item = waitSettled(engine, id);
    ASSERT_EQ(item.state, DownloadState::completed);
    EXPECT_EQ(ostrel::test::readAll(item.fileURL().toLocalFile()), body);
    EXPECT_EQ(item.sha256, sha256(body));

    // Deleted altogether.
    LoopbackServer::Reply heldAgain(body);
    heldAgain.holdAfter = 50000;
    LoopbackServer second;
    second.serve("/held.bin", heldAgain);
    const QUuid again = add(engine, second.url(QStringLiteral("/held.bin")), QStringLiteral("again.bin"));
    ASSERT_TRUE(waitUntil([&] { return engine.item(again)->receivedBytes == 2 * 50000; }));
    engine.pause(again);
    ASSERT_TRUE(waitUntil([&] { return second.heldCount() == 0; }));
    ASSERT_TRUE(QFile::remove(engine.item(again)->partURL().toLocalFile()));
    second.releaseHeld();
    engine.resume(again);
    item = waitSettled(engine, again);
    ASSERT_EQ(item.state, DownloadState::completed);
    EXPECT_EQ(ostrel::test::readAll(item.fileURL().toLocalFile()), body);
    EXPECT_EQ(item.sha256, sha256(body));
}

TEST_F(TransferTest, APartFileCutShortWhileArrivingNeverCompletesWithoutItsBytes)
{
    // The second segment has all its bytes when the part file loses its end;
    // the first one then finishes, and every count says the file is whole.
    const QByteArray body = patternBody(2 * 1024 * 1024);
    const qint64 half = body.size() / 2;
    server.handle("/cut.bin", [&](const LoopbackServer::Request &request) {
        LoopbackServer::Reply reply(body);
        if (request.header("Range").value_or("").startsWith("bytes=0-") && request.header("Range") != "bytes=0-0") {
            reply.holdAfter = 50000;
        }
        return reply;
    });
    DownloadEngine engine(std::nullopt, {}, fastTiming());
    setConnections(engine, 2);
    engine.start();
    const QUuid id = add(engine, server.url(QStringLiteral("/cut.bin")));
    ASSERT_TRUE(waitUntil([&] { return engine.item(id)->receivedBytes == 50000 + half; }));
    ASSERT_TRUE(QFile::resize(engine.item(id)->partURL().toLocalFile(), half + 1000));
    server.releaseHeld();
    DownloadItem item = waitSettled(engine, id);
    EXPECT_EQ(item.state, DownloadState::failed);
    EXPECT_EQ(item.errorMessage, L10n::lookup(u"dlerr.empty"));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("cut.bin"))));

    // Resumed, the missing bytes are fetched again.
    engine.resume(id);
    item = waitSettled(engine, id);
    ASSERT_EQ(item.state, DownloadState::completed) << item.errorMessage.value_or(QString()).toStdString();
    EXPECT_EQ(ostrel::test::readAll(item.fileURL().toLocalFile()), body);
    EXPECT_EQ(item.sha256, sha256(body));
}

TEST_F(TransferTest, RemovingADownloadInFlightLeavesNothingBehind)
{
    LoopbackServer::Reply held(patternBody(1024 * 1024));
    held.holdAfter = 100000;
    server.serve("/held.bin", held);
    DownloadEngine engine(std::nullopt, {}, fastTiming());
    engine.start();
    const QUuid id = add(engine, server.url(QStringLiteral("/held.bin")));
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() > 0; }));
    const QString part = engine.item(id)->partURL().toLocalFile();
    EXPECT_TRUE(QFile::exists(part));
    engine.remove(id, true);
    EXPECT_FALSE(engine.item(id));
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 0; }));
    server.releaseHeld();
    EXPECT_TRUE(filesInDir().isEmpty()) << filesInDir().join(u' ').toStdString();
}

TEST_F(TransferTest, PlantedLinksAreNeverWrittenThrough)
{
    const QByteArray body = patternBody(600 * 1024);
    server.serve("/file.bin", LoopbackServer::Reply(body));
    TempDir elsewhere;
    const QString victim = elsewhere.write(QStringLiteral("victim.txt"), "precious");
    DownloadEngine engine(std::nullopt, {}, fastTiming());

    // A resumed download opens its existing part file: a link there stops it.
    const QUuid resumed = add(engine, server.url(QStringLiteral("/file.bin")), std::nullopt, std::nullopt, false);
    engine.update(
        resumed, false, [&](DownloadItem &item) { DownloadEngine::applyProbe(item, body.size(), true, std::nullopt); });
    ASSERT_TRUE(QFile::link(victim, engine.item(resumed)->partURL().toLocalFile()));
    engine.startNow(resumed);
    EXPECT_EQ(waitSettled(engine, resumed).state, DownloadState::failed);
    EXPECT_EQ(ostrel::test::readAll(victim), QByteArray("precious"));
    engine.remove(resumed, false);

    // A link at the final name is a taken name, never a way out.
    ASSERT_TRUE(QFile::link(victim, dir.filePath(QStringLiteral("file.bin"))));
    const QUuid fresh = add(engine, server.url(QStringLiteral("/file.bin")));
    const DownloadItem item = waitSettled(engine, fresh);
    ASSERT_EQ(item.state, DownloadState::completed);
    EXPECT_EQ(item.fileName, QStringLiteral("file 2.bin"));
    EXPECT_EQ(ostrel::test::readAll(item.fileURL().toLocalFile()), body);
    EXPECT_EQ(ostrel::test::readAll(victim), QByteArray("precious"));
}

TEST_F(TransferTest, MediaLinksAreResolvedFirst)
{
    const QByteArray body = patternBody(4000);
    server.serve("/media", LoopbackServer::Reply(body));
    const QUrl link(QStringLiteral("https://www.example.com/watch?v=1"));
    {
        DownloadEngine engine(std::nullopt, {}, fastTiming());
        const QUuid id = engine.add(DownloadSource::api(link, QStringLiteral("video")),
            QUrl::fromLocalFile(dir.path()),
            std::nullopt,
            QStringLiteral("main"),
            std::nullopt,
            true);
        const DownloadItem item = waitSettled(engine, id);
        EXPECT_EQ(item.state, DownloadState::failed);
        EXPECT_EQ(item.errorMessage, L10n::lookup(u"dlerr.unreachable"));
    }
    std::atomic<int> resolved = 0;
    DownloadEngine engine(
        std::nullopt,
        [&](const QUrl &, const QString &kind, const ostrel::foundation::CancellationToken &) {
            ++resolved;
            EXPECT_EQ(kind, QStringLiteral("audioMP3"));
            return DownloadEngine::ResolvedFile { server.url(QStringLiteral("/media")), QStringLiteral("../Song.mp3") };
        },
        fastTiming());
    const QUuid id = engine.add(DownloadSource::api(link, QStringLiteral("audioMP3")),
        QUrl::fromLocalFile(dir.path()),
        std::nullopt,
        QStringLiteral("main"),
        std::nullopt,
        false);
    EXPECT_EQ(engine.item(id)->fileName, QStringLiteral("example-com"));
    engine.startNow(id);
    const DownloadItem item = waitSettled(engine, id);
    ASSERT_EQ(item.state, DownloadState::completed);
    EXPECT_EQ(resolved.load(), 1);
    EXPECT_FALSE(item.fileName.contains(u'/'));
    EXPECT_TRUE(item.fileName.endsWith(QStringLiteral("Song.mp3")));
    EXPECT_EQ(item.category, DownloadCategory::music);
    EXPECT_EQ(ostrel::test::readAll(item.fileURL().toLocalFile()), body);
}

TEST_F(TransferTest, APauseStopsATransferHeldBackByTheSpeedLimit)
{
    // At 1 KiB/s the first chunk puts the bucket seconds into debt, longer
    // than the wait below: the transfer waits with its connection paused,
    // and a pause must still end it at once.
    server.serve("/big.bin", LoopbackServer::Reply(QByteArray(16 * 1024 * 1024, 'x')));
    DownloadEngine engine(std::nullopt, {}, fastTiming());
    DownloadSettings settings = engine.settings();
    settings.connections = 1;
    settings.speedLimitKBps = 1;
    engine.setSettings(settings);
    engine.start();
    const QUuid id = add(engine, server.url(QStringLiteral("/big.bin")));
    ASSERT_TRUE(waitUntil([&] { return engine.item(id)->receivedBytes > 0; }));
    engine.pause(id);
    ASSERT_TRUE(waitUntil([&] { return server.activeAnswers() == 0; }));
    const DownloadItem item = *engine.item(id);
    EXPECT_EQ(item.state, DownloadState::paused);
    EXPECT_LT(item.receivedBytes, 1024 * 1024);
}

TEST_F(TransferTest, ProbeAnswersDecideSizeAndRangeSupport)
{
    struct Case {
        const char *path;
        LoopbackServer::Reply reply;
        qint64 total;
        bool resumable;
    };
    // A 206 is as long as its range: without a total, the size is unknown.
    LoopbackServer::Reply openTotal("x", 206);
    openTotal.withHeader("Content-Range", "bytes 0-0/*");
    const LoopbackServer::Reply noRange("x", 206);
    LoopbackServer::Reply plain(patternBody(5000));
    plain.honourRanges = false;
    // A 206 with more than the one byte asked for, or bytes from elsewhere:
    // its total is the size, but ranges are not served as asked.
    LoopbackServer::Reply everything(patternBody(5000), 206);
    everything.withHeader("Content-Range", "bytes 0-4999/5000");
    LoopbackServer::Reply elsewhere("x", 206);
    elsewhere.withHeader("Content-Range", "bytes 7-7/5000");
    const Case cases[] = {
        { "/ranged", LoopbackServer::Reply(patternBody(5000)), 5000, true },
        { "/plain", plain, 5000, false },
        { "/open", openTotal, -1, false },
        { "/noRange", noRange, -1, false },
        { "/everything", everything, 5000, false },
        { "/elsewhere", elsewhere, 5000, false },
    };
    DownloadEngine engine(std::nullopt, {}, fastTiming());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        server.serve(c.path, c.reply);
        const auto result = engine.probe(server.url(QString::fromLatin1(c.path)), {});
        EXPECT_EQ(result.total, c.total);
        EXPECT_EQ(result.resumable, c.resumable);
        EXPECT_EQ(result.fileName, QString::fromLatin1(c.path).mid(1));
        EXPECT_EQ(server.requests().constLast().header("Range"), QByteArray("bytes=0-0"));
    }
}

TEST_F(TransferTest, AFileOfUnprovenSizeIsWhatItsWholeBodyBrings)
{
    // The probe proves no size: a 206 whose "Content-Range" total is "*" or
    // that has none, or a 200 whose length the file has since outgrown. The
    // file then comes whole in a body that does not say its length, chunked
    // or ended by closing, and is every byte of it.
    const QByteArray body = patternBody(700 * 1024 + 17);
    using Reply = LoopbackServer::Reply;
    Reply openTotal("x", 206);
    openTotal.withHeader("Content-Range", "bytes 0-0/*");
    const Reply noRange("x", 206);
    Reply stale(patternBody(5000));
    stale.honourRanges = false;
    Reply chunked(body);
    chunked.honourRanges = false;
    chunked.chunked = true;
    Reply closing(body);
    closing.honourRanges = false;
    closing.sendLength = false;
    struct Case {
        const char *name;
        Reply probe;
        Reply whole;
    };
    const Case cases[] = {
        { "openTotalChunked", openTotal, chunked },
        { "openTotalClosing", openTotal, closing },
        { "noRangeChunked", noRange, chunked },
        { "staleChunked", stale, chunked },
        { "staleClosing", stale, closing },
    };
    DownloadEngine engine(std::nullopt, {}, fastTiming());
    engine.start();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray path = QByteArray("/") + c.name;
        server.handle(path, [&](const LoopbackServer::Request &request) {
            return request.header("Range") == QByteArray("bytes=0-0") ? c.probe : c.whole;
        });
        const QString fileName = QString::fromLatin1(c.name) + u".bin";
        const DownloadItem item = waitSettled(engine, add(engine, server.url(QString::fromLatin1(path)), fileName));
        ASSERT_EQ(item.state, DownloadState::completed) << item.errorMessage.value_or(QString()).toStdString();
        EXPECT_EQ(item.totalBytes, body.size());
        EXPECT_EQ(item.receivedBytes, body.size());
        EXPECT_EQ(item.sha256, sha256(body));
        EXPECT_EQ(ostrel::test::readAll(item.fileURL().toLocalFile()), body);
        // One request for the whole file after the probe.
        EXPECT_EQ(rangesOf(path), QList<QByteArray> { "none" });
    }
}

TEST_F(TransferTest, AServerSendingOneByteAtATimeIsGivenUpWithinTheRetryLimit)
{
    // Every range is answered with its first byte alone, announced as such.
    // Each such answer is a failed attempt, with the wait of one, and the
    // segment gives up when its attempts are spent; the bytes stay counted.
    const QByteArray body = patternBody(1024 * 1024);
    using Clock = std::chrono::steady_clock;
    struct Asked {
        Clock::time_point when;
        qint64 first = 0;
    };
    std::mutex mutex;
    QMap<qint64, QList<Asked>> askedPerSegment;
    server.handle("/trickle", [&](const LoopbackServer::Request &request) {
        const QByteArray range = request.header("Range").value_or("bytes=0-0");
        const QList<QByteArray> ends = range.mid(6).split('-');
        const qint64 first = ends.value(0).toLongLong();
        if (range != "bytes=0-0") {
            const std::lock_guard lock(mutex);
            askedPerSegment[ends.value(1).toLongLong()].append({ Clock::now(), first });
        }
        LoopbackServer::Reply reply(body.mid(first, 1), 206);
        reply.withHeader("Content-Range",
            "bytes " + QByteArray::number(first) + '-' + QByteArray::number(first) + '/'
                + QByteArray::number(body.size()));
        return reply;
    });
    DownloadEngine::Timing timing = fastTiming();
    timing.retryUnit = 20ms;
    DownloadEngine engine(std::nullopt, {}, timing);
    DownloadSettings settings = engine.settings();
    settings.connections = 2;
    settings.maxRetries = 3;
    engine.setSettings(settings);
    engine.start();
    const DownloadItem item
        = waitSettled(engine, add(engine, server.url(QStringLiteral("/trickle")), QStringLiteral("t.bin")));

    const QString fetchFail
        = L10n::lookup(u"dlerr.fetch.fail").replace(QStringLiteral("{service}"), L10n::lookup(u"dlerr.this_site"));
    EXPECT_EQ(item.state, DownloadState::failed);
    EXPECT_EQ(item.errorMessage, fetchFail);
    ASSERT_EQ(item.segments.size(), 2);
    // Two segments of maxRetries + 1 attempts each, every one counted.
    EXPECT_EQ(item.retries, 8);
    EXPECT_EQ(item.receivedBytes, 8);
    const std::lock_guard lock(mutex);
    ASSERT_EQ(askedPerSegment.size(), 2);
    for (const DownloadSegment &segment : item.segments) {
        const QList<Asked> asked = askedPerSegment.value(segment.end);
        ASSERT_EQ(asked.size(), 4);
        for (qsizetype n = 0; n < asked.size(); ++n) {
            EXPECT_EQ(asked[n].first, segment.start + n);
            // Attempt n + 1 waits 2^(n−1) units after attempt n fails.
            if (n > 0) {
                EXPECT_GE(asked[n].when - asked[n - 1].when, timing.retryUnit * (1 << (n - 1)));
            }
        }
    }
}
