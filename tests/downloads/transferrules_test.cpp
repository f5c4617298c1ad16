/*
 * Checks the bookkeeping rules of `DownloadEngine` and `SpeedLimiter` on plain values, with no
 * server and no real clock: byte counts, headers and time points are passed in by hand. The
 * planning and naming tests run a table of cases through a static function and compare the
 * results. The counting, retry, speed and limiter tests instead make several calls on one object,
 * so their later expectations rest on what the earlier calls left behind and the order of the
 * calls matters.
 */
#include "downloads/downloadengine.h"
#include "downloads/speedlimiter.h"
#include "localisation/l10n.h"
#include "net/httpresponse.h"

#include <gtest/gtest.h>

using namespace ostrel::downloads;
using namespace std::chrono_literals;

namespace
{

// Segment ends are inclusive, so neighbours meet without sharing a byte. `count` must not be zero,
// as it divides `total`.
QList<DownloadSegment> evenPlan(qint64 total, qint64 count)
{
    QList<DownloadSegment> plan;
    const qint64 size = total / count;
    for (qint64 i = 0; i < count; ++i) {
        // The last segment also takes the remainder of the division: 10 bytes in 3 parts give 0-2,
        // 3-5 and 6-9.
        plan.append({ i * size, i == count - 1 ? total - 1 : i * size + size - 1, 0 });
    }
    return plan;
}

} // namespace

TEST(TransferRules, SegmentPlans)
{
    struct Case {
        qint64 total;
        bool resumable;
        int connections;
        QList<DownloadSegment> plan;
    };
    // The figures fit a floor of 262144 bytes per segment and a ceiling of 16 segments. 1000000
    // bytes hold three such pieces, so 8 connections shrink to 3; 3 MiB hold twelve, so 32 shrink
    // to 12; 100 MiB stop at 16. Zero connections still give one segment, and a size of zero or -1
    // gives a single open-ended one.
    const Case cases[] = {
        { 10485760, true, 8, evenPlan(10485760, 8) },
        { 1000000, true, 8, { { 0, 333332, 0 }, { 333333, 666665, 0 }, { 666666, 999999, 0 } } },
        { 100000, true, 8, { { 0, 99999, 0 } } },
        { 100 * 1048576, true, 32, evenPlan(100 * 1048576, 16) },
        { 3 * 1048576, true, 32, evenPlan(3 * 1048576, 12) },
        { 10485760, true, 0, { { 0, 10485759, 0 } } },
        { 5000, false, 8, { { 0, 4999, 0 } } },
        { -1, false, 8, { { 0, DownloadSegment::openEnd, 0 } } },
        { 0, true, 8, { { 0, DownloadSegment::openEnd, 0 } } },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(DownloadEngine::planSegments(c.total, c.resumable, c.connections), c.plan)
            << c.total << " " << c.connections;
    }
    // Checks the helper itself against literal numbers, since it supplies expected values above:
    // 10485760 / 8 is 1310720, and the eighth segment starts at 7 * 1310720 = 9175040.
    EXPECT_EQ(evenPlan(10485760, 8).last(), (DownloadSegment { 9175040, 10485759, 0 }));
}

TEST(TransferRules, ContentDispositionNames)
{
    struct Case {
        const char *header;
        std::optional<QString> name;
    };
    // The starred parameter wins wherever it stands in the header, and only its value is
    // percent-decoded: a plain `a%20b.txt` stays as it is. Parameter names and the charset match
    // in either case. An empty name counts as no name.
    const Case cases[] = {
        { "attachment; filename*=UTF-8''na%C3%AFve%20file.txt; filename=x.txt", QString::fromUtf8("naïve file.txt") },
        { "attachment; filename=x.txt; filename*=utf-8''y.txt", QStringLiteral("y.txt") },
        { "attachment; FILENAME=\"report 2024.pdf\"", QStringLiteral("report 2024.pdf") },
        { "attachment; filename=a%20b.txt", QStringLiteral("a%20b.txt") },
        { "inline", std::nullopt },
        { "attachment; filename=", std::nullopt },
    };
    for (const Case &c : cases) {
        ostrel::net::HttpResponse response;
        response.headers.append({ QByteArray("Content-Disposition"), QByteArray(c.header) });
        EXPECT_EQ(DownloadEngine::contentDispositionFileName(response), c.name) << c.header;
    }
    EXPECT_EQ(DownloadEngine::contentDispositionFileName(ostrel::net::HttpResponse()), std::nullopt);
}

