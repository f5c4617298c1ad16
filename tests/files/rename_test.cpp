/*
 * Checks batch copying under patterned names, from the naming functions alone up to whole runs on
 * disk. The first tests call the static copyName and startNumber with fixed arguments, so neither
 * the clock nor the disk plays a part. The later ones hand an action and its URLs to runAction,
 * then compare the outcome and the folder it made. Runs within one test share a TempDir, so
 * folders left by an earlier run affect the name a later one gets.
 */
#include "files/renamecopiesaction.h"

#include "localisation/l10n.h"

#include "support/actionrun.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace ostrel::files;
using ostrel::actions::ActionDeclaration;
using ostrel::actions::ActionError;
using ostrel::actions::ActionInput;
using ostrel::actions::ActionMode;
using ostrel::test::runAction;
using ostrel::test::TempDir;

namespace {

// Each call builds a new action, so runs in one test can affect one another through the disk but
// not through a shared action object.
RenameCopiesAction renameAction()
{
    return RenameCopiesAction(ActionDeclaration { QStringLiteral("tools.any.rename"),
                                                  ActionMode::tools,
                                                  QStringLiteral("tool.rename"),
                                                  QStringLiteral("character.cursor.ibeam"),
                                                  940 });
}

// The file need not exist, since the naming tests only use the last part of the path.
// fromLocalFile takes the name literally, so braces in it reach copyName unchanged.
QUrl source(const QString &name)
{
    return QUrl::fromLocalFile(QStringLiteral("/somewhere/") + name);
}

// Hidden entries are listed too, so a scratch file left behind makes a comparison fail. The result
// is sorted by name, and expected lists must be written in that order.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

} // namespace

TEST(RenameCopies, CopyNames)
{
    // One minute before midnight, so a shift of the clock to a later time zone would show as the
    // 16th in the {date} case.
    const QDateTime day(QDate(2026, 12, 15), QTime(23, 59));
    struct Case {
        const char16_t *pattern;
        const char16_t *source;
        // Counts from zero; the number in the name is start plus index, so index 9 with start 95
        // gives 104.
        qint64 index;
        // Decides the padding: numbers are as wide as the last one, start + count - 1. Twelve
        // copies from 1 end at 12, so the first is 01; ten from 95 end at 104, so the first is
        // 095; ten from 0 end at 9 and need no zero.
        qint64 count;
        qint64 start;
        const char16_t *name;
    };
    // A pattern without {n} gets a hyphen and the number appended, and an empty one acts like
    // {name}-{n}. That choice looks at the pattern itself: the {n} in the source name x{n} is
    // filled in, yet the number is still added, giving x1-1. Slashes and colons become hyphens, so
    // a pattern cannot lead out of the folder. The source's extension starts at its last dot, and
    // a leading dot starts none: archive.tar.gz keeps .gz, .profile has no extension.
    const Case cases[] = {
        { u"{name}-{n}", u"a.jpg", 0, 3, 1, u"a-1.jpg" },
        { u"{name}-{n}", u"b.png", 1, 3, 1, u"b-2.png" },
        { u"{name}-{n}", u"notes", 2, 3, 1, u"notes-3" },
        { u"", u"a.jpg", 0, 2, 1, u"a-1.jpg" },
        { u"{name}-{n}", u"a.jpg", 0, 12, 1, u"a-01.jpg" },
        { u"{name}-{n}", u"a.jpg", 11, 12, 1, u"a-12.jpg" },
        { u"{date}_{n}", u"a.jpg", 0, 2, 1, u"2026-12-15_1.jpg" },
        { u"photo", u"a.jpg", 0, 2, 1, u"photo-1.jpg" },
        { u"photo", u"b.png", 1, 2, 1, u"photo-2.png" },
        { u"{name}.{ext}", u"a.jpg", 0, 2, 1, u"a.jpg-1.jpg" },
        { u"{name}", u"a.jpg", 0, 10, 0, u"a-0.jpg" },
        { u"{name}", u"a.jpg", 9, 10, 0, u"a-9.jpg" },
        { u"{name}", u"a.jpg", 0, 10, 95, u"a-095.jpg" },
        { u"{name}", u"a.jpg", 9, 10, 95, u"a-104.jpg" },
        { u"{name}", u"x{n}.txt", 0, 2, 1, u"x1-1.txt" },
        { u"{name}/{n}:{ext}", u"a.jpg", 0, 2, 1, u"a-1-jpg.jpg" },
        { u"../{n}", u"a.jpg", 0, 2, 1, u"..-1.jpg" },
        { u"{name}-{n}", u".profile", 0, 2, 1, u".profile-1" },
        { u"{name}-{n}", u"archive.tar.gz", 0, 2, 1, u"archive.tar-1.gz" },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(RenameCopiesAction::copyName(QString::fromUtf16(c.pattern),
                                               source(QString::fromUtf16(c.source)),
                                               c.index,
                                               c.count,
                                               c.start,
                                               day),
                  QString::fromUtf16(c.name))
            << QString::fromUtf16(c.pattern).toStdString() << " " << QString::fromUtf16(c.source).toStdString();
    }
}

