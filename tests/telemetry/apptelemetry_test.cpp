// The telemetry service: the switch, launches, the daily report, the queue of
// error reports and the trail of steps, against a poster the test answers.

#include "actions/actionerror.h"

#include "fakeposter.h"

#include "runner/manualscheduler.h"
#include "services/apptelemetry.h"
#include "services/wakewatcher.h"
#include "shell/userdefaults.h"
#include "support/testsupport.h"
#include "telemetry/steplog.h"
#include "telemetry/telemetry.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDir>
#include <QJsonArray>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using ostrel::services::AppTelemetry;
using ostrel::services::PostResult;
using ostrel::shell::UserDefaults;
using ostrel::telemetry::CrashReport;
using ostrel::telemetry::StatsState;
using ostrel::telemetry::Telemetry;
using Post = ostrel::test::FakePoster::Post;

namespace {

const QString statsPath = u"/api/stats/report"_s;
const QString crashPath = u"/api/crash/report"_s;

// An answer that arrives with an HTTP status. The false says the connection worked; a failed one
// is { 0, true }, and an empty optional makes the poster hold the post until release().
std::optional<PostResult> answered(int status)
{
    return PostResult { status, false };
}

// Holds what the service is built on, and the service itself. `telemetry` is declared last so that
// it is destroyed first, while the defaults, poster, scheduler and wake watcher it points to still
// exist.
class AppTelemetryTest : public ::testing::Test {
protected:
    ostrel::test::TempDir dir;
    UserDefaults defaults { dir.filePath(u"OstrelTools.conf"_s) };
    ostrel::test::FakePoster poster;
    ostrel::test::ManualScheduler scheduler;
    // No connection goes by this name, so the watcher hears no real bus and wakes only when a test
    // emits didWake itself.
    ostrel::services::WakeWatcher wake { QDBusConnection(u"none"_s) };
    QProcessEnvironment environment;
    QDateTime clock { QDate(2025, 3, 4), QTime(10, 0), QTimeZone::utc() };
    std::unique_ptr<AppTelemetry> telemetry;

    // Builds the service from the fixture as it stands, so stored defaults and environment
    // variables have to be set before the call. The clock is read through `this` at each use and
    // can be moved later. A second call replaces the service, and references from the first one
    // dangle.
    AppTelemetry &make()
    {
        telemetry = std::make_unique<AppTelemetry>(defaults,
            AppTelemetry::Config {
                .folder = dir.filePath(u"data"_s),
                .statsURL = Telemetry::statsURL(QUrl(u"http://127.0.0.1:1"_s)),
                .crashURL = Telemetry::crashURL(QUrl(u"http://127.0.0.1:1"_s)),
                .environment = environment,
                .version = u"1.4.1"_s,
                .os = u"Test OS 1"_s,
                .language = [] { return u"en"_s; },
                .now = [this] { return clock; },
                .scheduler = &scheduler,
                .poster = &poster,
                .wake = &wake,
            });
        return *telemetry;
    }

    // The event names posted to the stats address, in the order sent; crash reports go to another
    // path and are left out.
    QStringList events() const
    {
        QStringList names;
        for (const QJsonObject &body : poster.bodiesTo(statsPath)) {
            names.append(body.value(u"event"_s).toString());
        }
        return names;
    }

    // Queues a report by reporting an error, without sending it (503).
    QString queueOne(const QString &description = u"e"_s)
    {
        const auto previous = poster.answer;
        poster.answer = [](const Post &) { return answered(503); };
        const QString code = telemetry->reportError(description, u"tool:tools.zip"_s);
        // The flush has to end before the earlier answer is put back; otherwise that answer could
        // reply to this post and drop the report from the queue.
        EXPECT_TRUE(settled());
        poster.answer = previous;
        return code;
    }

    // Waits until no flush is out.
    bool settled()
    {
        return ostrel::test::waitUntil([&] { return !telemetry->flushing(); });
    }

    // Read in queue order, so a comparison with a list of codes checks the order as well as the
    // contents.
    QStringList pendingCodes() const
    {
        QStringList codes;
        for (const CrashReport &report : telemetry->pendingReports()) {
            codes.append(report.code);
        }
        return codes;
    }
};

} // namespace