TEST(TransferRules, ProbeResultsNameOnlyUnnamedItemsAndNeverLeaveTheFolder)
{
    struct Case {
        const char *itemName;
        qint64 received;
        std::optional<QString> serverName;
        QString expected;
    };
    // The server's name is taken only while the item has a placeholder name and no bytes have
    // arrived; with 10 bytes received, `file` stays. A server name of `..` is refused, so the old
    // name remains.
    const Case cases[] = {
        { "file", 0, QStringLiteral("file.zip"), QStringLiteral("file.zip") },
        { "download", 0, QStringLiteral("movie.mp4"), QStringLiteral("movie.mp4") },
        { "clip.mp4", 0, QStringLiteral("other.zip"), QStringLiteral("clip.mp4") },
        { "file", 10, QStringLiteral("file.zip"), QStringLiteral("file") },
        { "file", 0, QStringLiteral(".."), QStringLiteral("file") },
    };
    for (const Case &c : cases) {
        DownloadItem item = DownloadItem::make(DownloadSource::direct(QUrl(QStringLiteral("https://h/file"))),
            QString::fromUtf8(c.itemName),
            QStringLiteral("/tmp/d"));
        item.connections = 8;
        item.receivedBytes = c.received;
        DownloadEngine::applyProbe(item, 10485760, true, c.serverName);
        EXPECT_EQ(item.fileName, c.expected) << c.itemName;
        EXPECT_FALSE(item.fileName.contains(u'/'));
        // The category has to follow the final name, whether or not the probe changed it.
        EXPECT_EQ(item.category, DownloadCategories::forFileName(item.fileName));
        EXPECT_EQ(item.segments.size(), 8);
        // The probe lays out a fresh plan, so the count goes back to zero too, even in the case
        // that began with 10 bytes.
        EXPECT_EQ(item.receivedBytes, 0);
        EXPECT_TRUE(item.resumable);
    }
    // A server's path is cut down to a plain name.
    DownloadItem item = DownloadItem::make(DownloadSource::direct(QUrl(QStringLiteral("https://h/file"))),
        QStringLiteral("file"),
        QStringLiteral("/tmp/d"));
    DownloadEngine::applyProbe(item, 100, false, QStringLiteral("../../etc/cron.d/job"));
    // Only the properties that matter are checked, not the exact name: no separator, no leading
    // dot, and the last path component kept at the end.
    EXPECT_FALSE(item.fileName.contains(u'/'));
    EXPECT_FALSE(item.fileName.startsWith(u'.'));
    EXPECT_TRUE(item.fileName.endsWith(QStringLiteral("job")));
}

TEST(TransferRules, CountsOpenEndsAndCompletion)
{
    DownloadItem item = DownloadItem::make(
        DownloadSource::direct(QUrl(QStringLiteral("https://h/f"))), QStringLiteral("f"), QStringLiteral("/tmp"));
    item.segments = { { 0, 99, 0 }, { 100, 199, 0 } };
    DownloadEngine::addReceived(item, 1, 30);
    DownloadEngine::addReceived(item, 0, 20);
    // The plan has no segment 5, so its 1000 bytes must not be counted: 30 + 20 leaves 50.
    DownloadEngine::addReceived(item, 5, 1000);
    EXPECT_EQ(item.receivedBytes, 50);

    item.segments = { { 0, DownloadSegment::openEnd, 0 } };
    item.totalBytes = -1;
    DownloadEngine::addReceived(item, 0, 777);
    // The size becomes known only when the stream ends. 777 bytes give an inclusive end of 776 and
    // a total of 777; the 50 counted under the earlier plan must not slip into it.
    DownloadEngine::closeOpenEnd(item, 0);
    EXPECT_EQ(item.segments[0].end, 776);
    EXPECT_EQ(item.totalBytes, 777);
    EXPECT_TRUE(item.segments[0].isDone());

    const QUrl final = QUrl::fromLocalFile(QStringLiteral("/tmp/movie 2.mp4"));
    // The expected digest stays set for all three calls below, and the item is not reset between
    // them. Each call must therefore set the state anew: completed, then failed, then completed
    // again.
    item.expectedSHA256 = QStringLiteral("aa");
    DownloadEngine::markCompleted(item, final, QStringLiteral("aa"));
    EXPECT_EQ(item.state, DownloadState::completed);
    EXPECT_EQ(item.fileName, QStringLiteral("movie 2.mp4"));
    EXPECT_TRUE(item.dateCompleted);
    DownloadEngine::markCompleted(item, final, QStringLiteral("bb"));
    EXPECT_EQ(item.state, DownloadState::failed);
    EXPECT_EQ(item.sha256, QStringLiteral("bb"));
    EXPECT_EQ(item.errorMessage, ostrel::localisation::L10n::lookup(u"dm.checksumMismatch"));
    // Without a digest there is nothing to compare.
    DownloadEngine::markCompleted(item, final, std::nullopt);
    EXPECT_EQ(item.state, DownloadState::completed);
}

