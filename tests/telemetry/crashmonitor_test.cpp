// The crash monitor, through a child process that crashes on purpose: what it
// writes while crashing, and the report the next launch makes of it.

#include "fakeposter.h"

#include "runner/manualscheduler.h"
#include "services/apptelemetry.h"
#include "shell/userdefaults.h"
#include "support/testsupport.h"
#include "telemetry/crashmonitor.h"
#include "telemetry/steplog.h"
#include "telemetry/telemetry.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>

#include <csignal>

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

// POSIX leaves it to the program to declare this; the probe gets the test's own environment
// through it.
extern char **environ;

using namespace Qt::StringLiterals;
using ostrel::services::AppTelemetry;
using ostrel::shell::UserDefaults;
using ostrel::telemetry::CrashMonitor;
using ostrel::telemetry::Telemetry;

namespace {

struct Ending {
    bool signalled = false;
    int number = 0; // the signal, or the exit status
};

// Runs the probe to its end and tells how it ended.
Ending runProbe(const QString &folder, const QString &defaults, const char *mode, const QStringList &steps = {})
{
    // This list owns the bytes that argv points into, so it must be complete before the first
    // pointer is taken and stay alive until the spawn.
    QList<QByteArray> arguments {
        QByteArrayLiteral(OSTREL_CRASH_PROBE), QFile::encodeName(folder), QFile::encodeName(defaults), QByteArray(mode)
    };
    for (const QString &step : steps) {
        arguments.append(step.toUtf8());
    }
    std::vector<char *> argv;
    for (QByteArray &argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        // The empty result below reads as a normal exit with status 0, so the failure has to be
        // recorded here.
        ADD_FAILURE() << "the probe did not start";
        return {};
    }
    int status = 0;
    // Waits for the probe to be gone, so the crash file is complete before a test reads it.
    waitpid(child, &status, 0);
    if (WIFSIGNALED(status)) {
        return { true, WTERMSIG(status) };
    }
    return { false, WEXITSTATUS(status) };
}

class CrashMonitorTest : public ::testing::Test {
protected:
    ostrel::test::TempDir dir;
    QString folder = dir.filePath(u"data"_s);
    QString defaultsPath = dir.filePath(u"OstrelTools.conf"_s);
    QString crashFile = QDir(folder).filePath(u"last-crash.txt"_s);
    ostrel::test::FakePoster poster;
    ostrel::test::ManualScheduler scheduler;

    // The next launch: telemetry over the same folder and settings, reports
    // answered with 503 so that they stay queued for the test to read.
    std::unique_ptr<AppTelemetry> launch(UserDefaults &defaults)
    {
        poster.answer = [](const ostrel::test::FakePoster::Post &post) {
            return std::optional<ostrel::services::PostResult>(
                { post.url.path() == u"/api/crash/report" ? 503 : 200, false });
        };
        auto telemetry = std::make_unique<AppTelemetry>(defaults,
            AppTelemetry::Config {
                .folder = folder,
                .statsURL = Telemetry::statsURL(QUrl(u"http://127.0.0.1:1"_s)),
                .crashURL = Telemetry::crashURL(QUrl(u"http://127.0.0.1:1"_s)),
                .environment = {},
                .version = u"2.0"_s,
                .os = u"Next OS"_s,
                .language = [] { return u"ar"_s; },
                .now = {},
                .scheduler = &scheduler,
                .poster = &poster,
                .wake = nullptr,
            });
        telemetry->start();
        return telemetry;
    }

    QString crashText() const { return QString::fromUtf8(ostrel::test::readAll(crashFile)); }
};

} // namespace

