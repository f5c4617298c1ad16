#include "foundation/atomicfile.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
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

// What writers of ours that died left hidden in a folder goes, by the exact
// names they give (a scratch file's UUID, a claim's digest), each of its own
// kind; what a live writer holds, and whatever is not ours, stays: a user's
// ".ostrel-notes.txt" and ".ostrel-mine/" among them.
TEST(AtomicFile, AbandonedLeftoversGoAndHeldOnesStay)
{
    ostrel::test::TempDir dir;
    const auto held = [&](const QString &name) {
        const int fd = ::open(QFile::encodeName(dir.filePath(name)).constData(), O_RDONLY | O_CLOEXEC);
        EXPECT_GE(fd, 0) << name.toStdString();
        EXPECT_EQ(::flock(fd, LOCK_EX), 0);
        return UniqueFd(fd);
    };
    const QString uuid = QStringLiteral("0f8e2a4c-9b1d-4e6f-8a2b-3c4d5e6f7a8b");
    const QString digest = QStringLiteral("00112233445566778899aabbccddeeff");
    const QString scratch = u".ostrel-" + uuid + u".png";
    const QString bare = u".ostrel-" + uuid;
    const QString claim = u".ostrel-claim-" + digest;
    const QString liveScratch = u".ostrel-" + QString(uuid).replace(u'0', u'1') + u".pdf";
    const QString liveClaim = u".ostrel-claim-" + QString(digest).replace(u'0', u'1');
    dir.write(scratch, "half a picture");
    dir.write(bare, "half a download");
    dir.write(claim + u"/Archive.zip", "half an archive");
    dir.write(claim + u"/deeper/part", "x");
    dir.write(liveScratch, "being written");
    dir.write(liveClaim + u"/report.pdf", "being written");
    const QStringList users {
        QStringLiteral(".ostrel-notes.txt"),
        QStringLiteral(".ostrel-mine"),
        QStringLiteral(".ostrel-1234.png"),
        QStringLiteral(".ostrel-claim-abcd"),
        u".ostrel-" + uuid.toUpper() + u".png",
        u".ostrel-" + uuid + u"x.png",
        u".ostrel-" + uuid + u".",
        u".ostrel-claim-" + digest + u"0",
        // The right names on the wrong kinds of entry.
        u".ostrel-claim-" + QString(digest).replace(u'0', u'2'),
        u".ostrel-" + QString(uuid).replace(u'0', u'2'),
        QStringLiteral(".hidden"),
        QStringLiteral("ostrel-notes.txt"),
        QStringLiteral("photo.png"),
        QStringLiteral("target"),
    };
    for (const QString &name : users) {
        if (name == u".ostrel-mine" || name.startsWith(u".ostrel-" + QString(uuid).replace(u'0', u'2'))) {
            dir.write(name + u"/kept.txt", "the user's");
        } else {
            dir.write(name, "the user's");
        }
    }
    const QString link = u".ostrel-" + QString(uuid).replace(u'0', u'3');
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("target")), dir.filePath(link)));
    const UniqueFd liveFile = held(liveScratch);
    const UniqueFd liveFolder = held(liveClaim);

    EXPECT_EQ(removeAbandonedLeftovers(dir.path()), 3);
    QStringList left
        = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    left.sort();
    QStringList expected = users + QStringList { liveScratch, liveClaim, link };
    expected.sort();
    EXPECT_EQ(left, expected);
    EXPECT_EQ(ostrel::test::readAll(dir.filePath(liveClaim + u"/report.pdf")), "being written");
    EXPECT_EQ(ostrel::test::readAll(dir.filePath(QStringLiteral(".ostrel-mine/kept.txt"))), "the user's");
    EXPECT_EQ(removeAbandonedLeftovers(dir.filePath(QStringLiteral("missing"))), 0);

    EXPECT_TRUE(isScratchFileName(QFileInfo(scratchPathBeside(QStringLiteral("/x/photo.png"))).fileName()));
    EXPECT_TRUE(isScratchFileName(QFileInfo(scratchPathBeside(QStringLiteral("/x/download"))).fileName()));
}

// A scratch folder lives in a root of its own, held while its object lives;
// one that a killed run left (nobody holds it) goes when the next is made,
// and nothing in the root that is not of that form.
TEST(AtomicFile, ScratchFoldersGoWithTheirObjectOrWithTheNextRun)
{
    ostrel::test::TempDir dir;
    const QString root = dir.filePath(QStringLiteral("cache/scratch"));
    QString kept;
    {
        const ScratchFolder first(root);
        kept = first.path();
        dir.write(QStringLiteral("cache/scratch/") + QFileInfo(first.path()).fileName() + u"/page.html", "a page");
        const ScratchFolder second(root);
        EXPECT_NE(second.path(), first.path());
        EXPECT_TRUE(QFileInfo(first.path() + u"/page.html").isFile()) << "a live folder was taken for a leftover";
        struct stat info {
        };
        ASSERT_EQ(::stat(QFile::encodeName(root).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
    }
    EXPECT_FALSE(QFileInfo::exists(kept));

    // What a killed run left: a folder of the form that nobody holds.
    const QString abandoned = u"cache/scratch/" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    dir.write(abandoned + u"/output.docx", "a copy of the user's document");
    dir.write(QStringLiteral("cache/scratch/notes/kept.txt"), "not ours");
    const ScratchFolder next(root);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(abandoned)));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("cache/scratch/notes/kept.txt"))));
    EXPECT_TRUE(QFileInfo(next.path()).isDir());
}
