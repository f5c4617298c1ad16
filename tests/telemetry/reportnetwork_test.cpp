// Reports and the update feed over the real HTTP layer, against the loopback
// server: what leaves the machine, and what each answer does to the queue.

#include "net/httpsession.h"
#include "runner/manualscheduler.h"
#include "services/apptelemetry.h"
#include "services/appupdater.h"
#include "services/netreportposter.h"
#include "services/updatefeed.h"
#include "shell/userdefaults.h"
#include "support/loopbackserver.h"
#include "support/testsupport.h"
#include "telemetry/telemetry.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using ostrel::services::AppTelemetry;
using ostrel::services::AppUpdater;
using ostrel::shell::UserDefaults;
using ostrel::telemetry::Telemetry;
using ostrel::test::LoopbackServer;

namespace {

// Gives each test its own temporary folder, settings file and HTTP session. The order of the
// members matters: the settings file's path comes from the folder and the poster is built on the
// session, so each must exist before what uses it, and is destroyed after it.
class ReportNetworkTest : public ::testing::Test {
protected:
    ostrel::test::TempDir dir;
    UserDefaults defaults { dir.filePath(u"OstrelTools.conf"_s) };
    ostrel::net::HttpSession session;
    ostrel::services::NetReportPoster poster { session };
    ostrel::test::ManualScheduler scheduler;

    // Both report addresses are derived from one host, so a test can point them at a loopback
    // server or at a closed port. The result holds pointers to the fixture's scheduler and poster,
    // so it must be gone before the fixture is. A local in the test body is.
    std::unique_ptr<AppTelemetry> telemetryFor(const QUrl &host)
    {
        return std::make_unique<AppTelemetry>(defaults,
            AppTelemetry::Config {
                .folder = dir.filePath(u"data"_s),
                .statsURL = Telemetry::statsURL(host),
                .crashURL = Telemetry::crashURL(host),
                .environment = {},
                .version = u"1.2"_s,
                .os = u"Test OS"_s,
                .language = [] { return u"en"_s; },
                .now = {},
                .scheduler = &scheduler,
                .poster = &poster,
                .wake = nullptr,
            });
    }
};

} // namespace

TEST_F(ReportNetworkTest, AnErrorReportIsPostedAsSortedJsonWithTheApplicationsAgent)
{
    LoopbackServer server;
    // The 503 is set before anything is reported, so the first post fails in a way that keeps the
    // report. The second half of the test needs it still waiting.
    server.serve("/api/crash/report", LoopbackServer::Reply(QByteArrayLiteral("{}"), 503));
    const auto telemetry = telemetryFor(server.url(u"/"_s));
    const QString code = telemetry->reportError(u"Could not read “/home/samira/x.pdf”"_s, u"tool:tools.zip"_s);
    // The answer arrives through the event loop, so nothing about the request can be checked until
    // the flush is over.
    ASSERT_TRUE(ostrel::test::waitUntil([&] { return !telemetry->flushing(); }));

    ASSERT_EQ(server.requestCount("/api/crash/report"), 1);
    const LoopbackServer::Request request = server.requests().first();
    EXPECT_EQ(request.method, QByteArrayLiteral("POST"));
    EXPECT_EQ(request.header("Content-Type"), QByteArrayLiteral("application/json"));
    EXPECT_TRUE(request.header("User-Agent").value_or(QByteArray()).startsWith("OstrelTools-Linux/"));
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    EXPECT_EQ(body.value(u"code"_s).toString(), code);
    EXPECT_EQ(body.value(u"message"_s).toString(), u"Could not read “<file>”"_s);
    // A Linux machine says so.
    EXPECT_EQ(body.value(u"platform"_s).toString(), u"linux"_s);
    EXPECT_EQ(body.value(u"device"_s).toString(), u"pc"_s);
    // Keys in sorted order, in the bytes that were sent.
    QStringList sent;
    // The raw bytes are searched because a parsed QJsonObject hands out its keys sorted, whatever
    // order was sent.
    for (const QRegularExpressionMatch &key :
        QRegularExpression(u"\"([a-z]+)\":"_s).globalMatch(QString::fromUtf8(request.body))) {
        // A match counts only if it names a top-level key, so names found solely in nested objects
        // or inside text are passed over, and a repeated one is taken once.
        if (body.contains(key.captured(1)) && !sent.contains(key.captured(1))) {
            sent.append(key.captured(1));
        }
    }
    QStringList sorted = sent;
    sorted.sort();
    EXPECT_EQ(sent, sorted);
    // Guards the pattern above, which matches lowercase names only: a key such as "osVersion"
    // would be missed, and the sizes would then differ.
    EXPECT_EQ(sent.size(), body.size());
    // A server error keeps the report for later.
    EXPECT_EQ(telemetry->pendingReports().size(), 1);

    // Refused for good (404): dropped.
    server.serve("/api/crash/report", LoopbackServer::Reply(QByteArrayLiteral("no"), 404));
    // Posts the same waiting report again, now against the 404. Once it is dropped the queue is
    // empty, and the wait ends when its key has left the settings.
    telemetry->flushPendingReports();
    ASSERT_TRUE(ostrel::test::waitUntil([&] { return !defaults.contains(AppTelemetry::pendingKey); }));
}

