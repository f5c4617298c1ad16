/*
 * Runs real programs, small shell scripts among them, to pin what a run returns and how it ends.
 * Success gives standard output as text, while a non-zero exit, a time limit, a cancellation and a
 * failed start are told apart by their exceptions. Where timing matters, a marker file tells the
 * test how far the script has come.
 */
#include "documents/subprocess.h"

#include "actions/actionerror.h"
#include "support/testsupport.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <future>
#include <thread>

using namespace ostrel;
using documents::Subprocess;
using foundation::CancellationSource;
using foundation::CancellationToken;

namespace {

const QString kShell = QStringLiteral("/bin/sh");

QString sh(const QString &script, const CancellationToken &token = {}, const Subprocess::Options &options = {})
{
    return Subprocess::run(kShell, { QStringLiteral("-c"), script }, token, options);
}

} // namespace

TEST(Subprocess, ReturnsStandardOutputAndPassesArgumentsUnchanged)
{
    // No shell between us and the tool: spaces, quotes and $ reach it as they are.
    const QStringList args { QStringLiteral("a b"), QStringLiteral("$HOME"), QStringLiteral("; rm -rf x"), QStringLiteral("ملف") };
    // printf repeats its format for each argument, so every one gets its own brackets; "a b" split
    // in two would print as [a][b].
    const QString out = Subprocess::run(QStringLiteral("/usr/bin/printf"), QStringList { QStringLiteral("[%s]") } + args, {});
    EXPECT_EQ(out, QStringLiteral("[a b][$HOME][; rm -rf x][ملف]"));
}

TEST(Subprocess, RunsInTheWorkingFolderWhenGiven)
{
    test::TempDir dir;
    const QString out = Subprocess::run(QStringLiteral("/bin/pwd"), {}, {}, { dir.path(), std::nullopt });
    // The temporary folder may be reached through a symbolic link, so both paths are resolved
    // before they are compared.
    EXPECT_EQ(QFileInfo(out.trimmed()).canonicalFilePath(), QFileInfo(dir.path()).canonicalFilePath());
}

TEST(Subprocess, NonZeroExitIsAFailureWithStatusAndErrorText)
{
    struct Case {
        QString script;
        int status;
        QString description;
    };
    // The description is the status followed by the error text unchanged: leading spaces and the
    // final newline stay, and no text leaves "exit 3: ".
    const Case cases[] = {
        { QStringLiteral("printf bad >&2; exit 2"), 2, QStringLiteral("exit 2: bad") },
        { QStringLiteral("exit 3"), 3, QStringLiteral("exit 3: ") },
        { QStringLiteral("printf '  spaced\\n' >&2; exit 1"), 1, QStringLiteral("exit 1:   spaced\n") },
    };
    for (const Case &c : cases) {
        try {
            sh(c.script);
            ADD_FAILURE() << c.script.toStdString();
        } catch (const Subprocess::Failure &failure) {
            EXPECT_EQ(failure.status(), c.status);
            EXPECT_EQ(failure.description(), c.description);
        }
    }
}

TEST(Subprocess, DrainsBothStreamsSoABigWriterFinishes)
{
    // Far more than a pipe holds, on both streams at once.
    const QString out = sh(QStringLiteral("head -c 3000000 /dev/zero | tr '\\0' a; head -c 3000000 /dev/zero >&2"));
    // tr turns the zero bytes into letters, so one byte is one character. If standard error were
    // not read, its writer would block on a full pipe and the run would not end.
    EXPECT_EQ(out.size(), 3000000);
}

TEST(Subprocess, OutputThatIsNotUtf8GivesEmptyText)
{
    // The bytes 0xFF and 0xFE cannot occur in UTF-8. The readable "abc" after them is dropped too.
    EXPECT_EQ(sh(QStringLiteral("printf '\\377\\376abc'")), QString());
    EXPECT_EQ(sh(QStringLiteral("printf 'ok'")), QStringLiteral("ok"));
}

TEST(Subprocess, ReturnsWhenTheToolEndsEvenIfSomethingItStartedHoldsThePipes)
{
    // The sleep inherits both pipes and outlives the shell, so waiting for the pipes to close
    // would take 30 seconds.
    const QString out = sh(QStringLiteral("sleep 30 & echo $!"));
    const pid_t straggler = out.trimmed().toInt();
    // Text that is no number converts to 0, and kill() with 0 would hit the test's own process
    // group.
    ASSERT_GT(straggler, 0);
    ::kill(straggler, SIGKILL);
}

TEST(Subprocess, AnAlreadyCancelledRunStartsNothing)
{
    test::TempDir dir;
    CancellationSource source;
    source.cancel();
    const QString marker = dir.filePath(QStringLiteral("started"));
    EXPECT_THROW(sh(QStringLiteral("touch '") + marker + u'\'', source.token()), foundation::CancelledError);
    EXPECT_FALSE(QFileInfo::exists(marker));
}

TEST(Subprocess, CancellingTerminatesTheToolAndItsChildren)
{
    test::TempDir dir;
    const QString marker = dir.filePath(QStringLiteral("started"));
    CancellationSource source;
    auto running = std::async(std::launch::async, [&] {
        // The marker is made only after the sleep has started, and wait keeps the shell alive, so
        // the cancellation meets both processes.
        sh(QStringLiteral("sleep 60 & touch '") + marker + QStringLiteral("'; wait"), source.token());
    });
    ASSERT_TRUE(test::waitUntil([&] { return QFileInfo::exists(marker); }));
    source.cancel();
    ASSERT_EQ(running.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    try {
        running.get();
        ADD_FAILURE() << "a cancelled tool should not succeed";
    } catch (const actions::ActionError &error) {
        // A tool cancelled while running gives an ActionError, unlike the CancelledError of a run
        // that was cancelled beforehand.
        EXPECT_EQ(error.errorCase(), actions::ActionError::Case::cancelled);
    }
}

TEST(Subprocess, ATimeLimitKillsTheTool)
{
    EXPECT_THROW(sh(QStringLiteral("sleep 60"), {}, { std::nullopt, std::chrono::milliseconds(200) }),
                 Subprocess::TimedOut);
}

TEST(Subprocess, AMissingProgramCannotStart)
{
    // With no process there is no exit status, so the error is a system_error and not a Failure.
    EXPECT_THROW(Subprocess::run(QStringLiteral("/nonexistent/tool"), {}, {}), std::system_error);
}
