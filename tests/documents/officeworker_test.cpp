/*
 * Checks how the office worker process is kept, killed and replaced, using a fake worker that acts
 * on the text of each source file. A finished job or a refused document leaves the process running
 * for the next job, while a timeout, a crash or a cancellation ends it. A worker that cannot start
 * is remembered as unavailable. The last two tests need no process: they cover the settings
 * written into a profile and the message format.
 */
#include "office/officeinstallation.h"
#include "office/officeprotocol.h"
#include "office/officeworker.h"

#include "support/testsupport.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <future>

using namespace ostrel;
using office::OfficeError;
using office::OfficeJob;
using office::OfficeWorker;

namespace {

// The stand-in worker; `mode` picks how it starts (see fakeofficeworker.cpp).
OfficeWorker::Settings fake(const test::TempDir &dir, const QString &mode = QStringLiteral("ready"))
{
    OfficeWorker::Settings settings;
    settings.workerProgram = QStringLiteral(OSTREL_FAKE_OFFICE_WORKER);
    // The folder setting doubles as the way to hand the mode to the fake.
    settings.programFolder = mode;
    settings.profileFolder = dir.filePath(QStringLiteral("profile"));
    settings.startTimeLimit = std::chrono::seconds(10);
    // Short, so that a hanging job fails within half a second; the start limit above is generous
    // so that a slow machine does not fail the tests.
    settings.jobTimeLimit = std::chrono::milliseconds(500);
    return settings;
}

// A job whose source text tells the stand-in what to do.
OfficeJob job(const test::TempDir &dir, const QByteArray &behaviour)
{
    // The behaviour is both the file's content and part of both names: "hang" reads source-hang
    // and writes out-hang. Two jobs in one test need different texts, or they would share their
    // files.
    const QString source = dir.write(QStringLiteral("source-") + QString::fromLatin1(behaviour), behaviour);
    return { source, dir.filePath(QStringLiteral("out-") + QString::fromLatin1(behaviour)), QStringLiteral("pdf"), {}, {}, {} };
}

// Gives nullopt when the job succeeds, so comparing with a kind fails then too. Exceptions of
// other types pass through to the test.
std::optional<OfficeError::Kind> failureKind(OfficeWorker &worker, const OfficeJob &j)
{
    try {
        worker.convert(j, {});
    } catch (const OfficeError &error) {
        return error.kind();
    }
    return std::nullopt;
}

// Signal 0 only asks whether the process exists. A killed child that nobody has waited for still
// exists, so ESRCH also shows that the worker was reaped.
bool processGone(pid_t pid)
{
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

} // namespace

TEST(OfficeWorker, KeepsOneWorkerForConsecutiveJobs)
{
    test::TempDir dir;
    OfficeWorker worker(fake(dir));
    worker.convert(job(dir, "first"), {});
    const pid_t pid = worker.processId();
    // Zero means that no worker runs. Without this check two zeros would pass as the same worker
    // below.
    ASSERT_GT(pid, 0);
    worker.convert(job(dir, "second"), {});
    EXPECT_EQ(worker.processId(), pid);
    EXPECT_EQ(test::readAll(dir.filePath(QStringLiteral("out-second"))), QByteArray("second"));
}

TEST(OfficeWorker, AJobPastItsTimeLimitKillsTheWorkerAndTheNextStartsAnother)
{
    test::TempDir dir;
    OfficeWorker worker(fake(dir));
    // Starts the worker first, so that there is a real process id to compare and the hang is not
    // mixed up with a start.
    worker.convert(job(dir, "warm"), {});
    const pid_t first = worker.processId();
    EXPECT_EQ(failureKind(worker, job(dir, "hang")), OfficeError::Kind::timedOut);
    EXPECT_EQ(worker.processId(), 0);
    EXPECT_TRUE(processGone(first));
    worker.convert(job(dir, "after"), {});
    EXPECT_GT(worker.processId(), 0);
    EXPECT_NE(worker.processId(), first);
}

TEST(OfficeWorker, ACrashCostsOnlyThatJob)
{
    test::TempDir dir;
    OfficeWorker worker(fake(dir));
    EXPECT_EQ(failureKind(worker, job(dir, "crash")), OfficeError::Kind::crashed);
    worker.convert(job(dir, "after"), {});
    EXPECT_EQ(test::readAll(dir.filePath(QStringLiteral("out-after"))), QByteArray("after"));
}

TEST(OfficeWorker, ReportsWhichStageFailed)
{
    test::TempDir dir;
    OfficeWorker worker(fake(dir));
    EXPECT_EQ(failureKind(worker, job(dir, "load-error")), OfficeError::Kind::loadFailed);
    EXPECT_EQ(failureKind(worker, job(dir, "save-error")), OfficeError::Kind::saveFailed);
    // Had the failed save ended the worker, this would be 0 and could not match the id after the
    // next job.
    const pid_t pid = worker.processId();
    worker.convert(job(dir, "ok"), {});
    EXPECT_EQ(worker.processId(), pid) << "a refused document does not cost the worker";
}

TEST(OfficeWorker, CancellingKillsTheWorkerAtOnce)
{
    test::TempDir dir;
    OfficeWorker::Settings settings = fake(dir);
    // The usual 500 ms limit could end the job before the cancellation does, and the wrong error
    // would be thrown.
    settings.jobTimeLimit = std::chrono::minutes(5);
    OfficeWorker worker(settings);
    worker.convert(job(dir, "warm"), {});
    const pid_t pid = worker.processId();
    foundation::CancellationSource source;
    const OfficeJob hanging = job(dir, "hang");
    // convert() blocks, so it needs a thread of its own. The lambda refers to the worker, the job
    // and the source, which are declared before the future and so outlive it.
    auto running = std::async(std::launch::async, [&] { worker.convert(hanging, source.token()); });
    // The output file shows that the worker has taken up the job. Cancelling sooner might stop
    // convert() before there is anything to kill.
    ASSERT_TRUE(test::waitUntil([&] { return QFileInfo::exists(hanging.output); }));
    source.cancel();
    ASSERT_EQ(running.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_THROW(running.get(), foundation::CancelledError);
    EXPECT_TRUE(processGone(pid));
}

TEST(OfficeWorker, AWorkerThatCannotStartIsUnavailableAndNotRetried)
{
    test::TempDir dir;
    OfficeWorker::Settings missing = fake(dir);
    missing.workerProgram = dir.filePath(QStringLiteral("no-such-worker"));
    OfficeWorker::Settings silent = fake(dir, QStringLiteral("silent"));
    silent.startTimeLimit = std::chrono::milliseconds(300);
    // Three failed starts: a worker that refuses, a program that does not exist, and one that
    // stays silent until the 300 ms start limit.
    for (const OfficeWorker::Settings &settings : { fake(dir, QStringLiteral("refuse")), missing, silent }) {
        OfficeWorker worker(settings);
        EXPECT_EQ(failureKind(worker, job(dir, "a")), OfficeError::Kind::unavailable);
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(failureKind(worker, job(dir, "b")), OfficeError::Kind::unavailable);
        // The bound lies below the silent worker's 300 ms start limit, so a second attempt at
        // starting it could not pass.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(250)) << "no second wait";
        EXPECT_EQ(worker.processId(), 0);
    }
}

TEST(OfficeInstallation, ProfileSettingsAreAddedOnceAndTheOfficesOwnAreKept)
{
    test::TempDir dir;
    const QString profile = dir.filePath(QStringLiteral("profile"));
    ASSERT_TRUE(office::OfficeInstallation::prepareProfile(profile, office::OfficeInstallation::programFolder()));
    const QString settings = profile + QStringLiteral("/user/registrymodifications.xcu");
    QByteArray text = test::readAll(settings);
    // Each needle runs from the setting's name to its value, so a setting present with another
    // value does not match.
    for (const char *needle : { "\"MacroSecurityLevel\" oor:op=\"fuse\"><value>3<",
                                "\"ooInetProxyType\" oor:op=\"fuse\"><value>1<",
                                "\"Link\" oor:op=\"fuse\"><value>0<",
                                "\"UseDocumentOOoLockFile\" oor:op=\"fuse\"><value>false<" }) {
        EXPECT_TRUE(text.contains(needle)) << needle;
    }
    // The office adds items of its own and may change ours; ours come back, its own stay.
    text.replace("<value>3<", "<value>0<");
    // The replacement ends with the closing tag it takes the place of, which keeps the file well
    // formed.
    text.replace("</oor:items>",
                 "<item oor:path=\"/org.openoffice.Office.Common/Misc\"><prop oor:name=\"Own\" "
                 "oor:op=\"fuse\"><value>1</value></prop></item>\n</oor:items>");
    QFile file(settings);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
    file.close();
    ASSERT_TRUE(office::OfficeInstallation::prepareProfile(profile, office::OfficeInstallation::programFolder()));
    const QByteArray again = test::readAll(settings);
    // A count of 1 shows that the changed item was replaced and not joined by a second one.
    EXPECT_EQ(again.count("\"MacroSecurityLevel\""), 1);
    EXPECT_TRUE(again.contains("\"MacroSecurityLevel\" oor:op=\"fuse\"><value>3<"));
    EXPECT_TRUE(again.contains("\"Own\""));
}

TEST(OfficeProtocol, DecodesInPiecesAndStopsAtBadInput)
{
    namespace protocol = office::protocol;
    // The fields hold the characters most likely to confuse a decoder: a newline, a comma, a
    // colon, nothing at all and a zero byte.
    const protocol::Message message { "convert", std::string("a\nb,c:d", 7), "", std::string(1, '\0') };
    const std::string wire = protocol::encode(message) + protocol::encode({ "ok" });
    protocol::Decoder decoder;
    std::vector<protocol::Message> got;
    // Feeding single bytes makes the input stop at every possible place, also inside a length or a
    // field.
    for (const char c : wire) {
        decoder.feed(&c, 1);
        while (auto next = decoder.next()) {
            got.push_back(*next);
        }
    }
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], message);
    EXPECT_EQ(got[1], protocol::Message { "ok" });

    for (const std::string &bad : { std::string("x:"), std::string("1:3:abcX"), std::string("99:"), std::string("1:999999999:") }) {
        protocol::Decoder broken;
        broken.feed(bad.data(), bad.size());
        EXPECT_FALSE(broken.next()) << bad;
        // next() gives nothing for unfinished input as well, so only failed() tells bad input from
        // input still to come. The two large numbers must be refused at once, without waiting for
        // the data they announce.
        EXPECT_TRUE(broken.failed()) << bad;
    }
}
