/*
 * Runs the zip and extract actions on real files in temporary folders and compares what is on disk
 * afterwards with exact names, contents and link targets. A test builds its inputs with the
 * fixture helpers, then calls run() where success is expected or failure() where an ActionError
 * is, and reads the outcome through tree(), entries() or test::readArchive(). Refusals are checked
 * twice: the error must name the right item, and the folder must hold nothing but what was there
 * before. Limits and free disk space are injected through ExtractLimits, so large or full disks
 * need not exist. One test starts the command-line program instead and signals it midway, since a
 * killed process cannot be studied from within.
 */
#include "documentfixtures.h"

#include "documents/generalactions.h"
#include "documents/unzipaction.h"
#include "documents/zipaction.h"

#include "actions/actionerror.h"
#include "foundation/diskspace.h"
#include "foundation/localfiles.h"
#include "foundation/localpath.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <sys/stat.h>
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
        urls.append(foundation::LocalPath::url(path));
    }
    const actions::ActionContext context { actions::OutputPlanner(std::nullopt, QUrl::fromLocalFile(QDir::tempPath())),
                                           {},
                                           token };
    return action.run(ActionInput(urls), {}, context);
}

// Turns a thrown ActionError into a value. An empty result means the action succeeded, so callers
// assert that there is an error before they look into it. Any other kind of exception passes
// through and fails the test by itself.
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

// Hidden and System are both needed for "nothing is left" checks: without them QDir skips dot
// files and links whose target is missing. Sorting by name lets the result be compared with a
// literal list.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The temporary folder is shared with other programs and runs, so callers compare this list before
// and after an action rather than expect it to be empty.
QStringList scratchFolders()
{
    return QDir(QDir::tempPath()).entryList({ QStringLiteral("ostrel-zip-*") }, QDir::AllEntries | QDir::Hidden);
}

// The files under `folder`, path to contents; links as "-> target".
QMap<QString, QByteArray> tree(const QString &folder)
{
    QMap<QString, QByteArray> files;
    // A queue of folders still to read, as paths relative to `folder`; the empty string stands for
    // `folder` itself. Relative paths become the keys, so expected maps do not depend on where the
    // temporary folder lies.
    QList<QString> todo { QString() };
    while (!todo.isEmpty()) {
        const QString relative = todo.takeFirst();
        const QString path = relative.isEmpty() ? folder : folder + u'/' + relative;
        for (const QString &name : entries(path)) {
            const QString child = relative.isEmpty() ? name : relative + u'/' + name;
            const QFileInfo info(folder + u'/' + child);
            // Links must be tested before folders, because isDir() follows a link. Otherwise a
            // link such as "up" to "." would be queued as a folder and walked again and again.
            if (info.isSymLink()) {
                QByteArray target(4096, '\0');
                // readlink gives the target exactly as stored, so relative and absolute links can
                // be told apart. It writes no end mark, only returns a length, hence the cut to n;
                // a failure (-1) leaves the bare "-> ".
                const auto n = ::readlink(QFile::encodeName(info.filePath()).constData(), target.data(), target.size());
                files.insert(child, "-> " + target.left(n < 0 ? 0 : n));
            } else if (info.isDir()) {
                // The slash at the end keeps an empty folder apart from an empty file of the same
                // name; both have an empty value.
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

// The link is stored as a link: its data is the target text "a.txt", not the "alpha" it leads to.
// The folders have entries of their own, and with nothing left out the result carries no note.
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

// The first run takes report.zip, so the second must find "report 2.zip". The first archive is
// read only after the second run, which also shows that the later run did not disturb it.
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

// Several inputs share the name Archive.zip, placed in the folder of the first one. Both photos
// want the name photo.jpg at the top; the later is second in the input list and becomes
// "2-photo.jpg", while the first keeps its name.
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
    // Under the "C" locale a name converted through the locale could not hold these letters, so
    // the test passes only if names are written and read as UTF-8 regardless of it.
    std::setlocale(LC_ALL, "C");
    test::TempDir dir;
    dir.write(QStringLiteral("docs/ملف é.txt"), "عربي");
    dir.write(QStringLiteral("docs/plain.txt"), "plain");
    run(ZipAction(), { dir.filePath(QStringLiteral("docs")) });
    const QString zip = dir.filePath(QStringLiteral("docs.zip"));
    const auto flags = test::zipFlags(zip);
    ASSERT_TRUE(flags.contains(QStringLiteral("docs/ملف é.txt").toUtf8())) << "the name is stored as UTF-8";
    // Bit 0x0800 of a ZIP entry's flags marks its name as UTF-8. Readers may take an unmarked name
    // for an older code page, so the Arabic name needs the bit; a plain ASCII name reads the same
    // either way and is stored without it.
    EXPECT_TRUE(flags.value(QStringLiteral("docs/ملف é.txt").toUtf8()) & 0x0800);
    EXPECT_FALSE(flags.value("docs/plain.txt") & 0x0800);

    const auto result = run(UnzipAction(), { zip });
    ASSERT_EQ(result.outputs.size(), 1);
    const auto files = tree(result.outputs.first().toLocalFile());
    EXPECT_EQ(files.value(QStringLiteral("docs/ملف é.txt")), QByteArray("عربي"));
    EXPECT_EQ(files.value(QStringLiteral("docs/plain.txt")), QByteArray("plain"));
    // The locale belongs to the whole process, so without this later tests would still run under
    // "C". The empty name selects the one the environment asks for.
    std::setlocale(LC_ALL, "");
}

// The token is cancelled before the action starts, so the outcome does not depend on timing. The
// listing proves that neither a finished nor a partial archive appears beside the input.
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

// Zip turns down a lone archive but takes one together with an ordinary file. Unzip needs each
// input to be an archive it handles, so one text file among them is enough to refuse. Upper case
// in a.ZIP makes no difference, and an empty input is refused by both.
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

    // The position in the list agrees with the sort order: zip at 900 comes before extract at 901.
    // The id tools.archive.extract is also what the command-line test further down passes to the
    // program.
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
    // An empty filter means no compression around the format. `folder` is the expected output
    // name: the archive's name without its last suffix, so c.tar.gz gives "c.tar" while e.tbz2
    // gives "e".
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
    // The items cover a folder, a plain file, a name outside ASCII and a relative link. The link
    // has to stay last, because the loop drops it with removeLast() for two of the formats.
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
        // Equal sizes mean the link was not dropped above, so it is checked only for the formats
        // that were given one.
        if (content.size() == items.size()) {
            EXPECT_EQ(files.value(QStringLiteral("top/link")), QByteArray("-> a.txt")) << c.file.toStdString();
        }
    }
}

// Whatever its first bytes: data that begins with zero blocks (a disk image)
// looks like an empty tar archive to a reader that tries tar first.
TEST(Extract, ASingleCompressedFileBecomesThatFile)
{
    // A tar archive ends with two zero blocks of 512 bytes. The second content begins with 32 KiB
    // of zeros, which is 64 such blocks, so a tar reader would stop there and never see the text
    // behind them.
    const QByteArray contents[] = { "the notes", QByteArray(32 * 1024, '\0') + "data after the zeros" };
    for (const QString &filter : { QStringLiteral("gzip"), QStringLiteral("bzip2"), QStringLiteral("xz") }) {
        for (const QByteArray &content : contents) {
            SCOPED_TRACE(filter.toStdString() + " of " + std::to_string(content.size()) + " bytes");
            test::TempDir dir;
            const QString extension = filter == u"gzip"    ? QStringLiteral("gz")
                                      : filter == u"bzip2" ? QStringLiteral("bz2")
                                                           : QStringLiteral("xz");
            const QString archive = dir.filePath(QStringLiteral("notes.txt.") + extension);
            test::writeArchive(archive, QStringLiteral("raw"), { { "data", content } }, filter);
            const auto result = run(UnzipAction(), { archive });
            // The archive's name without its last suffix serves twice, as the folder and as the
            // file in it: notes.txt.gz becomes notes.txt/notes.txt. The name "data" given to the
            // fixture's entry plays no part.
            ASSERT_EQ(result.outputs, QList<QUrl> { dir.url(QStringLiteral("notes.txt")) });
            EXPECT_EQ(tree(dir.filePath(QStringLiteral("notes.txt"))),
                      (QMap<QString, QByteArray> { { QStringLiteral("notes.txt"), content } }));
        }
    }
}

// A reader that accepts raw data takes any bytes as a single file. If the action did not insist on
// real compression, this text would come out unchanged in a folder called junk and be reported as
// a success.
TEST(Extract, AFileThatIsNotCompressedIsNotPassedOffAsOne)
{
    test::TempDir dir;
    dir.write(QStringLiteral("junk.gz"), "this is not gzip data at all");
    const auto error = failure(UnzipAction(), { dir.filePath(QStringLiteral("junk.gz")) });
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, ActionError::cannotRead(QStringLiteral("junk.gz")));
    EXPECT_EQ(entries(dir.path()), QStringList { QStringLiteral("junk.gz") });
}