TEST_F(ReportNetworkTest, WithoutAServerEveryReportStaysInOrder)
{
    QUrl closed;
    {
        // The server lives just long enough to lend a port. After the inner scope nothing listens
        // there, so posts fail without any HTTP answer.
        LoopbackServer gone;
        closed = gone.url(u"/"_s);
    }
    const auto telemetry = telemetryFor(closed);
    QStringList codes;
    // Each attempt ends before the next report is made, so later ones join a queue that has
    // already failed. The three have the same text and source, yet all three codes must remain:
    // equal reports are not merged.
    for (int i = 0; i < 3; ++i) {
        codes.append(telemetry->reportError(u"e"_s, u"tool:tools.zip"_s));
        ASSERT_TRUE(ostrel::test::waitUntil([&] { return !telemetry->flushing(); }));
    }
    QStringList pending;
    for (const auto &report : telemetry->pendingReports()) {
        pending.append(report.code);
    }
    EXPECT_EQ(pending, codes);
}

TEST_F(ReportNetworkTest, TheDailyReportIsSettledOnlyWhenAccepted)
{
    LoopbackServer server;
    server.serve("/api/stats/report", LoopbackServer::Reply(QByteArrayLiteral("busy"), 500));
    const auto telemetry = telemetryFor(server.url(u"/"_s));
    // Counted before the start, so that the use is already part of the first report.
    telemetry->countToolUse(u"tools.zip"_s);
    telemetry->start();
    ASSERT_TRUE(ostrel::test::waitUntil([&] { return server.requestCount("/api/stats/report") == 1; }));
    // Changed only after the first request was seen, otherwise that one could be accepted and the
    // refusal would go untested.
    server.serve("/api/stats/report", LoopbackServer::Reply(QByteArrayLiteral("ok"), 200));
    telemetry->sendStatsIfDue();
    ASSERT_TRUE(ostrel::test::waitUntil([&] { return telemetry->loadStatsState().reportedEver; }));
    EXPECT_TRUE(telemetry->loadStatsState().tools.isEmpty());
    // The last request is the accepted one. Its counts of 1 show that the refused attempt neither
    // lost the session and the tool use nor counted them twice.
    const QJsonObject report = QJsonDocument::fromJson(server.requests().last().body).object();
    EXPECT_EQ(report.value(u"event"_s).toString(), u"report"_s);
    EXPECT_EQ(report.value(u"platform"_s).toString(), u"linux"_s);
    EXPECT_EQ(report.value(u"sessions"_s).toInt(), 1);
    EXPECT_EQ(report.value(u"tools"_s).toObject().value(u"tools.zip"_s).toInt(), 1);
}