TEST_F(AppTelemetryTest, TheSwitchIsOnUnlessStoredOff)
{
    struct Case {
        std::optional<QVariant> stored;
        bool on;
    };
    // Only false, as a bool or as the text "false", is expected to switch off. The number 0 is the
    // case to watch: QVariant::toBool() would make it false, yet the switch has to stay on.
    const QList<Case> cases {
        { std::nullopt, true },
        { QVariant(false), false },
        { QVariant(true), true },
        { QVariant(u"yes"_s), true },
        { QVariant(0), true },
        { QVariant(u"false"_s), false },
    };
    for (const Case &c : cases) {
        if (c.stored) {
            defaults.setValue(AppTelemetry::enabledKey, *c.stored);
        } else {
            // All cases share one defaults store, so the absent case clears the key instead of
            // relying on its place at the head of the list.
            defaults.remove(AppTelemetry::enabledKey);
        }
        EXPECT_EQ(make().enabled(), c.on) << (c.stored ? c.stored->toString().toStdString() : "absent");
    }
}

TEST_F(AppTelemetryTest, TurningOffSendsOptoutAndDeletesEverythingCounted)
{
    AppTelemetry &service = make();
    // One count and one queued report, so that both stored keys exist and their absence further
    // down shows that they were deleted.
    service.countToolUse(u"tools.zip"_s);
    queueOne();
    ASSERT_EQ(service.pendingReports().size(), 1);

    service.setEnabled(false);
    ASSERT_TRUE(ostrel::test::waitUntil([&] { return events().contains(u"optout"_s); }));
    // keys() lists an object's keys in sorted order. The exact match shows that the goodbye
    // carries no counts, version or system name.
    EXPECT_EQ(poster.bodiesTo(statsPath).last().keys(), (QStringList { u"app"_s, u"event"_s }));
    EXPECT_FALSE(defaults.contains(AppTelemetry::stateKey));
    EXPECT_FALSE(defaults.contains(AppTelemetry::pendingKey));
    EXPECT_EQ(defaults.value(AppTelemetry::enabledKey).toBool(), false);

    // Off: no counting, no queue, no post; a code all the same.
    const int posts = static_cast<int>(poster.posts.size());
    // Each of these three calls would post or store something if the switch were on. The repeated
    // setEnabled(false) changes nothing, so it must not send a second "optout".
    service.countToolUse(u"tools.zip"_s);
    EXPECT_TRUE(Telemetry::isValidReportCode(service.reportError(u"e"_s, u"tool:tools.zip"_s)));
    service.setEnabled(false);
    EXPECT_FALSE(defaults.contains(AppTelemetry::stateKey));
    EXPECT_FALSE(defaults.contains(AppTelemetry::pendingKey));
    EXPECT_EQ(poster.posts.size(), posts);

    // On again: "optin", and counting starts from nothing.
    service.setEnabled(true);
    ASSERT_TRUE(ostrel::test::waitUntil([&] { return events().contains(u"optin"_s); }));
    service.countToolUse(u"tools.zip"_s);
    // The tool was used three times in this test: before the switch went off, while it was off,
    // and now. Only the last may count, hence 1.
    EXPECT_EQ(service.loadStatsState().tools, (QMap<QString, int> { { u"tools.zip"_s, 1 } }));
}

