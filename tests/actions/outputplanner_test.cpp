/*
 * Checks how outputs are named, written and cleaned up on a real disk. A planner picks the folder
 * and reserves a free name there, and a writer then fills a scratch path that becomes the output
 * only once it is whole. If the writer fails, the scratch goes and the error is put in terms of
 * the output's name. Reservations are seen by other runs too, so one test starts a second process
 * to hold a name. Several tests list hidden entries as well, because claims and scratch files must
 * not be left behind.
 */
#include "actions/actionerror.h"
#include "actions/outputplanner.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <cerrno>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

using namespace ostrel::actions;
using ostrel::test::TempDir;

namespace
{

// Gives the last part of the path, so expectations do not depend on where the temporary directory
// lies. A path ending in a slash would give an empty name.
QString nameOf(const QUrl &url)
{
    return QFileInfo(url.toLocalFile()).fileName();
}

// Returns the error for comparison. Other exception types pass through to the test framework, and
// if nothing is thrown the test is marked as failed and a placeholder error is returned.
template <typename F> ActionError catchActionError(F f)
{
    try {
        f();
    } catch (const ActionError &e) {
        return e;
    }
    ADD_FAILURE() << "no ActionError thrown";
    return ActionError::nothingToDo();
}

// Evaluates `f` as an unprivileged user: root may write anywhere, so folder
// permissions only mean something to another user.
template <typename F> bool asUnprivilegedUser(F f)
{
    if (::geteuid() != 0) {
        return f();
    }
    // A process that gives up root cannot take it back, so the switch happens in a child and the
    // parent stays as it was.
    const pid_t child = ::fork();
    if (child == 0) {
        // The group goes first: once the user id is dropped, the process may no longer change its
        // group. The child leaves through _exit, so destructors such as TempDir's do not run there
        // and delete the folder under the parent.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ::_exit(2);
        }
        ::_exit(f() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // Only the exit code comes back: 0 for true, 1 for false, 2 if the switch of user failed. A
    // child that crashed also counts as false.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

TEST(OutputPlanner, NumbersTakenNamesAndHandlesExtensions)
{
    TempDir dir;
    const QUrl folder = QUrl::fromLocalFile(dir.path());
    const OutputPlanner planner;
    EXPECT_EQ(nameOf(planner.uniqueURL(folder, QStringLiteral("photo"), QStringLiteral("png"))), u"photo.png");
    // One leading dot in the extension is dropped, so ".png" competes with "png" for the same
    // name. Numbering starts at 2 and counts reservations, as no file exists yet.
    EXPECT_EQ(nameOf(planner.uniqueURL(folder, QStringLiteral("photo"), QStringLiteral(".png"))), u"photo 2.png");
    EXPECT_EQ(nameOf(planner.uniqueURL(folder, QStringLiteral("photo"), QStringLiteral("png"))), u"photo 3.png");
    // An empty extension adds no dot.
    EXPECT_EQ(nameOf(planner.uniqueURL(folder, QStringLiteral("notes"), QString())), u"notes");
    // Only the first dot is dropped: "..tar" becomes ".tar", and the joining dot makes
    // "archive..tar".
    EXPECT_EQ(nameOf(planner.uniqueURL(folder, QStringLiteral("archive"), QStringLiteral("..tar"))), u"archive..tar");
    // A reserved name holds nothing until its output is whole.
    for (const char *name : { "photo.png", "photo 2.png", "photo 3.png", "notes", "archive..tar" }) {
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(QString::fromLatin1(name)))) << name;
    }

    // Unlike a reservation, this puts an empty file on disk at once, so the name is taken without
    // any planner.
    const QUrl made = OutputPlanner::createUniqueFile(folder, QStringLiteral("fresh"), QStringLiteral("txt"));
    const QFileInfo info(made.toLocalFile());
    EXPECT_EQ(info.size(), 0);
    struct stat st {
    };
    ASSERT_EQ(::stat(QFile::encodeName(info.filePath()).constData(), &st), 0);
    // The mask leaves the permission bits alone; the file must be readable by others, not private
    // as temporary files usually are.
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    EXPECT_EQ(nameOf(OutputPlanner::createUniqueFile(folder, QStringLiteral("fresh"), QStringLiteral("txt"))),
        u"fresh 2.txt");
}

TEST(OutputPlanner, OutputNamesFromSourceAndSuffix)
{
    TempDir dir;
    const QUrl source = dir.url(QStringLiteral("report.pdf"));
    // The source exists on disk, which makes "report.pdf" a taken name for the case further down.
    dir.write(QStringLiteral("report.pdf"), "%PDF");
    const OutputPlanner planner(std::nullopt, QUrl::fromLocalFile(dir.mkdir(QStringLiteral("fallback"))));
    EXPECT_EQ(nameOf(planner.outputURL(source, QStringLiteral("signed"), QStringLiteral("pdf"))), u"report-signed.pdf");
    // No suffix means no hyphen, while an empty suffix still counts as one and gives
    // "report-.txt".
    EXPECT_EQ(nameOf(planner.outputURL(source, std::nullopt, QStringLiteral("txt"))), u"report.txt");
    EXPECT_EQ(nameOf(planner.outputURL(source, QString(), QStringLiteral("txt"))), u"report-.txt");
    // The source itself is never overwritten. As only its own folder holds a "report.pdf", the
    // number also shows that the output is planned beside the source and not in the fallback.
    EXPECT_EQ(nameOf(planner.outputURL(source, std::nullopt, QStringLiteral("pdf"))), u"report 2.pdf");
    // A given base name replaces the source's stem altogether.
    EXPECT_EQ(
        nameOf(planner.outputURL(source, std::nullopt, QStringLiteral("png"), QStringLiteral("page"))), u"page.png");
}

TEST(OutputPlanner, TenThousandNamesThenFolderError)
{
    TempDir dir;
    const QUrl folder = QUrl::fromLocalFile(dir.path());
    dir.write(QStringLiteral("photo.png"));
    // With "photo.png" this takes 9999 names, leaving 10000 as the last number the planner will
    // try.
    for (int n = 2; n <= 9999; ++n) {
        dir.write(QStringLiteral("photo %1.png").arg(n));
    }
    const OutputPlanner planner;
    EXPECT_EQ(nameOf(planner.uniqueURL(folder, QStringLiteral("photo"), QStringLiteral("png"))), u"photo 10000.png");
    // The call above reserved the last name without creating a file, so this one runs out and must
    // throw instead of searching on.
    const ActionError error
        = catchActionError([&] { planner.uniqueURL(folder, QStringLiteral("photo"), QStringLiteral("png")); });
    // The message carries the folder's name, not its full path.
    EXPECT_EQ(error, ActionError::cannotWriteFolder(QFileInfo(dir.path()).fileName()));
}

TEST(OutputPlanner, RefusedOrMissingFolderIsAFolderError)
{
    TempDir dir;
    const OutputPlanner planner;
    // A missing folder is reported, not created.
    const ActionError missing = catchActionError(
        [&] { planner.uniqueURL(dir.url(QStringLiteral("gone")), QStringLiteral("a"), QStringLiteral("png")); });
    EXPECT_EQ(missing, ActionError::cannotWriteFolder(QStringLiteral("gone")));
    // sysfs refuses new files even to root.
    const ActionError refused = catchActionError(
        [&] { planner.uniqueURL(QUrl::fromLocalFile(QStringLiteral("/sys")), QStringLiteral("a"), QString()); });
    EXPECT_EQ(refused, ActionError::cannotWriteFolder(QStringLiteral("sys")));
}

TEST(OutputPlanner, FolderChoice)
{
    TempDir dir;
    const QUrl fallback = QUrl::fromLocalFile(dir.mkdir(QStringLiteral("fallback")));
    const QUrl custom = QUrl::fromLocalFile(dir.mkdir(QStringLiteral("custom")));
    const QString promised = dir.mkdir(QStringLiteral("ostrel-promised-1234"));
    // Differs from the folder above in letter case only, to show that the prefix is matched
    // exactly.
    const QString otherCase = dir.mkdir(QStringLiteral("Ostrel-Promised-1234"));
    const QString readOnly = dir.mkdir(QStringLiteral("readonly"));
    // The modes set next matter to the other user: 0755 lets them reach the subfolders, 0555
    // refuses new files, and 0777 admits someone who does not own the folder.
    const QString open = dir.mkdir(QStringLiteral("open"));
    ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
    ::chmod(QFile::encodeName(readOnly).constData(), 0555);
    ::chmod(QFile::encodeName(open).constData(), 0777);

    const OutputPlanner planner(std::nullopt, fallback);
    // The folder can be written, yet it is passed over because of its name: outputs beside a
    // promised file go to the fallback.
    EXPECT_EQ(planner.folder(QUrl::fromLocalFile(promised + QStringLiteral("/a.png"))), fallback);
    EXPECT_EQ(
        planner.folder(QUrl::fromLocalFile(otherCase + QStringLiteral("/a.png"))), QUrl::fromLocalFile(otherCase));
    // Both answers are needed together: a read-only source folder gives way to the fallback, an
    // open one is used.
    EXPECT_TRUE(asUnprivilegedUser([&] {
        return planner.folder(QUrl::fromLocalFile(readOnly + QStringLiteral("/a.png"))) == fallback
            && planner.folder(QUrl::fromLocalFile(open + QStringLiteral("/a.png"))) == QUrl::fromLocalFile(open);
    }));
    // A custom folder wins in each case, whatever the source's folder is called or allows.
    const OutputPlanner withCustom(custom, fallback);
    EXPECT_EQ(withCustom.folder(QUrl::fromLocalFile(promised + QStringLiteral("/a.png"))), custom);
    EXPECT_EQ(withCustom.folder(QUrl::fromLocalFile(readOnly + QStringLiteral("/a.png"))), custom);
    ::chmod(QFile::encodeName(readOnly).constData(), 0755);
}

TEST(OutputPlanner, UniqueSubfolders)
{
    TempDir dir;
    dir.mkdir(QStringLiteral("Archive"));
    dir.mkdir(QStringLiteral("Archive 2"));
    const QUrl source = dir.url(QStringLiteral("x.zip"));
    const OutputPlanner planner(std::nullopt, QUrl::fromLocalFile(dir.path()));
    // "Archive" and "Archive 2" exist, so the next number is 3. The folder is created by the call,
    // not merely reserved.
    const QUrl made = planner.makeFolder(source, QStringLiteral("Archive"));
    EXPECT_EQ(nameOf(made), u"Archive 3");
    EXPECT_TRUE(QFileInfo(made.toLocalFile()).isDir());

    // The custom folder is missing two levels deep. The planner must neither create it nor turn
    // quietly to the fallback, which does exist here.
    const OutputPlanner missingCustom(
        QUrl::fromLocalFile(dir.filePath(QStringLiteral("no/such"))), QUrl::fromLocalFile(dir.path()));
    // Only the last part of the missing path is named.
    EXPECT_EQ(catchActionError([&] { missingCustom.makeFolder(source, QStringLiteral("Archive")); }),
        ActionError::cannotWriteFolder(QStringLiteral("such")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("no"))));
}