TEST(TransferRules, ARetryWithoutRangesStartsItsCountAtZero)
{
    DownloadItem item = DownloadItem::make(
        DownloadSource::direct(QUrl(QStringLiteral("https://h/f"))), QStringLiteral("f"), QStringLiteral("/tmp"));
    item.totalBytes = 2000;
    item.segments = { { 0, 999, 400 }, { 1000, 1999, 300 } };
    item.receivedBytes = 700;
    DownloadEngine::restartFromFirstByte(item, 0);
    EXPECT_EQ(item.segments[0].received, 0);
    // Zero, not the 300 bytes the second segment had: a reply without ranges brings the whole file
    // again, so nothing fetched earlier may still count.
    EXPECT_EQ(item.receivedBytes, 0);
    EXPECT_EQ(item.progress(), 0);

    // A segment the plan no longer holds leaves the count of the one that
    // now fetches the file.
    item.segments = { { 0, 1999, 500 } };
    item.receivedBytes = 500;
    // Index 3 lies outside the one-segment plan, so the 500 bytes belong to another transfer and
    // stay.
    DownloadEngine::restartFromFirstByte(item, 3);
    EXPECT_EQ(item.receivedBytes, 500);
}

TEST(TransferRules, SpeedIsTheAverageOfTheLastTwoSeconds)
{
    const auto t0 = std::chrono::steady_clock::time_point(100s);
    DownloadItem item;
    QList<DownloadEngine::SpeedSample> samples;
    // An arbitrary marker: if it is still 7 after the early sample, no speed was worked out from
    // too short a span.
    item.bytesPerSecond = 7;
    DownloadEngine::recordSpeed(samples, item, t0);
    item.receivedBytes = 5000;
    DownloadEngine::recordSpeed(samples, item, t0 + 100ms);
    EXPECT_EQ(item.bytesPerSecond, 7); // within the first 0.2 s
    item.receivedBytes = 1000000;
    DownloadEngine::recordSpeed(samples, item, t0 + 1s);
    // Measured from the oldest sample, 0 bytes at `t0`: 1000000 bytes in 1 s.
    EXPECT_DOUBLE_EQ(item.bytesPerSecond, 1000000);
    item.receivedBytes = 1500000;
    DownloadEngine::recordSpeed(samples, item, t0 + 2500ms);
    // The samples at 0 and 0.1 s are gone; the oldest is at 1 s.
    EXPECT_DOUBLE_EQ(item.bytesPerSecond, 500000 / 1.5);
}

TEST(TransferRules, TokenBucket)
{
    const auto t0 = std::chrono::steady_clock::time_point(50s);
    SpeedLimiter limiter(t0);
    // After more than a second of quiet the bucket holds one second's worth.
    const auto wait = limiter.consume(16384, 1024, t0 + 3s);
    ASSERT_TRUE(wait);
    // Three quiet seconds would earn 3072 bytes, but the bucket stops at 1024. Taking 16384 leaves
    // a debt of 15360, which at 1024 bytes a second takes 15 s to clear.
    EXPECT_DOUBLE_EQ(*wait, 15.0);
    // The debt carries over: half a second later it is still 14.5 s deep.
    EXPECT_DOUBLE_EQ(*limiter.consume(0, 1024, t0 + 3500ms), 14.5);

    // A fresh limiter, as the first is still in debt. Taking exactly what the bucket holds needs
    // no wait; one more byte at the same instant does.
    SpeedLimiter exact(t0);
    EXPECT_FALSE(exact.consume(1024, 1024, t0 + 5s));
    EXPECT_TRUE(exact.consume(1, 1024, t0 + 5s));
}

TEST(TransferRules, DefaultNames)
{
    struct Case {
        DownloadSource source;
        QString name;
    };
    const Case cases[] = {
        { DownloadSource::direct(QUrl(QStringLiteral("https://h/docs/My%20Report.pdf"))),
            QStringLiteral("My Report.pdf") },
        { DownloadSource::direct(QUrl(QStringLiteral("https://h/"))), QStringLiteral("download") },
        { DownloadSource::direct(QUrl(QStringLiteral("https://h"))), QStringLiteral("download") },
        { DownloadSource::api(QUrl(QStringLiteral("https://www.example.com/v/1")), QStringLiteral("video")),
            QStringLiteral("example-com") },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(DownloadEngine::defaultFileName(c.source), c.name) << c.source.url().toString().toStdString();
    }
    const QString escaped
        = DownloadEngine::defaultFileName(DownloadSource::direct(QUrl(QStringLiteral("https://h/a/..%2F..%2Fx.sh"))));
    // `%2F` turns into a slash only on decoding, so the name has to be made harmless after that
    // step, not before.
    EXPECT_FALSE(escaped.contains(u'/') || escaped.startsWith(u'.'));
    EXPECT_TRUE(escaped.endsWith(QStringLiteral("x.sh")));
    // `download` is also the fallback of `defaultFileName`, so it must count as a placeholder for
    // a server's name to replace it.
    EXPECT_TRUE(DownloadEngine::wantsServerName(QStringLiteral("download")));
    EXPECT_TRUE(DownloadEngine::wantsServerName(QStringLiteral("file")));
    EXPECT_FALSE(DownloadEngine::wantsServerName(QStringLiteral("a.zip")));
}