TEST_F(AppTelemetryTest, LaunchCountsASessionAndSendsTheDailyReportOnce)
{
    AppTelemetry &service = make();
    // Two sessions and one tool use left over from earlier launches; start() adds its own session,
    // so the report has to say 3.
    StatsState stored;
    stored.sessions = 2;
    stored.tally(u"tools.zip"_s);
    service.saveStatsState(stored);

    service.start();
    // Waits for the stored state and not for the post, because the counts are cleared only once
    // the answer has been handled.
    ASSERT_TRUE(ostrel::test::waitUntil([&] { return service.loadStatsState().reportedEver; }));
    ASSERT_EQ(events(), QStringList { u"report"_s });
    const QJsonObject report = poster.bodiesTo(statsPath).first();
    EXPECT_EQ(report.value(u"sessions"_s).toInt(), 3);
    EXPECT_EQ(report.value(u"tools"_s).toObject().value(u"tools.zip"_s).toInt(), 1);
    EXPECT_EQ(report.value(u"os"_s).toString(), u"Test OS 1"_s);
    EXPECT_EQ(report.value(u"version"_s).toString(), u"1.4.1"_s);
    const StatsState settled = service.loadStatsState();
    EXPECT_EQ(settled.sessions, 0);
    EXPECT_TRUE(settled.tools.isEmpty());
    EXPECT_EQ(settled.lastDay, u"2025-03-04"_s);

    // The 3 h timer finds nothing due on the same UTC day, then, after
    // midnight UTC, the next day's report.
    service.countToolUse(u"share.copyPath"_s);
    // The scheduler runs timers but does not move `clock`, so the date is still 4 March and no
    // report is due.
    scheduler.advance(3h);
    EXPECT_EQ(events().size(), 1);
    // 10:00 plus 14 hours is 00:00 UTC on 5 March, the first moment of a new day; the next 3 h
    // tick finds a report due.
    clock = clock.addSecs(14 * 3600);
    scheduler.advance(3h);
    ASSERT_TRUE(ostrel::test::waitUntil([&] { return events().size() == 2; }));
    EXPECT_EQ(
        poster.bodiesTo(statsPath).last().value(u"tools"_s).toObject().keys(), QStringList { u"share.copyPath"_s });

    // A wake sends what is due 20 s later.
    clock = clock.addDays(1);
    Q_EMIT wake.didWake();
    scheduler.advance(19s);
    EXPECT_EQ(events().size(), 2);
    scheduler.advance(1s);
    ASSERT_TRUE(ostrel::test::waitUntil([&] { return events().size() == 3; }));
}

TEST_F(AppTelemetryTest, AnUndeliveredDailyReportIsBuiltAgainWithTheGrownCounts)
{
    poster.answer = [](const Post &) { return answered(500); };
    AppTelemetry &service = make();
    service.countToolUse(u"tools.zip"_s);
    service.start();
    ASSERT_TRUE(ostrel::test::waitUntil([&] { return events().size() == 1; }));
    // The 500 leaves the day unreported, which is why sendStatsIfDue() can try again below with
    // the clock unmoved.
    EXPECT_FALSE(service.loadStatsState().reportedEver);

    service.countToolUse(u"tools.zip"_s);
    poster.answer = [](const Post &) { return answered(200); };
    service.sendStatsIfDue();
    ASSERT_TRUE(ostrel::test::waitUntil([&] { return service.loadStatsState().reportedEver; }));
    // One use before the failed report and one after it: the second body holds both, so the
    // failure lost nothing and the first body was not simply sent again.
    EXPECT_EQ(poster.bodiesTo(statsPath).last().value(u"tools"_s).toObject().value(u"tools.zip"_s).toInt(), 2);
}

TEST_F(AppTelemetryTest, SwitchedOffAtLaunchNothingIsCountedOrArmed)
{
    defaults.setValue(AppTelemetry::enabledKey, false);
    AppTelemetry &service = make();
    service.start();
    // A missing state key shows that start() did not even count the session. With no timer
    // pending, and none added by the wake, nothing can fire later either.
    EXPECT_FALSE(defaults.contains(AppTelemetry::stateKey));
    EXPECT_EQ(scheduler.pendingCount(), 0);
    Q_EMIT wake.didWake();
    EXPECT_EQ(scheduler.pendingCount(), 0);
    EXPECT_TRUE(poster.posts.isEmpty());
}

