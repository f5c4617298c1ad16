#include "documentfixtures.h"

#include "documents/generalactions.h"
#include "documents/unzipaction.h"
#include "documents/zipaction.h"

#include "actions/actionerror.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <clocale>
#include <optional>
#include <unistd.h>

using namespace ostrel;
using actions::ActionError;
using actions::ActionInput;
using documents::ExtractLimits;
using documents::UnzipAction;
using documents::ZipAction;
using test::ArchiveItem;

namespace {

actions::ActionResult run(const actions::FileAction &action,
                          const QStringList &paths,
                          const foundation::CancellationToken &token = {})
{
    QList<QUrl> urls;
    for (const QString &path : paths) {
        urls.append(QUrl::fromLocalFile(path));
    }
    const actions::ActionContext context { actions::OutputPlanner(std::nullopt, QUrl::fromLocalFile(QDir::tempPath())),
                                           {},
                                           token };
    return action.run(ActionInput(urls), {}, context);
}

std::optional<ActionError> failure(const actions::FileAction &action,
                                   const QStringList &paths,
                                   const foundation::CancellationToken &token = {})
{
    try {
        run(action, paths, token);
    } catch (const ActionError &error) {
        return error;
    }
    return std::nullopt;
}

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QStringList scratchFolders()
{
    return QDir(QDir::tempPath()).entryList({ QStringLiteral("ostrel-zip-*") }, QDir::AllEntries | QDir::Hidden);
}

// The files under `folder`, path to contents; links as "-> target".
QMap<QString, QByteArray> tree(const QString &folder)
{
    QMap<QString, QByteArray> files;
    QList<QString> todo { QString() };
    while (!todo.isEmpty()) {
        const QString relative = todo.takeFirst();
        const QString path = relative.isEmpty() ? folder : folder + u'/' + relative;
        for (const QString &name : entries(path)) {
            const QString child = relative.isEmpty() ? name : relative + u'/' + name;
            const QFileInfo info(folder + u'/' + child);
            if (info.isSymLink()) {
                QByteArray target(4096, '\0');
                const auto n = ::readlink(QFile::encodeName(info.filePath()).constData(), target.data(), target.size());
                files.insert(child, "-> " + target.left(n < 0 ? 0 : n));
            } else if (info.isDir()) {
                files.insert(child + u'/', {});
                todo.append(child);
            } else {
                files.insert(child, test::readAll(info.filePath()));
            }
        }
    }
    return files;
}

} // namespace

TEST(Zip, OneFolderKeepsItselfAsTheTopFolder)
{
    test::TempDir dir;
    dir.write(QStringLiteral("Project/a.txt"), "alpha");
    dir.write(QStringLiteral("Project/sub/b.txt"), "beta");
    QFile::link(QStringLiteral("a.txt"), dir.filePath(QStringLiteral("Project/link")));
    const auto result = run(ZipAction(), { dir.filePath(QStringLiteral("Project")) });
    ASSERT_EQ(result.outputs, QList<QUrl> { dir.url(QStringLiteral("Project.zip")) });
    const auto zip = test::readArchive(dir.filePath(QStringLiteral("Project.zip")));
    const QMap<QByteArray, QByteArray> expected {
        { "Project/", {} },         { "Project/a.txt", "alpha" },   { "Project/link", "a.txt" },
        { "Project/sub/", {} },     { "Project/sub/b.txt", "beta" },
    };
    EXPECT_EQ(zip, expected);
    EXPECT_FALSE(result.noteKey.has_value());
}

TEST(Zip, OneFileHoldsTheFileAndASecondZipGetsTheNextName)
{
    test::TempDir dir;
    dir.write(QStringLiteral("report.pdf"), "%PDF-1.4 sample");
    run(ZipAction(), { dir.filePath(QStringLiteral("report.pdf")) });
    const auto second = run(ZipAction(), { dir.filePath(QStringLiteral("report.pdf")) });
    EXPECT_EQ(second.outputs, QList<QUrl> { dir.url(QStringLiteral("report 2.zip")) });
    const auto zip = test::readArchive(dir.filePath(QStringLiteral("report.zip")));
    EXPECT_EQ(zip, (QMap<QByteArray, QByteArray> { { "report.pdf", "%PDF-1.4 sample" } }));
}