TEST(RenameCopies, LongNamesStayWithinTheFileSystemLimit)
{
    const QDateTime day(QDate(2026, 1, 2), QTime(3, 4));
    const QString longStem = QString(120, QChar(u'ع')); // 240 bytes in UTF-8
    // Uncut, this name would take 240 bytes plus the nine of "-001.jpeg", 249 in all, though it
    // has only 129 characters.
    const QString name = RenameCopiesAction::copyName(QStringLiteral("{name}-{n}"),
                                                      source(longStem + QStringLiteral(".jpeg")),
                                                      0,
                                                      100,
                                                      1,
                                                      day);
    EXPECT_LE(name.toUtf8().size(), RenameCopiesAction::maxNameBytes);
    // A hundred copies from 1 end at 100, hence three digits. The number and the extension must
    // survive whole, so any shortening has to come out of the {name} part.
    EXPECT_TRUE(name.endsWith(u"-001.jpeg")) << name.toStdString();
    EXPECT_TRUE(name.startsWith(u"ععع"));

    // A long pattern of its own is cut at the end; the extension stays.
    const QString patterned
        = RenameCopiesAction::copyName(QString(300, u'p'), source(QStringLiteral("a.txt")), 0, 2, 1, day);
    // Only the extension is checked after this, because the number appended to so long a pattern
    // falls in the part that is cut off.
    EXPECT_LE(patterned.toUtf8().size(), RenameCopiesAction::maxNameBytes);
    EXPECT_TRUE(patterned.endsWith(u".txt"));

    // Four-byte characters are never split.
    const QString smiles
        = RenameCopiesAction::copyName(QString::fromUcs4(std::u32string(100, U'\U0001F600').c_str(), 100),
                                       source(QStringLiteral("a.txt")),
                                       0,
                                       2,
                                       1,
                                       day);
    EXPECT_LE(smiles.toUtf8().size(), RenameCopiesAction::maxNameBytes);
    // Cutting inside a four-byte sequence or a surrogate pair leaves something that cannot be
    // encoded, and Qt puts U+FFFD in its place; these three bytes are its UTF-8 form.
    EXPECT_FALSE(smiles.toUtf8().contains("\xEF\xBF\xBD")) << "a character was split";
    EXPECT_FALSE(smiles.isEmpty());
    EXPECT_FALSE(smiles.back().isHighSurrogate());
}

TEST(RenameCopies, StartNumbers)
{
    // Signs, fractions and exponents are read, and the fraction is dropped toward zero: 7.9 gives
    // 7, -2.5 gives -2, .5 gives 0. Text that is not wholly a finite decimal number gives 1, and a
    // space at either end is enough for that. Values too large give 1 as well: 9223372036854775807
    // is the greatest qint64, and as a double it rounds up to 2^63, which no longer fits.
    const std::pair<const char16_t *, qint64> cases[] = {
        { u"1", 1 },     { u"0", 0 },
        { u"95", 95 },   { u"7.9", 7 },
        { u"-2.5", -2 }, { u"1e2", 100 },
        { u" 5", 1 },    { u"5 ", 1 },
        { u"", 1 },      { u"abc", 1 },
        { u"inf", 1 },   { u"nan", 1 },
        { u"1e300", 1 }, { u"9223372036854775807", 1 },
        { u"+3", 3 },    { u".5", 0 },
        { u"0x10", 1 },
    };
    for (const auto &[text, start] : cases) {
        EXPECT_EQ(RenameCopiesAction::startNumber(QString::fromUtf16(text), 3), start)
            << QString::fromUtf16(text).toStdString();
    }
}

