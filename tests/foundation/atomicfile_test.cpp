#include "foundation/atomicfile.h"

#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace ostrel::foundation;

TEST(AtomicFile, WritesReplacesAndSkipsUnchangedContent)
{
    ostrel::test::TempDir dir;
    const QString path = dir.filePath(QStringLiteral("nested/store.json"));
    EXPECT_EQ(writeFileAtomically(path, "one"), WriteResult::written);
    EXPECT_EQ(ostrel::test::readAll(path), "one");
    EXPECT_EQ(writeFileAtomically(path, "one"), WriteResult::unchanged);
    EXPECT_EQ(writeFileAtomically(path, "two"), WriteResult::written);
    EXPECT_EQ(ostrel::test::readAll(path), "two");
    // No scratch files are left behind.
    EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST(AtomicFile, ScratchPathKeepsTheExtension)
{
    const QString scratch = scratchPathBeside(QStringLiteral("/x/photo.png"));
    EXPECT_TRUE(scratch.startsWith(u"/x/.ostrel-"));
    EXPECT_TRUE(scratch.endsWith(u".png"));
    EXPECT_NE(scratch, scratchPathBeside(QStringLiteral("/x/photo.png")));
}

// What writers of ours that died left hidden in a folder goes; what a live
// writer holds, and whatever is not ours, stays.
TEST(AtomicFile, AbandonedLeftoversGoAndHeldOnesStay)
{
    ostrel::test::TempDir dir;
    const auto held = [&](const QString &name) {
        const int fd = ::open(QFile::encodeName(dir.filePath(name)).constData(), O_RDONLY | O_CLOEXEC);
        EXPECT_GE(fd, 0) << name.toStdString();
        EXPECT_EQ(::flock(fd, LOCK_EX), 0);
        return UniqueFd(fd);
    };
    dir.write(QStringLiteral(".ostrel-1234.png"), "half a picture");
    dir.write(QStringLiteral(".ostrel-claim-abcd/Archive.zip"), "half an archive");
    dir.write(QStringLiteral(".ostrel-claim-abcd/deeper/part"), "x");
    dir.write(QStringLiteral(".ostrel-live.pdf"), "being written");
    dir.write(QStringLiteral(".ostrel-claim-live/report.pdf"), "being written");
    dir.write(QStringLiteral("photo.png"), "the user's");
    dir.write(QStringLiteral(".hidden"), "the user's");
    dir.write(QStringLiteral("ostrel-notes.txt"), "the user's");
    dir.write(QStringLiteral("target"), "the user's");
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("target")), dir.filePath(QStringLiteral(".ostrel-link"))));
    const UniqueFd liveFile = held(QStringLiteral(".ostrel-live.pdf"));
    const UniqueFd liveFolder = held(QStringLiteral(".ostrel-claim-live"));

    EXPECT_EQ(removeAbandonedLeftovers(dir.path()), 2);
    QStringList left = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    left.sort();
    EXPECT_EQ(left,
              (QStringList { QStringLiteral(".hidden"), QStringLiteral(".ostrel-claim-live"), QStringLiteral(".ostrel-link"),
                             QStringLiteral(".ostrel-live.pdf"), QStringLiteral("ostrel-notes.txt"),
                             QStringLiteral("photo.png"), QStringLiteral("target") }));
    EXPECT_EQ(ostrel::test::readAll(dir.filePath(QStringLiteral(".ostrel-claim-live/report.pdf"))), "being written");
    EXPECT_EQ(removeAbandonedLeftovers(dir.filePath(QStringLiteral("missing"))), 0);
}