TEST(Zip, SeveralItemsSitAtTheTopAndARepeatedNameGetsItsPosition)
{
    test::TempDir dir;
    dir.write(QStringLiteral("a/photo.jpg"), "first");
    dir.write(QStringLiteral("b/photo.jpg"), "second");
    dir.write(QStringLiteral("a/Folder/x.txt"), "x");
    const QStringList before = scratchFolders();
    const auto result = run(ZipAction(),
                            { dir.filePath(QStringLiteral("a/photo.jpg")),
                              dir.filePath(QStringLiteral("b/photo.jpg")),
                              dir.filePath(QStringLiteral("a/Folder")) });
    ASSERT_EQ(result.outputs, QList<QUrl> { dir.url(QStringLiteral("a/Archive.zip")) });
    const auto zip = test::readArchive(dir.filePath(QStringLiteral("a/Archive.zip")));
    const QMap<QByteArray, QByteArray> expected {
        { "photo.jpg", "first" }, { "2-photo.jpg", "second" }, { "Folder/", {} }, { "Folder/x.txt", "x" },
    };
    EXPECT_EQ(zip, expected);
    EXPECT_EQ(scratchFolders(), before) << "nothing is copied to a scratch folder";
}

TEST(Zip, ArabicNamesRoundTripWithTheUtf8FlagWhateverTheLocale)
{
    std::setlocale(LC_ALL, "C");
    test::TempDir dir;
    dir.write(QStringLiteral("docs/ملف é.txt"), "عربي");
    dir.write(QStringLiteral("docs/plain.txt"), "plain");
    run(ZipAction(), { dir.filePath(QStringLiteral("docs")) });
    const QString zip = dir.filePath(QStringLiteral("docs.zip"));
    const auto flags = test::zipFlags(zip);
    ASSERT_TRUE(flags.contains(QStringLiteral("docs/ملف é.txt").toUtf8())) << "the name is stored as UTF-8";
    EXPECT_TRUE(flags.value(QStringLiteral("docs/ملف é.txt").toUtf8()) & 0x0800);
    EXPECT_FALSE(flags.value("docs/plain.txt") & 0x0800);

    const auto result = run(UnzipAction(), { zip });
    ASSERT_EQ(result.outputs.size(), 1);
    const auto files = tree(result.outputs.first().toLocalFile());
    EXPECT_EQ(files.value(QStringLiteral("docs/ملف é.txt")), QByteArray("عربي"));
    EXPECT_EQ(files.value(QStringLiteral("docs/plain.txt")), QByteArray("plain"));
    std::setlocale(LC_ALL, "");
}

TEST(Zip, CancelledBeforeWritingLeavesNoArchive)
{
    test::TempDir dir;
    dir.write(QStringLiteral("a.txt"), "a");
    foundation::CancellationSource source;
    source.cancel();
    const auto error = failure(ZipAction(), { dir.filePath(QStringLiteral("a.txt")) }, source.token());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorCase(), ActionError::Case::cancelled);
    EXPECT_EQ(entries(dir.path()), QStringList { QStringLiteral("a.txt") });
}

TEST(ArchiveActions, WhatTheyAccept)
{
    test::TempDir dir;
    test::writeArchive(dir.filePath(QStringLiteral("a.ZIP")), QStringLiteral("zip"), { { "x", "x" } });
    test::writeArchive(dir.filePath(QStringLiteral("b.tbz2")), QStringLiteral("pax"), { { "x", "x" } }, QStringLiteral("bzip2"));
    dir.write(QStringLiteral("c.rar"), "Rar!\x1a\x07\x00");
    dir.write(QStringLiteral("d.txt"), "text");
    const auto input = [&](QStringList names) {
        QList<QUrl> urls;
        for (const QString &name : names) {
            urls.append(dir.url(name));
        }
        return ActionInput(urls);
    };
    const ZipAction zip;
    const UnzipAction unzip;
    EXPECT_FALSE(zip.accepts(ActionInput()));
    EXPECT_FALSE(zip.accepts(input({ QStringLiteral("a.ZIP") })));
    EXPECT_TRUE(zip.accepts(input({ QStringLiteral("d.txt") })));
    EXPECT_TRUE(zip.accepts(input({ QStringLiteral("a.ZIP"), QStringLiteral("d.txt") })));
    EXPECT_TRUE(unzip.accepts(input({ QStringLiteral("a.ZIP"), QStringLiteral("b.tbz2") })));
    EXPECT_FALSE(unzip.accepts(input({ QStringLiteral("a.ZIP"), QStringLiteral("d.txt") })));
    EXPECT_FALSE(unzip.accepts(input({ QStringLiteral("c.rar") })));
    EXPECT_FALSE(unzip.accepts(ActionInput()));

    const auto general = documents::GeneralActions::all();
    ASSERT_EQ(general.size(), 2);
    EXPECT_EQ(general[0]->id(), u"tools.any.zip");
    EXPECT_EQ(general[0]->symbol(), u"doc.zipper");
    EXPECT_EQ(general[0]->sortOrder(), 900);
    EXPECT_EQ(general[1]->id(), u"tools.archive.extract");
    EXPECT_EQ(general[1]->titleKey(), u"action.unzip");
    EXPECT_EQ(general[1]->symbol(), u"archivebox");
    EXPECT_EQ(general[1]->sortOrder(), 901);
}