TEST(RenameCopies, CopiesIntoANewFolder)
{
    TempDir dir;
    const QString a = dir.write(QStringLiteral("a.jpg"), "first");
    const QString b = dir.write(QStringLiteral("b.jpg"), "second");
    ::chmod(QFile::encodeName(b).constData(), 0640);
    // The order of this list is the order of numbering: a gets 1 and b gets 2.
    const QList<QUrl> urls { QUrl::fromLocalFile(a), QUrl::fromLocalFile(b) };

    auto outcome = runAction(renameAction(), urls);
    ASSERT_TRUE(outcome.result) << ostrel::actions::describeError(outcome.error).toStdString();
    const QString folder = dir.filePath(QStringLiteral("Renamed"));
    // The folder is the single output; the copies in it are not listed, so the test reads them
    // from disk.
    EXPECT_EQ(outcome.result->outputs, QList<QUrl> { QUrl::fromLocalFile(folder) });
    EXPECT_EQ(entries(folder), (QStringList { QStringLiteral("a-1.jpg"), QStringLiteral("b-2.jpg") }));
    EXPECT_EQ(ostrel::test::readAll(folder + QStringLiteral("/b-2.jpg")), "second");
    // b was set to 0640, which a new file does not get under the common umask of 022, so equal
    // permissions show that the mode was carried over.
    EXPECT_EQ(QFileInfo(folder + QStringLiteral("/b-2.jpg")).permissions(), QFileInfo(b).permissions());
    EXPECT_EQ(QFileInfo(folder + QStringLiteral("/a-1.jpg")).lastModified(), QFileInfo(a).lastModified());
    // One report per finished file, each as a share of the whole: 1/2, then 2/2. Both are exact in
    // binary, so comparing doubles for equality works here.
    EXPECT_EQ(outcome.progress, (QList<double> { 0.5, 1.0 }));
    // The sources are untouched.
    EXPECT_EQ(ostrel::test::readAll(a), "first");

    outcome = runAction(renameAction(), urls);
    ASSERT_TRUE(outcome.result);
    // The first run's folder is still there, and a run neither reuses nor merges into an existing
    // one; it takes the next free name.
    EXPECT_EQ(outcome.result->outputs, QList<QUrl> { dir.url(QStringLiteral("Renamed 2")) });

    // Names that coincide are kept apart.
    outcome = runAction(renameAction(), urls, { { { QStringLiteral("pattern"), QStringLiteral("photo-1") } }, {}, {} });
    ASSERT_TRUE(outcome.result);
    // The 1 in the pattern is plain text and does not count as the number, so each copy still gets
    // its own.
    EXPECT_EQ(entries(outcome.result->outputs[0].toLocalFile()),
              (QStringList { QStringLiteral("photo-1-1.jpg"), QStringLiteral("photo-1-2.jpg") }));
    // Two sources from different folders share the name a.jpg, so only their numbers tell the
    // copies apart.
    const QString clash = dir.write(QStringLiteral("c/a.jpg"), "third");
    outcome = runAction(
        renameAction(),
        { QUrl::fromLocalFile(a), QUrl::fromLocalFile(clash) },
        { { { QStringLiteral("pattern"), QStringLiteral("{name}") }, { QStringLiteral("start"), QStringLiteral("1") } },
          {},
          {} });
    ASSERT_TRUE(outcome.result);
    EXPECT_EQ(entries(outcome.result->outputs[0].toLocalFile()),
              (QStringList { QStringLiteral("a-1.jpg"), QStringLiteral("a-2.jpg") }));
}

TEST(RenameCopies, SameNamesGetNumberedApart)
{
    TempDir dir;
    const QString a = dir.write(QStringLiteral("a.txt"), "1");
    const QString b = dir.write(QStringLiteral("b.txt"), "2");
    // A pattern too long for a file name is cut before its number, so both
    // copies come out with the same name.
    const auto outcome = runAction(renameAction(),
                                   { QUrl::fromLocalFile(a), QUrl::fromLocalFile(b) },
                                   { { { QStringLiteral("pattern"), QString(300, u'p') } }, {}, {} });
    ASSERT_TRUE(outcome.result) << ostrel::actions::describeError(outcome.error).toStdString();
    // The four bytes taken off are those of ".txt"; the letter p takes one byte, so the first copy
    // fills maxNameBytes exactly.
    const QString stem(RenameCopiesAction::maxNameBytes - 4, u'p');
    // The space sorts before the dot, so the second copy is listed first. Its " 2" makes the name
    // two bytes longer than maxNameBytes, so raising that limit to the file system's own would
    // leave no room for it.
    EXPECT_EQ(entries(outcome.result->outputs[0].toLocalFile()),
              (QStringList { stem + QStringLiteral(" 2.txt"), stem + QStringLiteral(".txt") }));
    // The first source keeps the plain name and the later one gets the suffix.
    EXPECT_EQ(ostrel::test::readAll(outcome.result->outputs[0].toLocalFile() + u'/' + stem + QStringLiteral(" 2.txt")),
              "2");
}