// For each signal, runs the probe, checks the file it left, then launches telemetry over the same
// folder and checks the report made from it. The steps pass from the dead process to the new one
// through the folder, which is why the probe waits for its step writes before crashing.
TEST_F(CrashMonitorTest, SignalsAreWrittenDownAndReportedAtTheNextLaunch)
{
    struct Case {
        const char *mode;
        int signalNumber;
    };
    const QList<Case> cases { { "segv", SIGSEGV }, { "fpe", SIGFPE }, { "abort", SIGABRT } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        // Each case starts without the settings and steps of the one before, so nothing left over
        // can mix into its report.
        QFile::remove(defaultsPath);
        QFile::remove(QDir(folder).filePath(u"steps.json"_s));
        const QStringList steps { u"10:00:00 tool:tools.zip"_s, u"10:00:01 wheel:share"_s };
        const Ending ending = runProbe(folder, defaultsPath, c.mode, steps);
        // The process still ends by its own signal.
        EXPECT_TRUE(ending.signalled);
        EXPECT_EQ(ending.number, c.signalNumber);

        const QString firstLine = u"fatal signal "_s + QString::number(c.signalNumber);
        const QString text = crashText();
        EXPECT_TRUE(text.startsWith(firstLine + u'\n')) << text.toStdString();
        EXPECT_GT(text.count(u'\n'), 3) << "one line per stack frame";
        EXPECT_EQ(QFileInfo(crashFile).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        // Taken before `launch`, which empties the file and so changes its modification time. The
        // report's `at` has to be this moment of the crash, not the time of the next launch.
        const QString crashedAt = Telemetry::timestamp(QFileInfo(crashFile).lastModified());

        UserDefaults defaults(defaultsPath);
        const auto telemetry = launch(defaults);
        ASSERT_TRUE(ostrel::test::waitUntil([&] { return poster.bodiesTo(u"/api/crash/report"_s).size() == 1; }));
        const QJsonObject report = poster.bodiesTo(u"/api/crash/report"_s).first();
        EXPECT_EQ(report.value(u"fatal"_s).toBool(), true);
        EXPECT_EQ(report.value(u"message"_s).toString(), firstLine);
        EXPECT_EQ(report.value(u"reason"_s).toString(), firstLine);
        // In the file a line break follows the first line; in the report's stack a space stands in
        // its place.
        EXPECT_TRUE(report.value(u"stack"_s).toString().startsWith(firstLine + u' '));
        EXPECT_EQ(report.value(u"screens"_s).toArray().toVariantList(), QVariantList({ steps.at(0), steps.at(1) }));
        EXPECT_EQ(report.value(u"at"_s).toString(), crashedAt);
        // Version and language come from the launch that sends the report: the probe ran as 1.0 in
        // English.
        EXPECT_EQ(report.value(u"version"_s).toString(), u"2.0"_s);
        EXPECT_EQ(report.value(u"lang"_s).toString(), u"ar"_s);
        EXPECT_TRUE(Telemetry::isValidReportCode(report.value(u"code"_s).toString()));
        // The crashed run's steps are back, and the crash file is emptied.
        EXPECT_EQ(telemetry->steps(), steps);
        EXPECT_TRUE(crashText().isEmpty());
        // The poster lives as long as the fixture, and the next case waits for exactly one crash
        // report.
        poster.posts.clear();
    }
}

TEST_F(CrashMonitorTest, UncaughtExceptionIsWrittenBeforeTheAbort)
{
    const Ending ending = runProbe(folder, defaultsPath, "exception");
    EXPECT_TRUE(ending.signalled);
    EXPECT_EQ(ending.number, SIGABRT);
    const QString text = crashText();
    // The file holds the message raw, path included; scrubbing happens only when the next launch
    // builds the report.
    EXPECT_TRUE(text.startsWith(u"uncaught std::runtime_error: cannot open /home/samira/plan.pdf\n"))
        << text.toStdString();
    // An uncaught exception ends in `abort`, so the SIGABRT handler adds its own entry after the
    // exception's. Signal 6 is SIGABRT on Linux.
    EXPECT_TRUE(text.contains(u"fatal signal 6\n"));

    UserDefaults defaults(defaultsPath);
    const auto telemetry = launch(defaults);
    ASSERT_TRUE(ostrel::test::waitUntil([&] { return !poster.bodiesTo(u"/api/crash/report"_s).isEmpty(); }));
    const QJsonObject report = poster.bodiesTo(u"/api/crash/report"_s).first();
    // Unlike a signal, whose first line doubles as the reason, an exception gets a fixed tag, so
    // its free text stays out of this field.
    EXPECT_EQ(report.value(u"reason"_s).toString(), u"uncaught-exception"_s);
    // The message is scrubbed before it leaves: no path, no file name.
    EXPECT_EQ(report.value(u"message"_s).toString(), u"uncaught std::runtime_error: cannot open <path>"_s);
    // The stack is built from the same file, so it needs scrubbing as well.
    EXPECT_FALSE(report.value(u"stack"_s).toString().contains(u"samira"));
}

TEST_F(CrashMonitorTest, NothingToReportAfterACleanRunABlankFileOrASecondLaunch)
{
    // A run that ends normally leaves the file empty: no report.
    EXPECT_EQ(runProbe(folder, defaultsPath, "exit").number, 0);
    // The file exists because the run opened it at start; its presence says nothing about a crash,
    // only its contents do.
    EXPECT_TRUE(QFileInfo::exists(crashFile));
    EXPECT_TRUE(crashText().isEmpty());

    // A crash before the file is open writes nothing and still ends the process.
    const Ending early = runProbe(folder, defaultsPath, "early");
    EXPECT_TRUE(early.signalled);
    EXPECT_EQ(early.number, SIGSEGV);
    EXPECT_TRUE(crashText().isEmpty());

    UserDefaults defaults(defaultsPath);
    ostrel::telemetry::StepLog steps;
    struct Case {
        QByteArray contents;
        std::optional<QString> message;
    };
    // Blank lines are skipped to find the message, so the last row reports "fatal signal 7" from
    // its third line. A file of white space alone holds none, and the byte 0xff cannot occur in
    // UTF-8, so the second row is refused as a whole.
    const QList<Case> cases {
        { QByteArrayLiteral(" \n\t\n  "), std::nullopt },
        { QByteArrayLiteral("\xff\xfe not text"), std::nullopt },
        { QByteArrayLiteral("\n\nfatal signal 7\nframe"), u"fatal signal 7"_s },
    };
    for (const Case &c : cases) {
        dir.write(u"data/last-crash.txt"_s, c.contents);
        const auto report
            = CrashMonitor::readLastCrash(folder, steps, u"os"_s, u"1"_s, u"en"_s, QDateTime::currentDateTimeUtc());
        EXPECT_EQ(report.has_value(), c.message.has_value()) << c.contents.toStdString();
        if (report && c.message) {
            EXPECT_EQ(report->message, *c.message);
            EXPECT_TRUE(report->fatal);
        }
        // Emptied in every case, and kept open for this run.
        EXPECT_TRUE(crashText().isEmpty());
        // A descriptor below zero would mean no file is open, and a crash in this run would then
        // leave nothing behind.
        EXPECT_GE(CrashMonitor::crashDescriptor(), 0);
        // A second launch finds nothing.
        EXPECT_FALSE(
            CrashMonitor::readLastCrash(folder, steps, u"os"_s, u"1"_s, u"en"_s, QDateTime::currentDateTimeUtc()));
    }
}
