#include "foundation/atomicfile.h"

#include "support/testsupport.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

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