TEST_F(AppTelemetryTest, PendingReportsStayOnlyForServerErrorsAndFailures)
{
    AppTelemetry &service = make();
    const QStringList codes { queueOne(u"a"_s), queueOne(u"b"_s), queueOne(u"c"_s), queueOne(u"d"_s) };
    ASSERT_EQ(pendingCodes(), codes);

    // Answers in order: 503 keeps, 404 and 200 drop, no connection keeps.
    const QList<PostResult> answers { { 503, false }, { 404, false }, { 200, false }, { 0, true } };
    int next = 0;
    poster.answer = [&](const Post &post) {
        // Only crash posts use up the list, so a stats post in between cannot shift the answers.
        // The modulo keeps the index in range if more than four arrive, and the check on `next`
        // then fails instead of the lookup.
        return post.url.path() == crashPath ? std::optional<PostResult>(answers.at(next++ % 4)) : answered(200);
    };
    service.flushPendingReports();
    ASSERT_TRUE(settled());
    EXPECT_EQ(next, 4);
    // Reports a (503) and d (no connection) stay, in their old order; b (404) goes although the
    // server refused it, like the delivered c.
    EXPECT_EQ(pendingCodes(), (QStringList { codes.at(0), codes.at(3) }));

    // Everything delivered: the key goes.
    poster.answer = [](const Post &) { return answered(201); };
    service.flushPendingReports();
    ASSERT_TRUE(ostrel::test::waitUntil([&] { return !defaults.contains(AppTelemetry::pendingKey); }));
}

TEST_F(AppTelemetryTest, TheQueueKeepsTheNewestTwenty)
{
    make();
    QStringList codes;
    // One more than the queue holds. The first code falls out, and mid(1) expects the other 20 in
    // the order they were queued.
    for (int i = 0; i < 21; ++i) {
        codes.append(queueOne());
    }
    EXPECT_EQ(pendingCodes(), codes.mid(1));
}

TEST_F(AppTelemetryTest, ReportsQueuedDuringAFlushAreKeptAndSent)
{
    AppTelemetry &service = make();
    const QString first = queueOne();
    // With no answer the poster holds the post, which keeps the flush out for as long as the test
    // needs.
    poster.answer = [](const Post &) { return std::optional<PostResult>(); };
    service.flushPendingReports();
    ASSERT_EQ(poster.heldCount(), 1);
    // A second error while the first flush is out.
    const QString second = service.reportError(u"e"_s, u"tool:tools.zip"_s);
    EXPECT_EQ(poster.heldCount(), 1) << "one flush at a time";
    // Set before the release, because the service then goes on to the second report, which would
    // be held as well under the old answer.
    poster.answer = [](const Post &) { return answered(200); };
    poster.release({ 200, false });
    ASSERT_TRUE(ostrel::test::waitUntil([&] { return !defaults.contains(AppTelemetry::pendingKey); }));
    const QList<QJsonObject> sent = poster.bodiesTo(crashPath);
    ASSERT_GE(sent.size(), 2);
    // The last two posts are compared, not the first two, since queueOne() already sent the first
    // report once and got a 503 for it.
    EXPECT_EQ(sent.at(sent.size() - 2).value(u"code"_s).toString(), first);
    EXPECT_EQ(sent.last().value(u"code"_s).toString(), second);
}

TEST_F(AppTelemetryTest, TurningReportsOffDuringAFlushSendsNoMoreAndKeepsNothing)
{
    AppTelemetry &service = make();
    queueOne(u"a"_s);
    queueOne(u"b"_s);
    // queueOne() has posted to the crash address already, so the check at the end counts from
    // here.
    const qsizetype before = poster.bodiesTo(crashPath).size();
    // Crash posts are held while stats posts get a 200, so "optout" can go through with a flush
    // still out.
    poster.answer
        = [](const Post &post) { return post.url.path() == crashPath ? std::optional<PostResult>() : answered(200); };
    service.flushPendingReports();
    ASSERT_EQ(poster.heldCount(), 1);
    service.setEnabled(false);
    // A 503 normally keeps a report in the queue. Coming after the switch went off, it must not
    // write the deleted queue back.
    poster.release({ 503, false });
    ASSERT_TRUE(ostrel::test::waitUntil([&] { return events().contains(u"optout"_s); }));
    ASSERT_TRUE(settled());
    EXPECT_EQ(poster.bodiesTo(crashPath).size(), before + 1) << "the declined report b was not sent";
    EXPECT_FALSE(defaults.contains(AppTelemetry::pendingKey));
}