// The archive holds the same file both times, yet the second run neither merges into "photos" nor
// replaces it; it takes the next free name.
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
    // Traced in order: the second a.txt finds its name taken and becomes "a 2.txt". The archive's
    // own "a 2.txt" then finds that name taken and becomes "a 2 2.txt". The number goes before the
    // suffix, or at the end when there is none, as in "dir/b 2". Earlier entries keep their names.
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
    // Archives unpack inside `work`, with `outside` as its neighbour, so an escape by one level
    // would show in `work` and one by two levels in the top folder. Each of these places is listed
    // after each case.
    const QString work = dir.mkdir(QStringLiteral("work"));
    struct Case {
        const char *name;
        QList<ArchiveItem> items;
    };
    const QByteArray absolute = QFile::encodeName(outside) + "/abs.txt";
    const QByteArray outsideBytes = QFile::encodeName(outside);
    // Most cases start with ok.txt, so something may already be written when the bad entry turns
    // up and has to be removed again. In d/../../escape.txt the first ".." only cancels "d" and
    // the second climbs out. A path through a link is refused even when the link stays inside, as
    // in "throughinsidelink". The long names exceed what Linux allows: 304 bytes against 255 for a
    // name, 5000 against 4096 for a path.
    const Case cases[] = {
        { "dotdot", { { "ok.txt", "ok" }, { "../escape.txt", "x" } } },
        { "deepdotdot", { { "ok.txt", "ok" }, { "d/../../escape.txt", "x" } } },
        { "absolute", { { "ok.txt", "ok" }, { absolute, "x" } } },
        { "throughlink", { { "lnk", {}, ArchiveItem::Type::symlink, outsideBytes }, { "lnk/file.txt", "x" } } },
        { "throughinsidelink",
            { { "d/", {}, ArchiveItem::Type::folder },
                { "lnk", {}, ArchiveItem::Type::symlink, "d" },
                { "lnk/file.txt", "x" } } },
        { "hardlinkout", { { "ok.txt", "ok" }, { "h", {}, ArchiveItem::Type::hardlink, "/etc/hostname" } } },
        { "hardlinkup", { { "ok.txt", "ok" }, { "h", {}, ArchiveItem::Type::hardlink, "../outside/x" } } },
        { "overlong", { { "ok.txt", "ok" }, { QByteArray(300, 'n') + ".txt", "x" } } },
        { "overlonglink", { { "ok.txt", "ok" }, { "lnk", {}, ArchiveItem::Type::symlink, QByteArray(5000, 'n') } } },
    };
    for (const Case &c : cases) {
        const QString archive = work + u'/' + QString::fromUtf8(c.name) + QStringLiteral(".tar");
        test::writeArchive(archive, QStringLiteral("pax"), c.items);
        const auto error = failure(UnzipAction(), { archive });
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(*error, ActionError::unsafeArchive(QFileInfo(archive).fileName())) << c.name;
        EXPECT_EQ(entries(work), QStringList { QFileInfo(archive).fileName() }) << c.name << ": the folder is removed";
        EXPECT_TRUE(entries(outside).isEmpty()) << c.name;
        EXPECT_EQ(entries(dir.path()), (QStringList { QStringLiteral("outside"), QStringLiteral("work") })) << c.name;
        // The next case expects its own archive to be the sole entry in `work`.
        QFile::remove(archive);
    }
}