// Whatever a writer fails with, the user hears about the output by its own
// name (never the scratch file's), a full disk or a refused folder as such.
TEST(OutputPlanner, WriteFailuresAreToldInTheUsersTerms)
{
    TempDir dir;
    const QString folderName = QFileInfo(dir.path()).fileName();
    const struct {
        const char *name;
        std::function<void(const QString &scratch)> fail;
        // The error code decides: no space and no quota both become a full disk, refused access
        // names the folder, and anything else is a plain write failure. An ActionError passes
        // unchanged unless it names the scratch file.
        ActionError expected;
    } cases[] = {
        { "full disk",
            [](const QString &) { throw std::system_error(ENOSPC, std::generic_category(), "write"); },
            ActionError::diskFull(QStringLiteral("out.txt")) },
        { "quota",
            [](const QString &) { throw std::system_error(EDQUOT, std::generic_category()); },
            ActionError::diskFull(QStringLiteral("out.txt")) },
        { "refused",
            [](const QString &) { throw std::system_error(EACCES, std::generic_category()); },
            ActionError::cannotWriteFolder(folderName) },
        { "other",
            [](const QString &) { throw std::system_error(EIO, std::generic_category()); },
            ActionError::cannotWrite(QStringLiteral("out.txt")) },
        { "scratch named",
            [](const QString &scratch) { throw ActionError::cannotWrite(QFileInfo(scratch).fileName()); },
            ActionError::cannotWrite(QStringLiteral("out.txt")) },
        { "source unread",
            [](const QString &) { throw ActionError::cannotRead(QStringLiteral("in.png")); },
            ActionError::cannotRead(QStringLiteral("in.png")) },
        { "cancelled", [](const QString &) { throw ActionError::cancelled(); }, ActionError::cancelled() },
    };
    const OutputPlanner planner;
    for (const auto &c : cases) {
        // The planner is shared by all cases and each expects "out.txt", so a failed write must
        // also give its name back; otherwise the second case would get "out 2.txt".
        const QUrl out
            = planner.uniqueURL(QUrl::fromLocalFile(dir.path()), QStringLiteral("out"), QStringLiteral("txt"));
        EXPECT_EQ(catchActionError([&] {
            writeOrRemoveOutput(out, [&](const QString &scratch) {
                QFile file(scratch);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                // Leaves bytes on disk before failing, so that there is something to clean up.
                file.write("partial");
                file.close();
                c.fail(scratch);
            });
        }),
            c.expected)
            << c.name;
        // Hidden entries count, since a leftover scratch file or claim would not show in a plain
        // listing.
        EXPECT_TRUE(QDir(dir.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
            << c.name;
    }
}

TEST(OutputPlanner, RemoveEmptyOutputKeepsWhatItCannotMeasure)
{
    TempDir dir;
    const QString empty = dir.write(QStringLiteral("empty.png"));
    const QString full = dir.write(QStringLiteral("full.png"), "x");
    removeEmptyOutput(QUrl::fromLocalFile(empty));
    removeEmptyOutput(QUrl::fromLocalFile(full));
    // A file that is not there has no size to judge by; the call must come back without throwing.
    removeEmptyOutput(dir.url(QStringLiteral("missing.png")));
    EXPECT_FALSE(QFileInfo::exists(empty));
    EXPECT_TRUE(QFileInfo::exists(full));
}

TEST(OutputPlanner, WriteOrRemoveOutput)
{
    TempDir dir;
    const OutputPlanner planner;
    const QUrl out = planner.uniqueURL(QUrl::fromLocalFile(dir.path()), QStringLiteral("out"), QStringLiteral("txt"));
    // The URL returned is where the output really went, here the reserved one.
    EXPECT_EQ(writeOrRemoveOutput(out,
                  [](const QString &path) {
                      // The scratch path keeps the extension, so a writer that picks its format
                      // from the file name still picks the right one.
                      EXPECT_TRUE(path.endsWith(u".txt"));
                      QFile file(path);
                      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                      file.write("hello");
                  }),
        out);
    EXPECT_EQ(ostrel::test::readAll(out.toLocalFile()), "hello");

    const QUrl failing
        = planner.uniqueURL(QUrl::fromLocalFile(dir.path()), QStringLiteral("bad"), QStringLiteral("txt"));
    // The error must reach the caller after the cleanup, not be swallowed by it.
    EXPECT_THROW(writeOrRemoveOutput(failing,
                     [](const QString &path) {
                         QFile file(path);
                         file.open(QIODevice::WriteOnly);
                         file.write("partial");
                         throw ActionError::cannotWrite(QStringLiteral("bad.txt"));
                     }),
        ActionError);
    EXPECT_FALSE(QFileInfo::exists(failing.toLocalFile()));
    // The planner is still alive here, so its claims must have gone with the finished and the
    // failed write, not only when it is destroyed.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList { QStringLiteral("out.txt") });
}

// Whatever another program puts at a reserved name meanwhile (a file, a
// link to a file of the user's) is never replaced nor followed: the output
// takes the next free number, and says so.
TEST(OutputPlanner, WhatAppearsAtAReservedNameIsNeverReplacedNorFollowed)
{
    TempDir dir;
    const QString victim = dir.write(QStringLiteral("victim.txt"), "precious");
    const OutputPlanner planner;
    const QUrl folder = QUrl::fromLocalFile(dir.path());
    // The three reservations are "out.txt", "out 2.txt" and "out 3.txt"; the first two are then
    // occupied from outside, and the third stays reserved but unwritten.
    const QUrl linked = planner.uniqueURL(folder, QStringLiteral("out"), QStringLiteral("txt"));
    const QUrl taken = planner.uniqueURL(folder, QStringLiteral("out"), QStringLiteral("txt"));
    const QUrl next = planner.uniqueURL(folder, QStringLiteral("out"), QStringLiteral("txt"));
    // Writing through this link would overwrite the user's file, which is why its contents are
    // checked at the end.
    ASSERT_TRUE(QFile::link(victim, linked.toLocalFile()));
    dir.write(nameOf(taken), "someone else's");
    const auto write = [](const QByteArray &text) {
        return [text](const QString &path) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(text);
        };
    };
    // "out 3.txt" is this run's own claim, so the first one free after it.
    const QUrl first = writeOrRemoveOutput(linked, write("first"));
    // By now 1 is a link, 2 a foreign file, 3 reserved and 4 just written, which leaves 5.
    const QUrl second = writeOrRemoveOutput(taken, write("second"));
    EXPECT_EQ(nameOf(first), u"out 4.txt");
    EXPECT_EQ(nameOf(second), u"out 5.txt");
    // The planner remembers where a reserved name ended up; a name that was not moved maps to
    // itself.
    EXPECT_EQ(planner.writtenAs(linked), first);
    EXPECT_EQ(planner.writtenAs(next), next);
    EXPECT_EQ(ostrel::test::readAll(first.toLocalFile()), "first");
    EXPECT_EQ(ostrel::test::readAll(second.toLocalFile()), "second");
    EXPECT_EQ(ostrel::test::readAll(victim), "precious");
    // The link must still be a link, not a file put in its place.
    EXPECT_TRUE(QFileInfo(linked.toLocalFile()).isSymLink());
    EXPECT_EQ(ostrel::test::readAll(taken.toLocalFile()), "someone else's");
}

namespace
{

// Every entry of `folder`, hidden ones included, sorted.
QStringList entries(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // Sorts by character code, so names starting with a dot come before letters; the expected
    // lists below rely on that order.
    names.sort();
    return names;
}

} // namespace

// A name reserved by a live run, in this process or another, is skipped by
// every other run; the run that dies (killed) or ends without writing it
// gives it back, and the hidden claim a killed run left is removed by the
// next run that writes into the folder, and nothing else: a user's own
// ".ostrel-notes.txt" and ".ostrel-mine/" stay.
TEST(OutputPlanner, AReservedNameIsHeldForItsRunOnlyWhileTheRunLives)
{
    TempDir dir;
    const QUrl folder = QUrl::fromLocalFile(dir.path());
    dir.write(QStringLiteral(".ostrel-notes.txt"), "the user's");
    dir.write(QStringLiteral(".ostrel-mine/notes.txt"), "the user's");
    // Starts a helper process that reserves a name in the folder, and returns the name it prints.
    // The helper goes on running and keeps hold of the name.
    const auto hold = [&](QProcess &other) {
        other.start(QStringLiteral(OSTREL_NAME_HOLDER), { dir.path(), QStringLiteral("photo"), QStringLiteral("png") });
        EXPECT_TRUE(other.waitForStarted());
        // Also ends when the helper has exited, so a crash gives an empty name at once instead of
        // a wait until the timeout.
        EXPECT_TRUE(
            ostrel::test::waitUntil([&] { return other.canReadLine() || other.state() == QProcess::NotRunning; }));
        return QString::fromUtf8(other.readLine().trimmed());
    };
    QProcess other;
    EXPECT_EQ(hold(other), u"photo.png") << other.readAllStandardError().toStdString();
    {
        // The inner scope matters: this planner must let go of "photo 2.png" before the leftovers
        // are counted below.
        const OutputPlanner meanwhile;
        EXPECT_EQ(nameOf(meanwhile.uniqueURL(folder, QStringLiteral("photo"), QStringLiteral("png"))), u"photo 2.png");
    }
    // A killed process runs no cleanup, so its hidden claim stays on disk as it would after a
    // crash.
    other.kill();
    // The claim counts as abandoned only once the process is really gone.
    other.waitForFinished();
    const QStringList users { QStringLiteral(".ostrel-mine"), QStringLiteral(".ostrel-notes.txt") };
    QStringList left = entries(dir.path());
    for (const QString &name : users) {
        left.removeOne(name);
    }
    ASSERT_EQ(left.size(), 1) << entries(dir.path()).join(u' ').toStdString();
    EXPECT_TRUE(left.first().startsWith(u".ostrel-claim-"));

    // The next run writes something else there: the leftover goes all the
    // same, and only it.
    {
        const OutputPlanner next;
        const QUrl notes = next.uniqueURL(folder, QStringLiteral("notes"), QStringLiteral("txt"));
        // Opening for writing creates an empty file, and that is a valid output: only an exception
        // makes a write fail.
        writeOrRemoveOutput(notes, [](const QString &path) { QFile(path).open(QIODevice::WriteOnly); });
        EXPECT_EQ(entries(dir.path()), users + QStringList { QStringLiteral("notes.txt") });
        EXPECT_EQ(ostrel::test::readAll(dir.filePath(QStringLiteral(".ostrel-mine/notes.txt"))), "the user's");
        EXPECT_EQ(ostrel::test::readAll(dir.filePath(QStringLiteral(".ostrel-notes.txt"))), "the user's");
        // The dead run's name is free again, so the number does not move on to 2. The reservation
        // ends with this scope, which lets the next helper take the same name.
        EXPECT_EQ(nameOf(next.uniqueURL(folder, QStringLiteral("photo"), QStringLiteral("png"))), u"photo.png");
    }

    // A run that ends without writing gives its name back at once.
    QProcess ending;
    EXPECT_EQ(hold(ending), u"photo.png");
    // End of input is the helper's signal to finish normally, in contrast to the kill above.
    ending.closeWriteChannel();
    EXPECT_TRUE(ending.waitForFinished());
    EXPECT_EQ(ending.exitCode(), 0);
    EXPECT_EQ(entries(dir.path()), users + QStringList { QStringLiteral("notes.txt") });
}

// A folder output is filled out of sight and appears whole; one whose
// filling fails leaves nothing, hidden or not.
TEST(OutputPlanner, AFolderAppearsWholeOrNotAtAll)
{
    TempDir dir;
    const OutputPlanner planner;
    const QUrl folder = QUrl::fromLocalFile(dir.path());
    const QUrl reserved = planner.uniqueURL(folder, QStringLiteral("report split"), QString());
    const QUrl written = writeOrRemoveFolder(reserved, [&](const QString &staged) {
        for (const char *part : { "report-p1", "report-p2" }) {
            // Parts are planned inside the staged folder, so they take their names there and move
            // into view together with it.
            const QUrl output
                = planner.uniqueURL(QUrl::fromLocalFile(staged), QString::fromLatin1(part), QStringLiteral("pdf"));
            writeOrRemoveOutput(output, [](const QString &path) { QFile(path).open(QIODevice::WriteOnly); });
            // Checked after each part: even with the first one finished, nothing may show at the
            // final name.
            EXPECT_FALSE(QFileInfo::exists(reserved.toLocalFile()));
        }
    });
    EXPECT_EQ(written, reserved);
    EXPECT_EQ(entries(written.toLocalFile()),
        (QStringList { QStringLiteral("report-p1.pdf"), QStringLiteral("report-p2.pdf") }));

    const QUrl failing = planner.uniqueURL(folder, QStringLiteral("report split"), QString());
    // The first folder is on disk by now, so the same base name gets the number 2.
    EXPECT_EQ(nameOf(failing), u"report split 2");
    EXPECT_THROW(writeOrRemoveFolder(failing,
                     [&](const QString &staged) {
                         const QUrl output = planner.uniqueURL(
                             QUrl::fromLocalFile(staged), QStringLiteral("report-p1"), QStringLiteral("pdf"));
                         writeOrRemoveOutput(
                             output, [](const QString &path) { QFile(path).open(QIODevice::WriteOnly); });
                         // Fails after one part is complete, so the staged folder is not empty and
                         // has to be removed with its contents.
                         throw ActionError::cannotRead(QStringLiteral("report.pdf"));
                     }),
        ActionError);
    EXPECT_EQ(entries(dir.path()), QStringList { QStringLiteral("report split") });
}

// What a run wrote before it failed, as the runner tells it: in the order
// the names were reserved, only what is still there, a written folder
// without the files in it.
TEST(OutputPlanner, ARunTellsWhatItWroteAndLeft)
{
    TempDir dir;
    const OutputPlanner planner;
    const QUrl folder = QUrl::fromLocalFile(dir.path());
    const auto touch = [](const QString &path) { QFile(path).open(QIODevice::WriteOnly); };
    // Reserved in the order a, pages, b, c but written as b, pages, a, so the two orders can be
    // told apart in the result.
    const QUrl first = planner.uniqueURL(folder, QStringLiteral("a"), QStringLiteral("txt"));
    const QUrl pages = planner.uniqueURL(folder, QStringLiteral("pages"), QString());
    const QUrl undone = planner.uniqueURL(folder, QStringLiteral("b"), QStringLiteral("txt"));
    const QUrl unwritten = planner.uniqueURL(folder, QStringLiteral("c"), QStringLiteral("txt"));
    // Written out of order, as a batch's files finish.
    writeOrRemoveOutput(undone, touch);
    // The page inside is reserved through the same planner, yet must not be told as an output of
    // its own.
    writeOrRemoveFolder(pages, [&](const QString &staged) {
        writeOrRemoveOutput(
            planner.uniqueURL(QUrl::fromLocalFile(staged), QStringLiteral("p1"), QStringLiteral("png")), touch);
    });
    writeOrRemoveOutput(first, touch);
    // Discarding a written output deletes its file; discarding a name that was only reserved gives
    // it up.
    planner.discard(undone);
    planner.discard(unwritten);

    // A copy carries the record of what was reserved and written, so it can answer for the
    // original.
    const OutputPlanner copy = planner;
    EXPECT_EQ(copy.outputsOnDisk(), (QList<QUrl> { first, pages }));
    EXPECT_EQ(entries(dir.path()), (QStringList { QStringLiteral("a.txt"), QStringLiteral("pages") }));
    // The answer comes from the planner's own record, not from looking at a folder: a new one has
    // nothing to tell.
    EXPECT_TRUE(OutputPlanner().outputsOnDisk().isEmpty());
}