TEST_F(AppTelemetryTest, SuppressedSendingCountsAsDelivered)
{
    // Set before make(), since the service is handed the environment when it is built.
    environment.insert(u"CI"_s, QString());
    AppTelemetry &service = make();
    service.countToolUse(u"tools.zip"_s);
    service.reportError(u"e"_s, u"tool:tools.zip"_s);
    // Nothing is posted, yet the queue empties here and the daily report is marked as sent below,
    // so counts and reports do not pile up where sending is suppressed.
    ASSERT_TRUE(ostrel::test::waitUntil([&] { return !defaults.contains(AppTelemetry::pendingKey); }));
    service.start();
    ASSERT_TRUE(ostrel::test::waitUntil([&] { return service.loadStatsState().reportedEver; }));
    service.setEnabled(false);
    // Gives a post still waiting in the event loop the chance to show up before the list is
    // checked; "optout" is suppressed too.
    QCoreApplication::processEvents();
    EXPECT_TRUE(poster.posts.isEmpty());
}

TEST_F(AppTelemetryTest, AnErrorReportCarriesTheScrubbedErrorAndTheSteps)
{
    AppTelemetry &service = make();
    service.recordStep(u"09:59:00 tool:tools.zip"_s);
    poster.answer = [](const Post &) { return answered(503); };
    // The file name is in both the error and the message shown to the user, so it has to be
    // scrubbed from each: from `message` and from the head of `stack`.
    const auto error = std::make_exception_ptr(ostrel::actions::ActionError::cannotWrite(u"holiday.png"_s));
    const QString code = service.reportFailure(error, u"Could not save “holiday.png”."_s, u"tool:tools.zip"_s);
    ASSERT_TRUE(ostrel::test::waitUntil([&] { return !poster.bodiesTo(crashPath).isEmpty(); }));
    const QJsonObject report = poster.bodiesTo(crashPath).first();
    EXPECT_EQ(report.value(u"code"_s).toString(), code);
    EXPECT_EQ(report.value(u"message"_s).toString(), u"Could not save “<file>”."_s);
    EXPECT_EQ(report.value(u"reason"_s).toString(), u"tool:tools.zip"_s);
    EXPECT_EQ(report.value(u"fatal"_s).toBool(), false);
    EXPECT_EQ(report.value(u"at"_s).toString(), u"2025-03-04T10:00:00.000Z"_s);
    EXPECT_EQ(report.value(u"screens"_s).toArray().toVariantList(), QVariantList { u"09:59:00 tool:tools.zip"_s });
    const QStringList stack = report.value(u"stack"_s).toString().split(u" | "_s);
    // The stack is one string with its parts joined by " | ": first the error's head, then at
    // least one symbol and at most stackSymbols of them.
    EXPECT_EQ(stack.first(), u"cannotWrite(\"<file>\")"_s);
    EXPECT_GE(stack.size(), 2);
    EXPECT_LE(stack.size(), 1 + AppTelemetry::stackSymbols);

    struct HeadCase {
        std::exception_ptr error;
        QString head;
    };
    // Errors of the app's own show their case and detail. A standard exception shows its type but
    // not its text, so "boom" is missing. system_error derives from runtime_error and still has to
    // appear under its own name, with its code: permission_denied is 13 on Linux.
    const QList<HeadCase> heads {
        { std::make_exception_ptr(ostrel::actions::ActionError::unsupportedInput()), u"unsupportedInput"_s },
        { std::make_exception_ptr(ostrel::actions::ActionError::failed(u"x"_s)), u"failed(\"x\")"_s },
        { std::make_exception_ptr(std::runtime_error("boom")), u"std::runtime_error"_s },
        { std::make_exception_ptr(std::system_error(std::make_error_code(std::errc::permission_denied))),
            u"std::system_error 13"_s },
    };
    for (const HeadCase &c : heads) {
        EXPECT_EQ(AppTelemetry::errorHead(c.error), c.head);
    }
}