TEST(Extract, BombsStopAtTheLimits)
{
    test::TempDir dir;
    // Both limits are inclusive, and each is tested on both sides: 11 entries fail and 10 pass, 1
    // MiB plus one byte fails and exactly 1 MiB passes. Small limits keep the fixtures small.
    ExtractLimits limits;
    limits.maxEntries = 10;
    limits.maxTotalBytes = 1 << 20;
    QList<ArchiveItem> many;
    for (int i = 0; i < 11; ++i) {
        many.append({ "f" + QByteArray::number(i), "x" });
    }
    test::writeArchive(dir.filePath(QStringLiteral("many.zip")), QStringLiteral("zip"), many);
    test::writeArchive(dir.filePath(QStringLiteral("big.zip")),
                       QStringLiteral("zip"),
                       { { "zeros", QByteArray((1 << 20) + 1, '\0') } });
    // Drops the eleventh item, leaving exactly the ten entries that the limit permits.
    many.removeLast();
    test::writeArchive(dir.filePath(QStringLiteral("fits.zip")), QStringLiteral("zip"), many);
    test::writeArchive(dir.filePath(QStringLiteral("full.zip")), QStringLiteral("zip"), { { "zeros", QByteArray(1 << 20, '\0') } });

    const UnzipAction unzip(limits);
    for (const QString &name : { QStringLiteral("many.zip"), QStringLiteral("big.zip") }) {
        const auto error = failure(unzip, { dir.filePath(name) });
        ASSERT_TRUE(error) << name.toStdString();
        EXPECT_EQ(*error, ActionError::unsafeArchive(name));
        // Taking off the four characters of ".zip" gives the folder the extraction would have
        // made, for example "many".
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(name.chopped(4))));
    }
    EXPECT_EQ(run(unzip, { dir.filePath(QStringLiteral("fits.zip")) }).outputs.size(), 1);
    EXPECT_EQ(run(unzip, { dir.filePath(QStringLiteral("full.zip")) }).outputs.size(), 1);
}

// A device entry is no reason to refuse the archive: it is skipped without an error, and the
// entries after it still unpack.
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
    // The first four bytes are the mark of a ZIP entry, so the file looks like a ZIP at its start
    // and fails only when the rest is read.
    dir.write(QStringLiteral("damaged.zip"), "PK\x03\x04 this is not really a zip");
    for (const QString &name : { QStringLiteral("empty.zip"), QStringLiteral("damaged.zip") }) {
        // The good archive comes first, so it is fully unpacked when the second one fails. Only
        // the failing archive's folder is removed. As the loop runs twice, the good one leaves
        // "good" and then "good 2", which the last two checks look for.
        const auto error = failure(UnzipAction(), { dir.filePath(QStringLiteral("good.zip")), dir.filePath(name) });
        ASSERT_TRUE(error) << name.toStdString();
        EXPECT_EQ(*error, ActionError::cannotRead(name));
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(name.chopped(4))));
    }
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("good/g.txt"))));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("good 2/g.txt"))));
}

// With the token cancelled beforehand, not even an empty folder may remain beside the archive.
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

