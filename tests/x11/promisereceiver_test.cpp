#include "x11/promisereceiver.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeData>

#include <gtest/gtest.h>

#include <sys/stat.h>

using ostrel::x11::PromiseReceiver;

namespace {

TEST(PromiseReceiver, NamesAreReducedToOneComponent)
{
    const struct {
        QString promised;
        QString expected;
    } cases[] = {
        { u"report.pdf"_qs, u"report.pdf"_qs },
        { u"../../.bashrc"_qs, u".bashrc"_qs },
        { u"/etc/passwd"_qs, u"passwd"_qs },
        { u"dir/"_qs, QString() },
        { u".."_qs, QString() },
        { u"."_qs, QString() },
        { u""_qs, QString() },
        { u"a\nb\tc.txt"_qs, u"abc.txt"_qs },
        { u"ملف.zip"_qs, u"ملف.zip"_qs },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(PromiseReceiver::reducedName(c.promised), c.expected) << c.promised.toStdString();
    }
}

TEST(PromiseReceiver, FolderIsPrivate)
{
    const QString folder = PromiseReceiver::makeFolder();
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_TRUE(QFileInfo(folder).fileName().startsWith(u"ostrel-promised-"));
    EXPECT_EQ(QFileInfo(folder).absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    const QString second = PromiseReceiver::makeFolder();
    EXPECT_NE(second, folder);
    QDir(folder).removeRecursively();
    QDir(second).removeRecursively();
}

TEST(PromiseReceiver, NoPromiseNoFolder)
{
    QMimeData data;
    data.setData(u"text/uri-list"_qs, "file:///tmp/a\r\n");
    EXPECT_FALSE(PromiseReceiver::offersPromise(data));
    EXPECT_TRUE(PromiseReceiver::receive(data).isEmpty());
}

} // namespace