TEST(RenameCopies, FailuresRemoveTheFolder)
{
    TempDir dir;
    const QString a = dir.write(QStringLiteral("a.jpg"), "first");
    // The readable file comes first, so a copy of it may already exist when the missing one is
    // met; it has to go with the folder.
    const QList<QUrl> urls { QUrl::fromLocalFile(a), dir.url(QStringLiteral("gone.jpg")) };
    auto outcome = runAction(renameAction(), urls);
    ASSERT_TRUE(outcome.actionError());
    EXPECT_EQ(*outcome.actionError(), ActionError::cannotRead(QStringLiteral("gone.jpg")));
    EXPECT_EQ(entries(dir.path()), QStringList { QStringLiteral("a.jpg") });

    // A copy that cannot be written names the copy, never the scratch file;
    // an output folder that cannot be made is named.
    {
        // The limit lasts until the end of this block, so the next run fails for its own reason
        // and not for this one.
        const ostrel::test::WriteLimit nothingGrows(0);
        // The action does not accept a single file, so the same one is passed twice.
        outcome = runAction(renameAction(), { QUrl::fromLocalFile(a), QUrl::fromLocalFile(a) });
        ASSERT_TRUE(outcome.actionError());
        EXPECT_EQ(*outcome.actionError(), ActionError::cannotWrite(QStringLiteral("a-1.jpg")));
        EXPECT_EQ(entries(dir.path()), QStringList { QStringLiteral("a.jpg") });
    }
    ostrel::test::RunSetup missing;
    // The parent folder "gone" does not exist either, yet the error names just the last part,
    // "out".
    missing.outputFolder = QUrl::fromLocalFile(dir.filePath(QStringLiteral("gone/out")));
    outcome = runAction(renameAction(), { QUrl::fromLocalFile(a), QUrl::fromLocalFile(a) }, missing);
    ASSERT_TRUE(outcome.actionError());
    EXPECT_EQ(*outcome.actionError(), ActionError::cannotWriteFolder(QStringLiteral("out")));

    // A NUL in the pattern is refused before anything is made.
    outcome = runAction(
        renameAction(),
        { QUrl::fromLocalFile(a), QUrl::fromLocalFile(a) },
        { { { QStringLiteral("pattern"), QStringLiteral("bad") + QChar(u'\0') + QStringLiteral("{n}") } }, {}, {} });
    ASSERT_TRUE(outcome.actionError());
    // Only the kind of error is compared, which leaves open what name it carries.
    EXPECT_EQ(outcome.actionError()->errorCase(), ActionError::Case::cannotWrite);
    EXPECT_EQ(entries(dir.path()), QStringList { QStringLiteral("a.jpg") });
}

TEST(RenameCopies, Declaration)
{
    TempDir dir;
    const QUrl a = QUrl::fromLocalFile(dir.write(QStringLiteral("a"), "1"));
    const QUrl b = QUrl::fromLocalFile(dir.write(QStringLiteral("b"), "2"));
    const QUrl folder = QUrl::fromLocalFile(dir.mkdir(QStringLiteral("sub")));
    const RenameCopiesAction rename = renameAction();
    // Two files are enough and one is not; a folder anywhere in the selection rules out the whole
    // of it.
    EXPECT_TRUE(rename.accepts(ActionInput({ a, b })));
    EXPECT_FALSE(rename.accepts(ActionInput({ a })));
    EXPECT_FALSE(rename.accepts(ActionInput({ a, b, folder })));
    const auto fields = rename.interaction().fields();
    ASSERT_EQ(fields.size(), 2);
    // The ids are the keys under which the runs above pass their options, so changing one means
    // changing both places.
    EXPECT_EQ(fields[0].id(), u"pattern");
    EXPECT_EQ(fields[0].defaultValue(), u"{name}-{n}");
    EXPECT_EQ(fields[1].id(), u"start");
    // The same value startNumber falls back to when it cannot read the text.
    EXPECT_EQ(fields[1].defaultValue(), u"1");
    EXPECT_EQ(fields[1].kind(), ostrel::actions::OptionField::number(0, 99999, 1));
}