// A compression bomb is refused as unsafe as soon as it shows, by what it
// declares or while it unpacks, and leaves nothing behind.
TEST(Extract, CompressionBombsAreRefusedEarly)
{
    test::TempDir dir;
    // (Not zeros: a stream of zeros reads as an empty tar archive.)
    const QByteArray zeros(24 << 20, 'a');
    struct Case {
        QString name;
        QString format;
        QString filter;
    };
    const Case cases[] = {
        { QStringLiteral("declared.zip"), QStringLiteral("zip"), {} }, // the size it declares gives it away
        { QStringLiteral("stream.tar.xz"), QStringLiteral("pax"), QStringLiteral("xz") }, // no size known up front
        { QStringLiteral("single.gz"), QStringLiteral("raw"), QStringLiteral("gzip") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        test::writeArchive(dir.filePath(c.name), c.format, { { "same.bin", zeros } }, c.filter);
        std::optional<ActionError> error;
        long long written = 0;
        ExtractLimits limits;
        // How much reached the disk before the refusal: the room is asked
        // for again every megabyte.
        limits.spaceCheckBytes = 1 << 20;
        // The free-space question doubles as a probe: each time the extraction asks, the size of
        // the folder so far is recorded and the real answer is passed on. The largest value is
        // kept, so a later, smaller reading cannot hide what had been written.
        limits.diskSpace = [&](const QString &folder) {
            written = std::max<long long>(written, static_cast<long long>(test::treeSize(folder)));
            return foundation::DiskSpace::of(folder);
        };
        error = failure(UnzipAction(limits), { dir.filePath(c.name) });
        ASSERT_TRUE(error);
        EXPECT_EQ(*error, ActionError::unsafeArchive(c.name));
        // Up to 1 MiB may be written between two checks, so what is seen can pass the floor by
        // about that much; the bound leaves 2 MiB. Unpacking all 24 MiB before refusing is what
        // this is meant to catch.
        EXPECT_LE(written, limits.ratioFloor + (2 << 20)) << "stopped early";
        // Archives of earlier rounds stay in the folder, so the expected count is the index of
        // this case plus one: one entry in the first round, three in the last.
        EXPECT_EQ(entries(dir.path()).size(), &c - cases + 1) << "nothing left beside the archives";
    }
    // A large file that does compress well, but not absurdly, unpacks.
    QByteArray text;
    while (text.size() < (12 << 20)) {
        // The number is the current length of the text, so no two lines are alike. That keeps the
        // data highly compressible without coming near the ratio of a single repeated byte.
        text += "A line of a log file that repeats with a number " + QByteArray::number(text.size()) + '\n';
    }
    test::writeArchive(dir.filePath(QStringLiteral("log.zip")), QStringLiteral("zip"), { { "log.txt", text } });
    EXPECT_EQ(run(UnzipAction(), { dir.filePath(QStringLiteral("log.zip")) }).outputs.size(), 1);
}

// Unpacking leaves a twentieth of the disk free: it is refused before it
// starts when the disk has less, by a declared size that would take it
// below, and while writing what declares no size.
TEST(Extract, TheDiskKeepsItsFreeShare)
{
    test::TempDir dir;
    // Noise hardly compresses, so the gzip fixture cannot be refused for its ratio and the outcome
    // depends on disk space alone.
    const QByteArray noise = test::noiseBytes(1 << 20);
    test::writeArchive(dir.filePath(QStringLiteral("declared.tar")), QStringLiteral("pax"), { { "a.bin", noise } });
    test::writeArchive(dir.filePath(QStringLiteral("undeclared.gz")), QStringLiteral("raw"), { { "a.bin", noise } },
                       QStringLiteral("gzip"));
    test::writeArchive(dir.filePath(QStringLiteral("tiny.zip")), QStringLiteral("zip"), { { "t.txt", "t" } });
    const auto disk = [](long long available) {
        ExtractLimits limits;
        // 64 KiB between checks is small beside the 1 MiB file. With 512 KiB to spare, the archive
        // that declares no size must therefore be caught about halfway, not after it has been
        // written in full.
        limits.spaceCheckBytes = 64 << 10;
        // A disk of 100 MB whose room shrinks by what is written.
        limits.diskSpace = [available](const QString &folder) {
            // The room is recomputed on each call from what the folder holds at that moment.
            // `available` is captured by value because the function is still called after disk()
            // has returned.
            return std::optional(foundation::DiskSpace { 100LL << 20, available - test::treeSize(folder) });
        };
        return UnzipAction(limits);
    };
    const long long keep = 5LL << 20; // 5 % of 100 MB
    // The files need 1 MiB. With 2 MiB above the share they fit and leave 1 MiB over; with 512 KiB
    // above it they would end 512 KiB below, so both the declared and the undeclared case fail.
    // The tiny file fits with 4096 bytes to spare, but at one byte under the share it is refused
    // before its single byte matters.
    const struct {
        const char *archive;
        long long available;
        bool fits;
    } cases[] = {
        { "declared.tar", keep + (2 << 20), true },
        { "declared.tar", keep + (1 << 19), false },
        { "undeclared.gz", keep + (2 << 20), true },
        { "undeclared.gz", keep + (1 << 19), false },
        { "tiny.zip", keep + 4096, true },
        { "tiny.zip", keep - 1, false },
    };
    for (const auto &c : cases) {
        const QString archive = QString::fromUtf8(c.archive);
        SCOPED_TRACE(archive.toStdString() + " with " + std::to_string(c.available));
        const auto error = failure(disk(c.available), { dir.filePath(archive) });
        if (c.fits) {
            EXPECT_FALSE(error);
        } else {
            ASSERT_TRUE(error);
            EXPECT_EQ(*error, ActionError::diskFull(archive));
        }
        EXPECT_EQ(QFileInfo::exists(dir.filePath(archive.section(u'.', 0, 0))), c.fits);
        // The same archives are used again with other amounts of room. If the folder stayed, the
        // next round would unpack to a numbered name and the check above would look at the old
        // one.
        foundation::LocalFiles::removeTree(dir.filePath(archive.section(u'.', 0, 0)));
    }
}

// A write that fails partway (the disk ran out, the file grew too large)
// ends the extraction with an error and removes what it wrote; zip the same.
TEST(ArchiveActions, AFailedWriteIsNeverSuccess)
{
    test::TempDir dir;
    const QByteArray noise = test::noiseBytes(3 << 20);
    test::writeArchive(dir.filePath(QStringLiteral("photos.tar.gz")),
                       QStringLiteral("pax"),
                       { { "one.bin", noise }, { "two.bin", noise } },
                       QStringLiteral("gzip"));
    const QString source = dir.write(QStringLiteral("big.bin"), noise);
    {
        // The inputs are in place before the limit starts, since big.bin alone is 3 MiB and could
        // not be written under it. The archive's first file is 3 MiB too, so the write fails
        // within that file.
        const test::WriteLimit limit(1 << 20);
        const auto extracted = failure(UnzipAction(), { dir.filePath(QStringLiteral("photos.tar.gz")) });
        ASSERT_TRUE(extracted);
        // The error names the thing that could not be written, not the input: the folder
        // "photos.tar", which is the archive's name without .gz, and for zipping the new archive
        // big.zip.
        EXPECT_EQ(*extracted, ActionError::cannotWrite(QStringLiteral("photos.tar")));
        const auto zipped = failure(ZipAction(), { source });
        ASSERT_TRUE(zipped);
        EXPECT_EQ(*zipped, ActionError::cannotWrite(QStringLiteral("big.zip")));
    }
    EXPECT_EQ(entries(dir.path()), (QStringList { QStringLiteral("big.bin"), QStringLiteral("photos.tar.gz") }));
}

// Names are the archive's bytes, UTF-8 or not; the archive's own name too.
TEST(Extract, NamesThatAreNotUtf8AreKept)
{
    test::TempDir dir;
    const QByteArray folder = QFile::encodeName(dir.path());
    // (A ZIP entry name is UTF-8 or the old DOS code page; tar keeps bytes.)
    for (const QString &format : { QStringLiteral("pax"), QStringLiteral("ustar") }) {
        SCOPED_TRACE(format.toStdString());
        // A lone byte E9 or F4 is a Latin-1 letter but not valid UTF-8. LocalPath carries such
        // bytes through a QString and back, where an ordinary conversion would lose them; the byte
        // comparison further down depends on that.
        const QString archive = foundation::LocalPath::fromBytes(folder + "/d\xe9p\xf4t.tar");
        test::writeArchive(archive, format, { { "caf\xe9.txt", "old disk" }, { "sub\xff/x.txt", "x" } });
        const auto result = run(UnzipAction(), { archive });
        ASSERT_EQ(result.outputs.size(), 1);
        EXPECT_EQ(foundation::LocalPath::bytes(foundation::LocalPath::ofUrl(result.outputs.first())),
                  folder + "/d\xe9p\xf4t");
        // fromLatin1 turns the byte E9 into the letter é, which becomes two bytes in UTF-8. That
        // path does not exist, so the read gives nothing, and the file has to be opened through
        // LocalFiles below.
        EXPECT_EQ(test::readAll(QString::fromLatin1(folder + "/d\xe9p\xf4t/caf\xe9.txt")), QByteArray())
            << "Qt's own names miss them";
        QFile file;
        ASSERT_TRUE(foundation::LocalFiles::open(
            file, foundation::LocalPath::fromBytes(folder + "/d\xe9p\xf4t/caf\xe9.txt"), QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), "old disk");
        // Both formats use the same archive name, so the folder must go or the second round would
        // get a numbered one.
        foundation::LocalFiles::removeTree(foundation::LocalPath::fromBytes(folder + "/d\xe9p\xf4t"));
    }
}

// Unpacking into a folder that cannot be written says so.
TEST(Extract, AnUnwritableFolderIsNamed)
{
    test::TempDir dir;
    test::writeArchive(dir.filePath(QStringLiteral("a.zip")), QStringLiteral("zip"), { { "a.txt", "a" } });
    // Builds its own context because run() offers no way to name an output folder. The parent
    // "gone" does not exist either, yet the error is expected to name just the last part, "out".
    const actions::ActionContext context { actions::OutputPlanner(QUrl::fromLocalFile(dir.filePath(QStringLiteral("gone/out"))),
                                                                  QUrl::fromLocalFile(QDir::tempPath())),
                                           {},
                                           {} };
    try {
        UnzipAction().run(ActionInput({ dir.url(QStringLiteral("a.zip")) }), {}, context);
        // Without this line an extraction that threw nothing would pass the test.
        ADD_FAILURE() << "extracted into a missing folder";
    } catch (const ActionError &error) {
        EXPECT_EQ(error, ActionError::cannotWriteFolder(QStringLiteral("out")));
    }
}

namespace {

// The links under `folder` that lead outside it, as realpath resolves them:
// through the links on disk, and the rest of a way that is missing as text.
QStringList linksLeadingOut(const QString &folder)
{
    namespace fs = std::filesystem;
    // The temporary folder may itself be reached through a link. Resolved targets have real paths,
    // so the root needs one as well, or links that stay inside would seem to lead out.
    const fs::path root = fs::canonical(QFile::encodeName(folder).toStdString());
    QStringList out;
    // The iterator lists links to folders but does not enter them, so a link to "." cannot make it
    // loop.
    for (const fs::directory_entry &entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_symlink()) {
            continue;
        }
        std::error_code error;
        // A relative target counts from the folder that holds the link. An absolute one replaces
        // the left side of the "/" operator, so both kinds go through the same expression.
        const fs::path resolved
            = fs::weakly_canonical(entry.path().parent_path() / fs::read_symlink(entry.path()), error);
        const fs::path inside = resolved.lexically_relative(root);
        // A path outside the root starts with ".." when written relative to it; the root itself
        // gives "." and counts as inside. A target that cannot be resolved, such as links in a
        // circle, is reported too rather than passed over.
        if (error || inside.empty() || *inside.begin() == "..") {
            out.append(QFile::decodeName(entry.path().lexically_relative(root).c_str()));
        }
    }
    return out;
}

} // namespace