TEST_F(AppTelemetryTest, StepsKeepTheLastTwentyInMemoryAndOnDisk)
{
    AppTelemetry &service = make();
    for (int i = 1; i <= 25; ++i) {
        // Each step is 80 characters, a two-digit number, a space and 77 x's, so the cut to 60
        // shows. Of 25 steps the first five fall out, and the oldest one left starts with "06".
        service.recordStep(QStringLiteral("%1 ").arg(i, 2, 10, QLatin1Char('0')) + QString(77, u'x'));
    }
    // The file has to be complete before it is read back, so this waits for writes still under
    // way.
    service.waitForStepWrites();
    const QStringList lines = service.steps();
    ASSERT_EQ(lines.size(), 20);
    EXPECT_TRUE(lines.first().startsWith(u"06 "));
    EXPECT_EQ(lines.first().size(), 60);
    const auto onDisk = ostrel::telemetry::StepLog::decode(
        ostrel::test::readAll(QDir(dir.filePath(u"data"_s)).filePath(u"steps.json"_s)));
    ASSERT_TRUE(onDisk);
    EXPECT_EQ(*onDisk, lines);
}

TEST_F(AppTelemetryTest, UnreadableStoredDataFallsBack)
{
    // Both values are valid JSON with a wrong type inside: text where a number belongs, and a
    // number where the code's text belongs.
    defaults.setValue(AppTelemetry::stateKey, QByteArrayLiteral("{\"sessions\":\"many\"}"));
    defaults.setValue(AppTelemetry::pendingKey, QByteArrayLiteral("[{\"code\":1}]"));
    AppTelemetry &service = make();
    EXPECT_EQ(service.loadStatsState(), StatsState::empty());
    // A flush leaves unreadable reports alone; the next queued report replaces them.
    service.flushPendingReports();
    EXPECT_EQ(defaults.value(AppTelemetry::pendingKey).toByteArray(), QByteArrayLiteral("[{\"code\":1}]"));
    const QString code = queueOne();
    EXPECT_EQ(pendingCodes(), QStringList { code });
}

namespace {

// Counts every "PrepareForSleep" signal, whatever its argument.
class SleepSignals final : public QObject {
    Q_OBJECT
public:
    int seen = 0;
public Q_SLOTS:
    void prepareForSleep(bool) { ++seen; }
};

} // namespace

TEST(WakeWatcher, OnlyTheEndOfASleepOnTheBusIsAWake)
{
    // The session bus takes the place of the system bus, where logind sends this signal, so the
    // test can send it itself without privileges.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        GTEST_SKIP() << "no session bus";
    }
    ostrel::services::WakeWatcher watcher(bus);
    int wakes = 0;
    QObject::connect(&watcher, &ostrel::services::WakeWatcher::didWake, &watcher, [&wakes] { ++wakes; });
    SleepSignals all;
    const QString path = u"/org/freedesktop/login1"_s;
    const QString interface = u"org.freedesktop.login1.Manager"_s;
    // An empty service name matches any sender, so this slot also hears the test's own connection.
    bus.connect(QString(), path, interface, u"PrepareForSleep"_s, &all, SLOT(prepareForSleep(bool)));

    const QString name = u"ostrel-wake-sender"_s;
    QDBusConnection sender = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
    // The signal carries true before a sleep and false after it, so only the second of the three
    // is a wake.
    for (const bool starting : { true, false, true }) {
        QDBusMessage signal = QDBusMessage::createSignal(path, interface, u"PrepareForSleep"_s);
        signal << starting;
        sender.send(signal);
    }
    // Waiting for all three makes the count below final: the one false comes before the last
    // signal, so its wake has been handled by then, and a wrong wake from the first would show as
    // well.
    EXPECT_TRUE(ostrel::test::waitUntil([&] { return all.seen == 3; }));
    EXPECT_EQ(wakes, 1);
    // Qt keeps a named connection registered until it is dropped by name; otherwise a later
    // connectToBus() with this name would get the old one back.
    QDBusConnection::disconnectFromBus(name);
}

#include "apptelemetry_test.moc"