TEST(Extract, EveryFormatRoundTrips)
{
    struct Case {
        QString file;
        QString format;
        QString filter;
        QString folder;
    };
    const Case cases[] = {
        { QStringLiteral("a.zip"), QStringLiteral("zip"), {}, QStringLiteral("a") },
        { QStringLiteral("b.tar"), QStringLiteral("pax"), {}, QStringLiteral("b") },
        { QStringLiteral("c.tar.gz"), QStringLiteral("pax"), QStringLiteral("gzip"), QStringLiteral("c.tar") },
        { QStringLiteral("d.tar.xz"), QStringLiteral("pax"), QStringLiteral("xz"), QStringLiteral("d.tar") },
        { QStringLiteral("e.tbz2"), QStringLiteral("pax"), QStringLiteral("bzip2"), QStringLiteral("e") },
        { QStringLiteral("f.7z"), QStringLiteral("7zip"), {}, QStringLiteral("f") },
        { QStringLiteral("g.cpio"), QStringLiteral("cpio"), {}, QStringLiteral("g") },
        { QStringLiteral("h.tgz"), QStringLiteral("ustar"), QStringLiteral("gzip"), QStringLiteral("h") },
    };
    const QList<ArchiveItem> items {
        { "top/", {}, ArchiveItem::Type::folder },
        { "top/a.txt", "alpha" },
        { QStringLiteral("top/ملف.txt").toUtf8(), "arabic" },
        { "top/link", {}, ArchiveItem::Type::symlink, "a.txt" },
    };
    for (const Case &c : cases) {
        test::TempDir dir;
        const QString archive = dir.filePath(c.file);
        QList<ArchiveItem> content = items;
        if (c.format == u"7zip" || c.format == u"cpio") {
            content.removeLast(); // keep the fixture to what every writer stores alike
        }
        test::writeArchive(archive, c.format, content, c.filter);
        const auto result = run(UnzipAction(), { archive });
        ASSERT_EQ(result.outputs, QList<QUrl> { dir.url(c.folder) }) << c.file.toStdString();
        const auto files = tree(dir.filePath(c.folder));
        EXPECT_EQ(files.value(QStringLiteral("top/a.txt")), QByteArray("alpha")) << c.file.toStdString();
        EXPECT_EQ(files.value(QStringLiteral("top/ملف.txt")), QByteArray("arabic")) << c.file.toStdString();
        if (content.size() == items.size()) {
            EXPECT_EQ(files.value(QStringLiteral("top/link")), QByteArray("-> a.txt")) << c.file.toStdString();
        }
    }
}

TEST(Extract, ASingleCompressedFileBecomesThatFile)
{
    for (const QString &filter : { QStringLiteral("gzip"), QStringLiteral("bzip2"), QStringLiteral("xz") }) {
        test::TempDir dir;
        const QString extension = filter == u"gzip" ? QStringLiteral("gz") : filter == u"bzip2" ? QStringLiteral("bz2") : QStringLiteral("xz");
        const QString archive = dir.filePath(QStringLiteral("notes.txt.") + extension);
        test::writeArchive(archive, QStringLiteral("raw"), { { "data", "the notes" } }, filter);
        const auto result = run(UnzipAction(), { archive });
        ASSERT_EQ(result.outputs, QList<QUrl> { dir.url(QStringLiteral("notes.txt")) }) << filter.toStdString();
        EXPECT_EQ(tree(dir.filePath(QStringLiteral("notes.txt"))),
                  (QMap<QString, QByteArray> { { QStringLiteral("notes.txt"), "the notes" } }));
    }
}