TEST_F(ReportNetworkTest, TheUpdaterFetchesItsFeedWithVersionBucketAndLanguage)
{
    LoopbackServer server;
    // The item carries two versions, 150 and 1.5, and the channel has a link of its own. The
    // checks below expect the short version and the item's link.
    server.serve("/v1/appcast/linux.xml", LoopbackServer::Reply(QByteArrayLiteral(R"(<?xml version="1.0"?>
<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle">
 <channel><title>OstrelTools</title><link>https://ostreltools.example/</link>
  <item><title>OstrelTools 1.5</title><link>https://ostreltools.example/1.5</link>
   <enclosure url="https://ostreltools.example/OstrelTools-1.5.tar.gz" sparkle:version="150" sparkle:shortVersionString="1.5"/></item>
 </channel></rss>)")));
    ostrel::services::NetUpdateFeed feed(session);
    // Filled by the updater's callback through a reference, so it is declared first and outlives
    // the updater.
    std::optional<ostrel::services::AppcastItem> offered;
    AppUpdater updater(defaults,
        { .version = u"1.4.1"_s,
            .feedBaseOverride = QStringLiteral("http://127.0.0.1:%1").arg(server.port()),
            .language = [] { return u"ar"_s; },
            .now = {},
            .scheduler = &scheduler,
            .feed = &feed,
            .notices = { .updated = {},
                .available = [&](const ostrel::services::AppcastItem &item) { offered = item; },
                .upToDate = {},
                .failed = [](const AppUpdater::CheckFailure &failure) {
                    // A failed check is reported with its cause, where the wait below would only
                    // time out.
                    ADD_FAILURE() << AppUpdater::describe(failure).toStdString();
                } } });
    updater.start();
    updater.checkForUpdates();
    ASSERT_TRUE(ostrel::test::waitUntil([&] { return offered.has_value(); }));
    EXPECT_EQ(offered->version, u"1.5"_s);
    EXPECT_EQ(offered->page, QUrl(u"https://ostreltools.example/1.5"_s));

    const LoopbackServer::Request request = server.requests().first();
    EXPECT_EQ(request.method, QByteArrayLiteral("GET"));
    EXPECT_TRUE(request.header("User-Agent").value_or(QByteArray()).startsWith("OstrelTools-Linux/"));
    // The request target is a path with a query and no host, which QUrl accepts as a relative
    // address.
    const QUrlQuery query(QUrl(QString::fromUtf8(request.target)));
    EXPECT_EQ(query.queryItemValue(u"v"_s), u"1.4.1"_s);
    EXPECT_EQ(query.queryItemValue(u"lang"_s), u"ar"_s);
    bool ok = false;
    // A missing value also converts to 0, which could pass for a bucket; the flag tells the two
    // apart.
    const int bucket = query.queryItemValue(u"b"_s).toInt(&ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(bucket, updater.rolloutBucket());
    // Only the page is ever opened: nothing else was fetched.
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(ReportNetworkTest, AFeedThatCannotBeFetchedSaysWhy)
{
    using Problem = ostrel::services::FeedFetch::Problem;
    LoopbackServer server;
    server.serve("/missing.xml", LoopbackServer::Reply(QByteArrayLiteral("not here"), 404));
    // One byte over the limit: 4 * 1024 * 1024 + 1 = 4194305.
    server.serve("/huge.xml", LoopbackServer::Reply(QByteArray(4 * 1024 * 1024 + 1, 'x')));
    // A page that is no feed still counts as fetched, since fetching does not judge the content.
    server.serve("/page.html", LoopbackServer::Reply(QByteArrayLiteral("<html><body>hello</body></html>")));
    // A port that was listening a moment ago and no longer is.
    quint16 closedPort = 0;
    {
        LoopbackServer gone;
        closedPort = gone.port();
    }
    const QUrl closed(QStringLiteral("http://127.0.0.1:%1/v1/appcast/linux.xml").arg(closedPort));
    struct Case {
        QUrl url;
        bool online;
        std::optional<Problem> problem; // none: a body came
        QString error;
    };
    // The last two rows share one closed address and differ only in the online answer, which alone
    // turns unreachable into offline. An empty error text means that the text is not compared.
    const QList<Case> cases {
        { server.url(u"/missing.xml"_s), true, Problem::badAnswer, u"HTTP 404"_s },
        { server.url(u"/huge.xml"_s), true, Problem::badAnswer, u"> 4 MiB"_s },
        { server.url(u"/page.html"_s), true, std::nullopt, {} },
        { closed, true, Problem::unreachable, {} },
        { closed, false, Problem::offline, {} },
    };
    for (const Case &c : cases) {
        ostrel::services::NetUpdateFeed feed(session, [online = c.online] { return online; });
        QFuture<ostrel::services::FeedFetch> future = feed.fetch(c.url);
        // The answer is settled on this thread's event loop.
        ASSERT_TRUE(ostrel::test::waitUntil([&] { return future.isFinished(); }));
        const ostrel::services::FeedFetch fetched = future.result();
        // A body and a problem exclude each other: the body must be there exactly when the row
        // names no problem.
        EXPECT_EQ(fetched.body.has_value(), !c.problem.has_value()) << c.url.toString().toStdString();
        if (c.problem) {
            EXPECT_EQ(fetched.problem, *c.problem) << c.url.toString().toStdString();
        }
        if (!c.error.isEmpty()) {
            EXPECT_EQ(fetched.error, c.error);
        }
    }
}