// Links are judged once everything is unpacked, as the system resolves them
// through the links then on disk: one that leads outside the new folder (or
// would, once a missing name on its way exists) is left out, and so is a
// hard link to it; the rest unpacks, and the note says links were left out.
TEST(Extract, LinksThatLeadOutsideAreLeftOut)
{
    using Type = ArchiveItem::Type;
    test::TempDir dir;
    const QString outside = dir.mkdir(QStringLiteral("outside"));
    // As text, eight "up/" and eight "../" cancel out and leave etc/passwd inside the folder. With
    // "up" being a link to ".", the first eight steps go nowhere and the other eight climb out, so
    // checking the text alone would accept it.
    const QByteArray climb = QByteArray("up/").repeated(8) + QByteArray("../").repeated(8) + "etc/passwd";
    struct Case {
        const char *name;
        QList<ArchiveItem> items;
        QMap<QString, QByteArray> expected;
        bool leftOut = true;
    };
    // In "madelater" the escaping link comes before the link that makes it escape, so judging it
    // on arrival would be too early. In "throughfolderlink", d/sub/back leads to the root, which
    // is allowed; x passes through it twice and then climbs four levels, although its text seems
    // to end in d/sub. In "dangling" a missing target inside is kept, while missing/../../x would
    // leave once "missing" exists.
    const Case cases[] = {
        { "chain", // the link `up` makes the climb lexically harmless
            { { "up", {}, Type::symlink, "." },
                { "esc", {}, Type::symlink, climb },
                { "h", {}, Type::hardlink, "esc" },
                { "esc/", {}, Type::folder } },
            { { QStringLiteral("up"), "-> ." }, { QStringLiteral("esc 2/"), {} } } },
        { "madelater",
            { { "esc", {}, Type::symlink, "up/up/../../x" }, { "up", {}, Type::symlink, "." } },
            { { QStringLiteral("up"), "-> ." } } },
        { "throughfolderlink",
            { { "d/sub/", {}, Type::folder },
                { "d/sub/back", {}, Type::symlink, "../.." },
                { "x", {}, Type::symlink, "d/sub/back/d/sub/back/../../../.." } },
            { { QStringLiteral("d/"), {} },
                { QStringLiteral("d/sub/"), {} },
                { QStringLiteral("d/sub/back"), "-> ../.." } } },
        { "absolute",
            { { "ok.txt", "ok" }, { "lnk", {}, Type::symlink, QFile::encodeName(outside) } },
            { { QStringLiteral("ok.txt"), "ok" } } },
        { "climbing",
            { { "ok.txt", "ok" }, { "sub/up", {}, Type::symlink, "../../.." } },
            { { QStringLiteral("ok.txt"), "ok" }, { QStringLiteral("sub/"), {} } } },
        { "climbingchain",
            { { "l1", {}, Type::symlink, "." }, { "l2", {}, Type::symlink, "l1/.." } },
            { { QStringLiteral("l1"), "-> ." } } },
        { "dangling",
            { { "ok.txt", "ok" },
                { "nowhere", {}, Type::symlink, "missing/file" },
                { "nowhereout", {}, Type::symlink, "missing/../../x" } },
            { { QStringLiteral("ok.txt"), "ok" }, { QStringLiteral("nowhere"), "-> missing/file" } } },
        { "inside",
            { { "a.txt", "a" }, { "l", {}, Type::symlink, "a.txt" }, { "h", {}, Type::hardlink, "l" } },
            { { QStringLiteral("a.txt"), "a" },
                { QStringLiteral("l"), "-> a.txt" },
                { QStringLiteral("h"), "-> a.txt" } },
            false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString archive = dir.filePath(QString::fromUtf8(c.name) + QStringLiteral(".tar"));
        test::writeArchive(archive, QStringLiteral("pax"), c.items);
        const auto result = run(UnzipAction(), { archive });
        ASSERT_EQ(result.outputs, QList<QUrl> { dir.url(QString::fromUtf8(c.name)) });
        const QString folder = result.outputs.first().toLocalFile();
        // In "chain" the folder esc arrives while the link of that name still stands, so it
        // becomes "esc 2" and keeps that name after the link is dropped. In "inside" a hard link
        // to a link comes out as a link with the same target.
        EXPECT_EQ(tree(folder), c.expected);
        // A second check that does not rely on the expected maps: the links left on disk are
        // resolved afresh.
        EXPECT_EQ(linksLeadingOut(folder), QStringList());
        EXPECT_EQ(result.noteKey, c.leftOut ? std::optional(QStringLiteral("tool.unzip.linksLeftOut")) : std::nullopt);
        EXPECT_TRUE(entries(outside).isEmpty());
    }
}

// A folder zipped here extracts here, whatever links it holds: those that
// lead outside it are left out, the others come back as links.
TEST(ArchiveActions, AZippedFolderWithAnAbsoluteLinkExtracts)
{
    test::TempDir dir;
    dir.write(QStringLiteral("Project/a.txt"), "alpha");
    dir.write(QStringLiteral("elsewhere.txt"), "elsewhere");
    // The target is given as a full path, so the stored link points at the file beside Project and
    // leads out of wherever it is unpacked. The other link, relative to its own folder, works in
    // the new place as well.
    ASSERT_TRUE(
        QFile::link(dir.filePath(QStringLiteral("elsewhere.txt")), dir.filePath(QStringLiteral("Project/absolute"))));
    ASSERT_TRUE(QFile::link(QStringLiteral("a.txt"), dir.filePath(QStringLiteral("Project/relative"))));
    const auto zipped = run(ZipAction(), { dir.filePath(QStringLiteral("Project")) });
    ASSERT_EQ(zipped.outputs.size(), 1);
    const auto result = run(UnzipAction(), { zipped.outputs.first().toLocalFile() });
    // Project still exists, so the archive unpacks to "Project 2". The archive keeps its top
    // folder, hence "Project 2/Project/a.txt".
    ASSERT_EQ(result.outputs, QList<QUrl> { dir.url(QStringLiteral("Project 2")) });
    const QMap<QString, QByteArray> expected {
        { QStringLiteral("Project/"), {} },
        { QStringLiteral("Project/a.txt"), "alpha" },
        { QStringLiteral("Project/relative"), "-> a.txt" },
    };
    EXPECT_EQ(tree(dir.filePath(QStringLiteral("Project 2"))), expected);
    EXPECT_EQ(result.noteKey, std::optional(QStringLiteral("tool.unzip.linksLeftOut")));
}

// A compressed tar that holds nothing is an empty archive: it cannot be read,
// and leaves nothing behind (not a file of the tar's zero blocks).
TEST(Extract, AnEmptyCompressedTarCannotBeRead)
{
    test::TempDir dir;
    // Covers the double suffixes and the short .tgz, since an empty tar behind either must be
    // recognised as a tar and not unpacked as a single compressed file.
    const struct {
        const char *name;
        const char *filter;
    } cases[] = {
        { "empty.tar.gz", "gzip" }, { "empty.tar.bz2", "bzip2" }, { "empty.tar.xz", "xz" }, { "empty.tgz", "gzip" }
    };
    for (const auto &c : cases) {
        const QString name = QString::fromUtf8(c.name);
        SCOPED_TRACE(c.name);
        test::writeArchive(dir.filePath(name), QStringLiteral("pax"), {}, QString::fromUtf8(c.filter));
        const auto error = failure(UnzipAction(), { dir.filePath(name) });
        ASSERT_TRUE(error);
        EXPECT_EQ(*error, ActionError::cannotRead(name));
        EXPECT_EQ(entries(dir.path()), QStringList { name });
        // Each round expects its own archive alone in the folder, so this one has to go first.
        QFile::remove(dir.filePath(name));
    }
}

// An entry never replaces an earlier one of another kind: the later takes a
// numbered name, and what the archive puts inside a folder so renamed goes
// into it.
TEST(Extract, AnEntryOfAnotherKindTakesANumberedName)
{
    using Type = ArchiveItem::Type;
    test::TempDir dir;
    struct Case {
        const char *name;
        QList<ArchiveItem> items;
        QMap<QString, QByteArray> expected;
    };
    // In "filethenfolder" the folder f/ is renamed to "f 2", and its second entry goes back to "f
    // 2" instead of opening an "f 3", so x and y end up together. In "filethencontent" no entry
    // declares the folder; the path f/sub/x alone calls for it, and the same renaming applies. In
    // "linkthenfolder" y must not be written through the link l.
    const Case cases[] = {
        { "filethenfolder",
            { { "f", "first" },
                { "f/", {}, Type::folder },
                { "f/x", "x" },
                { "f/", {}, Type::folder },
                { "f/y", "y" } },
            { { QStringLiteral("f"), "first" },
                { QStringLiteral("f 2/"), {} },
                { QStringLiteral("f 2/x"), "x" },
                { QStringLiteral("f 2/y"), "y" } } },
        { "filethencontent",
            { { "f", "first" }, { "f/sub/x", "x" } },
            { { QStringLiteral("f"), "first" },
                { QStringLiteral("f 2/"), {} },
                { QStringLiteral("f 2/sub/"), {} },
                { QStringLiteral("f 2/sub/x"), "x" } } },
        { "folderthenfile",
            { { "d/", {}, Type::folder }, { "d", "file" } },
            { { QStringLiteral("d/"), {} }, { QStringLiteral("d 2"), "file" } } },
        { "linkthenfolder",
            { { "l", {}, Type::symlink, "x.txt" }, { "l/", {}, Type::folder }, { "l/y", "y" }, { "x.txt", "x" } },
            { { QStringLiteral("l"), "-> x.txt" },
                { QStringLiteral("l 2/"), {} },
                { QStringLiteral("l 2/y"), "y" },
                { QStringLiteral("x.txt"), "x" } } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString archive = dir.filePath(QString::fromUtf8(c.name) + QStringLiteral(".tar"));
        test::writeArchive(archive, QStringLiteral("pax"), c.items);
        const auto result = run(UnzipAction(), { archive });
        ASSERT_EQ(result.outputs.size(), 1);
        EXPECT_EQ(tree(result.outputs.first().toLocalFile()), c.expected);
    }
}

// A folder stored without permissions for its owner (mode 000, or read only)
// still opens, takes new files and can be removed; the permissions it gives
// others are kept or narrowed, never widened.
TEST(Extract, FoldersAlwaysLetTheirOwnerIn)
{
    using Type = ArchiveItem::Type;
    test::TempDir dir;
    const QString archive = dir.filePath(QStringLiteral("modes.tar"));
    const struct {
        const char *name;
        // The order matters: "none/inner" is created inside a folder stored with mode 0, after
        // that folder's own entry. It can only unpack if the owner is given access while the work
        // is still going on.
        int stored;
    } folders[] = { { "none", 0 }, { "readonly", 0555 }, { "private", 0750 }, { "none/inner", 0 } };
    QList<ArchiveItem> items;
    for (const auto &f : folders) {
        // The folder's entry goes before its file, so the stored mode is known before anything has
        // to be written into the folder.
        items.append({ QByteArray(f.name) + '/', {}, Type::folder, {}, f.stored });
        items.append({ QByteArray(f.name) + "/file.txt", "x" });
    }
    test::writeArchive(archive, QStringLiteral("pax"), items);
    const auto result = run(UnzipAction(), { archive });
    ASSERT_EQ(result.outputs.size(), 1);
    for (const auto &f : folders) {
        SCOPED_TRACE(f.name);
        const QString path = result.outputs.first().toLocalFile() + u'/' + QString::fromUtf8(f.name);
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
        // The owner has read, write and search rights whatever was stored, even for mode 0.
        EXPECT_EQ(info.st_mode & S_IRWXU, static_cast<mode_t>(S_IRWXU));
        // Takes the rights of the group and others and removes those that were stored; nothing may
        // remain. For 0750, a result of 0750 or 0700 passes, while 0755 leaves 0005 and fails.
        EXPECT_EQ(info.st_mode & (S_IRWXG | S_IRWXO) & ~static_cast<mode_t>(f.stored), 0u);
    }
}

namespace {

// Writes a tar archive of files of zeros, `size` bytes each, without holding
// them in memory.
void writeZeroTar(const QString &path, const QList<std::pair<QByteArray, qint64>> &files)
{
    // The deleter frees the writer even when one of the assertions below returns early. Such a
    // return ends this function only, not the test that called it.
    std::unique_ptr<archive, decltype(&archive_write_free)> a(archive_write_new(), &archive_write_free);
    ASSERT_EQ(archive_write_set_format_pax_restricted(a.get()), ARCHIVE_OK);
    ASSERT_EQ(archive_write_open_filename(a.get(), QFile::encodeName(path).constData()), ARCHIVE_OK);
    const QByteArray zeros(1 << 20, '\0');
    for (const auto &[name, size] : files) {
        std::unique_ptr<archive_entry, decltype(&archive_entry_free)> e(archive_entry_new(), &archive_entry_free);
        archive_entry_copy_pathname(e.get(), name.constData());
        archive_entry_set_filetype(e.get(), AE_IFREG);
        archive_entry_set_perm(e.get(), 0644);
        // Tar puts the size in the header ahead of the data, so it must be set before the header
        // is written, and the loop below must then supply exactly that many bytes.
        archive_entry_set_size(e.get(), size);
        ASSERT_EQ(archive_write_header(a.get(), e.get()), ARCHIVE_OK);
        for (qint64 left = size; left > 0; left -= zeros.size()) {
            // The last piece is whatever is left: 40,000,000 bytes make 38 full pieces of 1 MiB
            // and one of 154,112. Afterwards `left` drops below zero, which ends the loop.
            const auto n = static_cast<size_t>(std::min<qint64>(left, zeros.size()));
            ASSERT_EQ(archive_write_data(a.get(), zeros.constData(), n), static_cast<la_ssize_t>(n));
        }
    }
    // Closing writes the blocks that end the archive, and errors from that would go unnoticed if
    // it were left to the deleter.
    ASSERT_EQ(archive_write_close(a.get()), ARCHIVE_OK);
}

} // namespace

// Extract run from the command line, as the wheel runs it, and stopped at
// several moments: killed, it leaves nothing in sight (its work is hidden
// until complete), and the next extraction into the folder clears what it
// left; asked to stop (SIGTERM), it leaves nothing at all.
TEST(Extract, AStoppedRunLeavesNothingInSight)
{
    test::TempDir dir;
    const QString archive = dir.filePath(QStringLiteral("big.tar"));
    // The files are large so that there is time to catch the program halfway through each. The tar
    // is not compressed, so these zeros take as much room in the archive as on disk and do not
    // look like a compression bomb.
    constexpr qint64 partOne = 40'000'000;
    constexpr qint64 partTwo = 60'000'000;
    writeZeroTar(archive, { { "part1.bin", partOne }, { "part2.bin", partTwo } });
    const auto hidden
        = [&] { return QDir(dir.path()).entryList({ QStringLiteral(".ostrel-*") }, QDir::AllEntries | QDir::Hidden); };
    const auto visible = [&] { return QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot); };
    // The folders a run fills, hidden or not.
    const auto folders = [&] {
        QStringList found = QDir(dir.path()).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
        // The program's home folder lies in the same directory and is hidden too; left in the
        // list, it would be taken for a folder being filled.
        found.removeOne(QStringLiteral(".home"));
        return found;
    };
    // The size of `name` in the folder being filled (the hidden claim holds
    // it under the folder's own name); -1 when there is none.
    const auto sizeOf = [&](const QString &name) {
        const QStringList work = folders();
        // A file that does not exist yet has size 0 here, and so has one whose folder has moved to
        // its final name. The conditions below ask for a size above 0, so neither case passes for
        // a file being written.
        return work.size() == 1 ? QFileInfo(dir.filePath(work.first() + u"/big/" + name)).size() : qint64(-1);
    };
    // A file counts as half written when its size lies above 0 and below its full length. The last
    // two cases share one moment and differ in the signal, which sets a kill the program cannot
    // notice against a request it can act on.
    const struct {
        const char *moment;
        std::function<bool()> reached;
        int signal;
    } cases[] = {
        { "the folder exists", [&] { return !folders().isEmpty(); }, SIGKILL },
        { "part1.bin is half written",
            [&] { return sizeOf(QStringLiteral("part1.bin")) > 0 && sizeOf(QStringLiteral("part1.bin")) < partOne; },
            SIGKILL },
        { "part2.bin is half written",
            [&] { return sizeOf(QStringLiteral("part2.bin")) > 0 && sizeOf(QStringLiteral("part2.bin")) < partTwo; },
            SIGKILL },
        { "part2.bin is half written",
            [&] { return sizeOf(QStringLiteral("part2.bin")) > 0 && sizeOf(QStringLiteral("part2.bin")) < partTwo; },
            SIGTERM },
    };
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Settings and data of the program go to a folder of the test's own, so the user's are neither
    // read nor changed. The leading dot keeps it out of visible().
    const QString home = dir.mkdir(QStringLiteral(".home"));
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + u"/.config");
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + u"/.local/share");
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.moment) + (c.signal == SIGKILL ? ", killed" : ", terminated"));
        QProcess action;
        action.setProcessEnvironment(environment);
        action.start(
            QStringLiteral(OSTREL_ACTION), { QStringLiteral("run"), QStringLiteral("tools.archive.extract"), archive });
        ASSERT_TRUE(action.waitForStarted());
        const auto pid = static_cast<pid_t>(action.processId());
        // Stopped at a moment the state is seen, it is looked at again while
        // it cannot move; if it moved on meanwhile, it goes on.
        const auto isStopped = [pid] {
            // The state letter comes after the program's name, which stands in brackets and may
            // itself contain spaces or brackets. Hence the search for the last ")"; two characters
            // on is the letter, and "T" means stopped.
            const QByteArray stat = test::readAll(QStringLiteral("/proc/%1/stat").arg(pid));
            return stat.mid(stat.lastIndexOf(')') + 2, 1) == "T";
        };
        ASSERT_TRUE(test::waitUntil(
            [&] {
                if (!c.reached()) {
                    return false;
                }
                ::kill(pid, SIGSTOP);
                // SIGSTOP takes effect a little after it is sent, so the stop is awaited before
                // the second look. Only a state seen while the process stands still is sure to
                // hold when the real signal arrives.
                if (test::waitUntil(isStopped) && c.reached()) {
                    return true;
                }
                ::kill(pid, SIGCONT);
                return false;
            },
            std::chrono::seconds(60)));
        ::kill(pid, c.signal);
        ::kill(pid, SIGCONT);
        // SIGTERM was sent while the process stood still, so it stays pending until SIGCONT lets
        // the process run and handle it. Without that second signal the wait would run out for the
        // terminated case.
        ASSERT_TRUE(action.waitForFinished(60'000));
        EXPECT_EQ(visible(), QStringList { QStringLiteral("big.tar") });
        if (c.signal == SIGKILL) {
            EXPECT_EQ(hidden().size(), 1) << "killed midway, it leaves its hidden work";
        } else {
            // An exit code of the program's own, instead of an end by the signal, shows that it
            // caught the request and cleaned up before leaving.
            EXPECT_EQ(action.exitCode(), 130);
            EXPECT_EQ(hidden(), QStringList());
        }

        // Runs within the test process, in the same folder. The result must be "big" and not "big
        // 2", so the hidden remains of a killed run do not claim the name, and they must be gone
        // afterwards.
        const auto result = run(UnzipAction(), { archive });
        ASSERT_EQ(result.outputs, QList<QUrl> { dir.url(QStringLiteral("big")) });
        EXPECT_EQ(hidden(), QStringList()) << "the next run cleared the folder";
        EXPECT_EQ(QFileInfo(dir.filePath(QStringLiteral("big/part1.bin"))).size(), partOne);
        EXPECT_EQ(QFileInfo(dir.filePath(QStringLiteral("big/part2.bin"))).size(), partTwo);
        // The next round counts the folders in here to find the one being filled, and expects the
        // name "big" to be free.
        foundation::LocalFiles::removeTree(dir.filePath(QStringLiteral("big")));
    }
}