TEST(Extract, AFileThatIsNotCompressedIsNotPassedOffAsOne)
{
    test::TempDir dir;
    dir.write(QStringLiteral("junk.gz"), "this is not gzip data at all");
    const auto error = failure(UnzipAction(), { dir.filePath(QStringLiteral("junk.gz")) });
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, ActionError::cannotRead(QStringLiteral("junk.gz")));
    EXPECT_EQ(entries(dir.path()), QStringList { QStringLiteral("junk.gz") });
}

TEST(Extract, TwiceGivesNumberedFolders)
{
    test::TempDir dir;
    const QString archive = dir.filePath(QStringLiteral("photos.zip"));
    test::writeArchive(archive, QStringLiteral("zip"), { { "p.jpg", "p" } });
    run(UnzipAction(), { archive });
    const auto second = run(UnzipAction(), { archive });
    EXPECT_EQ(second.outputs, QList<QUrl> { dir.url(QStringLiteral("photos 2")) });
}

TEST(Extract, AnEntryWhoseNameIsTakenGetsTheUniqueNameRule)
{
    test::TempDir dir;
    const QString archive = dir.filePath(QStringLiteral("dups.zip"));
    test::writeArchive(archive,
                       QStringLiteral("zip"),
                       { { "a.txt", "one" }, { "a.txt", "two" }, { "a 2.txt", "three" }, { "dir/b", "four" }, { "dir/b", "five" } });
    run(UnzipAction(), { archive });
    const QMap<QString, QByteArray> expected {
        { QStringLiteral("a.txt"), "one" },   { QStringLiteral("a 2.txt"), "two" }, { QStringLiteral("a 2 2.txt"), "three" },
        { QStringLiteral("dir/"), {} },       { QStringLiteral("dir/b"), "four" },  { QStringLiteral("dir/b 2"), "five" },
    };
    EXPECT_EQ(tree(dir.filePath(QStringLiteral("dups"))), expected);
}

TEST(Extract, HostileArchivesAreRefusedAndWriteNothingAnywhere)
{
    test::TempDir dir;
    const QString outside = dir.mkdir(QStringLiteral("outside"));
    const QString work = dir.mkdir(QStringLiteral("work"));
    struct Case {
        const char *name;
        QList<ArchiveItem> items;
    };
    const QByteArray absolute = QFile::encodeName(outside) + "/abs.txt";
    const QByteArray outsideBytes = QFile::encodeName(outside);
    const Case cases[] = {
        { "dotdot", { { "ok.txt", "ok" }, { "../escape.txt", "x" } } },
        { "deepdotdot", { { "ok.txt", "ok" }, { "d/../../escape.txt", "x" } } },
        { "absolute", { { "ok.txt", "ok" }, { absolute, "x" } } },
        { "throughlink", { { "lnk", {}, ArchiveItem::Type::symlink, outsideBytes }, { "lnk/file.txt", "x" } } },
        { "absolutelink", { { "ok.txt", "ok" }, { "lnk", {}, ArchiveItem::Type::symlink, outsideBytes } } },
        { "linkup", { { "ok.txt", "ok" }, { "sub/up", {}, ArchiveItem::Type::symlink, "../../.." } } },
        { "linkchain",
          { { "l1", {}, ArchiveItem::Type::symlink, "." }, { "l2", {}, ArchiveItem::Type::symlink, "l1/.." } } },
        { "hardlinkout", { { "ok.txt", "ok" }, { "h", {}, ArchiveItem::Type::hardlink, "/etc/hostname" } } },
        { "hardlinkup", { { "ok.txt", "ok" }, { "h", {}, ArchiveItem::Type::hardlink, "../outside/x" } } },
    };
    for (const Case &c : cases) {
        const QString archive = work + u'/' + QString::fromUtf8(c.name) + QStringLiteral(".tar");
        test::writeArchive(archive, QStringLiteral("pax"), c.items);
        const auto error = failure(UnzipAction(), { archive });
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(*error, ActionError::cannotRead(QFileInfo(archive).fileName())) << c.name;
        EXPECT_EQ(entries(work), QStringList { QFileInfo(archive).fileName() }) << c.name << ": the folder is removed";
        EXPECT_TRUE(entries(outside).isEmpty()) << c.name;
        EXPECT_EQ(entries(dir.path()), (QStringList { QStringLiteral("outside"), QStringLiteral("work") })) << c.name;
        QFile::remove(archive);
    }
}

