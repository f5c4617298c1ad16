#include "actions/actionerror.h"
#include "actions/outputplanner.h"

#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <system_error>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace ostrel::actions;
using ostrel::test::TempDir;

namespace {

QString nameOf(const QUrl &url)
{
    return QFileInfo(url.toLocalFile()).fileName();
}

template <typename F>
ActionError catchActionError(F f)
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
template <typename F>
bool asUnprivilegedUser(F f)
{
    if (::geteuid() != 0) {
        return f();
    }
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ::_exit(2);
        }
        ::_exit(f() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

TEST(OutputPlanner, NumbersTakenNamesAndHandlesExtensions)
{
    TempDir dir;
    const QUrl folder = QUrl::fromLocalFile(dir.path());
    EXPECT_EQ(nameOf(OutputPlanner::uniqueURL(folder, QStringLiteral("photo"), QStringLiteral("png"))), u"photo.png");
    EXPECT_EQ(nameOf(OutputPlanner::uniqueURL(folder, QStringLiteral("photo"), QStringLiteral(".png"))),
              u"photo 2.png");
    EXPECT_EQ(nameOf(OutputPlanner::uniqueURL(folder, QStringLiteral("photo"), QStringLiteral("png"))),
              u"photo 3.png");
    EXPECT_EQ(nameOf(OutputPlanner::uniqueURL(folder, QStringLiteral("notes"), QString())), u"notes");
    EXPECT_EQ(nameOf(OutputPlanner::uniqueURL(folder, QStringLiteral("archive"), QStringLiteral("..tar"))),
              u"archive..tar");

    const QUrl reserved = OutputPlanner::uniqueURL(folder, QStringLiteral("fresh"), QStringLiteral("txt"));
    const QFileInfo info(reserved.toLocalFile());
    EXPECT_EQ(info.size(), 0);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(info.filePath()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(OutputPlanner, OutputNamesFromSourceAndSuffix)
{
    TempDir dir;
    const QUrl source = dir.url(QStringLiteral("report.pdf"));
    dir.write(QStringLiteral("report.pdf"), "%PDF");
    const OutputPlanner planner(std::nullopt, QUrl::fromLocalFile(dir.mkdir(QStringLiteral("fallback"))));
    EXPECT_EQ(nameOf(planner.outputURL(source, QStringLiteral("signed"), QStringLiteral("pdf"))), u"report-signed.pdf");
    EXPECT_EQ(nameOf(planner.outputURL(source, std::nullopt, QStringLiteral("txt"))), u"report.txt");
    EXPECT_EQ(nameOf(planner.outputURL(source, QString(), QStringLiteral("txt"))), u"report-.txt");
    EXPECT_EQ(nameOf(planner.outputURL(source, std::nullopt, QStringLiteral("pdf"))), u"report 2.pdf");
    EXPECT_EQ(nameOf(planner.outputURL(source, std::nullopt, QStringLiteral("png"), QStringLiteral("page"))),
              u"page.png");
}

TEST(OutputPlanner, TenThousandNamesThenFolderError)
{
    TempDir dir;
    const QUrl folder = QUrl::fromLocalFile(dir.path());
    dir.write(QStringLiteral("photo.png"));
    for (int n = 2; n <= 9999; ++n) {
        dir.write(QStringLiteral("photo %1.png").arg(n));
    }
    EXPECT_EQ(nameOf(OutputPlanner::uniqueURL(folder, QStringLiteral("photo"), QStringLiteral("png"))),
              u"photo 10000.png");
    const ActionError error = catchActionError(
        [&] { OutputPlanner::uniqueURL(folder, QStringLiteral("photo"), QStringLiteral("png")); });
    EXPECT_EQ(error, ActionError::cannotWriteFolder(QFileInfo(dir.path()).fileName()));
}

TEST(OutputPlanner, RefusedOrMissingFolderIsAFolderError)
{
    TempDir dir;
    const ActionError missing = catchActionError([&] {
        OutputPlanner::uniqueURL(dir.url(QStringLiteral("gone")), QStringLiteral("a"), QStringLiteral("png"));
    });
    EXPECT_EQ(missing, ActionError::cannotWriteFolder(QStringLiteral("gone")));
    // sysfs refuses new files even to root.
    const ActionError refused = catchActionError(
        [&] { OutputPlanner::uniqueURL(QUrl::fromLocalFile(QStringLiteral("/sys")), QStringLiteral("a"), QString()); });
    EXPECT_EQ(refused, ActionError::cannotWriteFolder(QStringLiteral("sys")));
}

TEST(OutputPlanner, FolderChoice)
{
    TempDir dir;
    const QUrl fallback = QUrl::fromLocalFile(dir.mkdir(QStringLiteral("fallback")));
    const QUrl custom = QUrl::fromLocalFile(dir.mkdir(QStringLiteral("custom")));
    const QString promised = dir.mkdir(QStringLiteral("ostrel-promised-1234"));
    const QString otherCase = dir.mkdir(QStringLiteral("Ostrel-Promised-1234"));
    const QString readOnly = dir.mkdir(QStringLiteral("readonly"));
    const QString open = dir.mkdir(QStringLiteral("open"));
    ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
    ::chmod(QFile::encodeName(readOnly).constData(), 0555);
    ::chmod(QFile::encodeName(open).constData(), 0777);

    const OutputPlanner planner(std::nullopt, fallback);
    EXPECT_EQ(planner.folder(QUrl::fromLocalFile(promised + QStringLiteral("/a.png"))), fallback);
    EXPECT_EQ(planner.folder(QUrl::fromLocalFile(otherCase + QStringLiteral("/a.png"))), QUrl::fromLocalFile(otherCase));
    EXPECT_TRUE(asUnprivilegedUser([&] {
        return planner.folder(QUrl::fromLocalFile(readOnly + QStringLiteral("/a.png"))) == fallback
            && planner.folder(QUrl::fromLocalFile(open + QStringLiteral("/a.png"))) == QUrl::fromLocalFile(open);
    }));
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
    const QUrl made = planner.makeFolder(source, QStringLiteral("Archive"));
    EXPECT_EQ(nameOf(made), u"Archive 3");
    EXPECT_TRUE(QFileInfo(made.toLocalFile()).isDir());

    const OutputPlanner missingCustom(QUrl::fromLocalFile(dir.filePath(QStringLiteral("no/such"))),
                                      QUrl::fromLocalFile(dir.path()));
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
        ActionError expected;
    } cases[] = {
        { "full disk",
          [](const QString &) { throw std::system_error(ENOSPC, std::generic_category(), "write"); },
          ActionError::diskFull(QStringLiteral("out.txt")) },
        { "quota", [](const QString &) { throw std::system_error(EDQUOT, std::generic_category()); },
          ActionError::diskFull(QStringLiteral("out.txt")) },
        { "refused", [](const QString &) { throw std::system_error(EACCES, std::generic_category()); },
          ActionError::cannotWriteFolder(folderName) },
        { "other", [](const QString &) { throw std::system_error(EIO, std::generic_category()); },
          ActionError::cannotWrite(QStringLiteral("out.txt")) },
        { "scratch named",
          [](const QString &scratch) { throw ActionError::cannotWrite(QFileInfo(scratch).fileName()); },
          ActionError::cannotWrite(QStringLiteral("out.txt")) },
        { "source unread", [](const QString &) { throw ActionError::cannotRead(QStringLiteral("in.png")); },
          ActionError::cannotRead(QStringLiteral("in.png")) },
        { "cancelled", [](const QString &) { throw ActionError::cancelled(); }, ActionError::cancelled() },
    };
    for (const auto &c : cases) {
        const QUrl out = OutputPlanner::uniqueURL(QUrl::fromLocalFile(dir.path()), QStringLiteral("out"), QStringLiteral("txt"));
        EXPECT_EQ(catchActionError([&] {
                      writeOrRemoveOutput(out, [&](const QString &scratch) {
                          QFile file(scratch);
                          ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                          file.write("partial");
                          file.close();
                          c.fail(scratch);
                      });
                  }),
                  c.expected)
            << c.name;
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
    removeEmptyOutput(dir.url(QStringLiteral("missing.png")));
    EXPECT_FALSE(QFileInfo::exists(empty));
    EXPECT_TRUE(QFileInfo::exists(full));
}

TEST(OutputPlanner, WriteOrRemoveOutput)
{
    TempDir dir;
    const QUrl out = OutputPlanner::uniqueURL(QUrl::fromLocalFile(dir.path()), QStringLiteral("out"), QStringLiteral("txt"));
    writeOrRemoveOutput(out, [](const QString &path) {
        EXPECT_TRUE(path.endsWith(u".txt"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("hello");
    });
    EXPECT_EQ(ostrel::test::readAll(out.toLocalFile()), "hello");

    const QUrl failing =
        OutputPlanner::uniqueURL(QUrl::fromLocalFile(dir.path()), QStringLiteral("bad"), QStringLiteral("txt"));
    EXPECT_THROW(writeOrRemoveOutput(failing,
                                     [](const QString &path) {
                                         QFile file(path);
                                         file.open(QIODevice::WriteOnly);
                                         file.write("partial");
                                         throw ActionError::cannotWrite(QStringLiteral("bad.txt"));
                                     }),
                 ActionError);
    EXPECT_FALSE(QFileInfo::exists(failing.toLocalFile()));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList { QStringLiteral("out.txt") });
}

TEST(OutputPlanner, ALinkPlantedAtTheReservationIsReplacedNotFollowed)
{
    TempDir dir;
    const QString victim = dir.write(QStringLiteral("victim.txt"), "precious");
    const QUrl out = OutputPlanner::uniqueURL(QUrl::fromLocalFile(dir.path()), QStringLiteral("out"), QStringLiteral("txt"));
    QFile::remove(out.toLocalFile());
    ASSERT_TRUE(QFile::link(victim, out.toLocalFile()));
    writeOrRemoveOutput(out, [](const QString &path) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("result");
    });
    EXPECT_EQ(ostrel::test::readAll(victim), "precious");
    EXPECT_FALSE(QFileInfo(out.toLocalFile()).isSymLink());
    EXPECT_EQ(ostrel::test::readAll(out.toLocalFile()), "result");
}
