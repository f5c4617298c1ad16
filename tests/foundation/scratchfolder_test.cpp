#include "foundation/scratchfolder.h"

#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

#include <gtest/gtest.h>

#include <optional>

using namespace ostrel::foundation;
using ostrel::test::TempDir;

namespace {

QStringList everything(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QString scratchName()
{
    return u".ostrel-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace

TEST(ScratchFolder, StaysHiddenAndGoesAwayUnlessPublished)
{
    TempDir dir;
    {
        const ScratchFolder work(dir.path());
        const QString name = QFileInfo(work.path()).fileName();
        static const QRegularExpression form(QStringLiteral("^\\.ostrel-[0-9a-f]{8}(-[0-9a-f]{4}){3}-[0-9a-f]{12}$"));
        EXPECT_TRUE(form.match(name).hasMatch()) << name.toStdString();
        EXPECT_EQ(QFileInfo(work.path()).absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
        dir.write(name + u"/sub/file.txt", "partial");
    }
    EXPECT_EQ(everything(dir.path()), QStringList());
}

// The planner's numbering, and nothing already there is replaced, not even an
// empty folder (which a plain rename would replace).
TEST(ScratchFolder, PublishesUnderTheFirstFreeNameAndReplacesNothing)
{
    TempDir dir;
    dir.mkdir(QStringLiteral("photos"));
    dir.write(QStringLiteral("photos 2"), "a file");
    QString published;
    {
        ScratchFolder work(dir.path());
        dir.write(QFileInfo(work.path()).fileName() + u"/p.jpg", "picture");
        published = work.publish(QStringLiteral("photos"));
        EXPECT_EQ(work.path(), published);
    }
    EXPECT_EQ(published, dir.filePath(QStringLiteral("photos 3")));
    EXPECT_EQ(ostrel::test::readAll(dir.filePath(QStringLiteral("photos 3/p.jpg"))), "picture");
    EXPECT_EQ(everything(dir.filePath(QStringLiteral("photos"))), QStringList());
    EXPECT_EQ(ostrel::test::readAll(dir.filePath(QStringLiteral("photos 2"))), "a file");
    EXPECT_EQ(everything(dir.path()),
        (QStringList { QStringLiteral("photos"), QStringLiteral("photos 2"), QStringLiteral("photos 3") }));
}

// Only scratch folders nobody holds go, with everything in them and without
// following a link out; scratch files, other names and held folders stay.
TEST(ScratchFolder, AbandonedFoldersAreRemovedAndNothingElse)
{
    TempDir dir;
    const QString outside = dir.write(QStringLiteral("outside/keep.txt"), "keep");
    const QString work = dir.mkdir(QStringLiteral("work"));
    const QString abandoned = scratchName();
    dir.write(u"work/" + abandoned + u"/sub/part.bin", "partial");
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("outside")), work + u'/' + abandoned + u"/out"));
    const QStringList others {
        scratchName() + u".json", // a scratch file of writeFileAtomically
        scratchName(), // a scratch file without an extension
        QStringLiteral(".ostrel-notes"),
        QStringLiteral("photos"),
    };
    dir.write(u"work/" + others[0], "x");
    dir.write(u"work/" + others[1], "x");
    dir.mkdir(u"work/" + others[2]);
    dir.mkdir(u"work/" + others[3]);
    std::optional<ScratchFolder> held(std::in_place, work);
    QStringList kept = others;
    kept.append(QFileInfo(held->path()).fileName());
    kept.sort();

    EXPECT_EQ(removeAbandonedScratchFolders(work), 1);
    EXPECT_EQ(everything(work), kept);
    EXPECT_EQ(ostrel::test::readAll(outside), "keep");
    EXPECT_EQ(removeAbandonedScratchFolders(work), 0);

    // Once its holder has published it, it is no scratch folder any more.
    const QString published = held->publish(QStringLiteral("done"));
    held.reset();
    EXPECT_EQ(removeAbandonedScratchFolders(work), 0);
    EXPECT_TRUE(QFileInfo(published).isDir());
}