TEST(Extract, BombsStopAtTheLimits)
{
    test::TempDir dir;
    const ExtractLimits limits { 10, 1 << 20 };
    QList<ArchiveItem> many;
    for (int i = 0; i < 11; ++i) {
        many.append({ "f" + QByteArray::number(i), "x" });
    }
    test::writeArchive(dir.filePath(QStringLiteral("many.zip")), QStringLiteral("zip"), many);
    test::writeArchive(dir.filePath(QStringLiteral("big.zip")),
                       QStringLiteral("zip"),
                       { { "zeros", QByteArray((1 << 20) + 1, '\0') } });
    many.removeLast();
    test::writeArchive(dir.filePath(QStringLiteral("fits.zip")), QStringLiteral("zip"), many);
    test::writeArchive(dir.filePath(QStringLiteral("full.zip")), QStringLiteral("zip"), { { "zeros", QByteArray(1 << 20, '\0') } });

    const UnzipAction unzip(limits);
    for (const QString &name : { QStringLiteral("many.zip"), QStringLiteral("big.zip") }) {
        const auto error = failure(unzip, { dir.filePath(name) });
        ASSERT_TRUE(error) << name.toStdString();
        EXPECT_EQ(*error, ActionError::cannotRead(name));
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(name.chopped(4))));
    }
    EXPECT_EQ(run(unzip, { dir.filePath(QStringLiteral("fits.zip")) }).outputs.size(), 1);
    EXPECT_EQ(run(unzip, { dir.filePath(QStringLiteral("full.zip")) }).outputs.size(), 1);
}

TEST(Extract, DevicesArePassedOver)
{
    test::TempDir dir;
    const QString archive = dir.filePath(QStringLiteral("dev.tar"));
    test::writeArchive(archive,
                       QStringLiteral("pax"),
                       { { "null", {}, ArchiveItem::Type::device }, { "file.txt", "kept" } });
    run(UnzipAction(), { archive });
    EXPECT_EQ(tree(dir.filePath(QStringLiteral("dev"))), (QMap<QString, QByteArray> { { QStringLiteral("file.txt"), "kept" } }));
}

TEST(Extract, EmptyOrDamagedArchivesLeaveNothingButEarlierFoldersStay)
{
    test::TempDir dir;
    test::writeArchive(dir.filePath(QStringLiteral("good.zip")), QStringLiteral("zip"), { { "g.txt", "g" } });
    test::writeArchive(dir.filePath(QStringLiteral("empty.zip")), QStringLiteral("zip"), {});
    dir.write(QStringLiteral("damaged.zip"), "PK\x03\x04 this is not really a zip");
    for (const QString &name : { QStringLiteral("empty.zip"), QStringLiteral("damaged.zip") }) {
        const auto error = failure(UnzipAction(), { dir.filePath(QStringLiteral("good.zip")), dir.filePath(name) });
        ASSERT_TRUE(error) << name.toStdString();
        EXPECT_EQ(*error, ActionError::cannotRead(name));
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(name.chopped(4))));
    }
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("good/g.txt"))));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("good 2/g.txt"))));
}

TEST(Extract, CancelledLeavesNoFolder)
{
    test::TempDir dir;
    test::writeArchive(dir.filePath(QStringLiteral("a.zip")), QStringLiteral("zip"), { { "a.txt", "a" } });
    foundation::CancellationSource source;
    source.cancel();
    const auto error = failure(UnzipAction(), { dir.filePath(QStringLiteral("a.zip")) }, source.token());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorCase(), ActionError::Case::cancelled);
    EXPECT_EQ(entries(dir.path()), QStringList { QStringLiteral("a.zip") });
}
