/*
 * Runs the PDF merge and split actions on small files made in a temporary folder and reads the
 * results back with Poppler, a different library from the qpdf that the writer uses. The helpers
 * build an action from a declaration, and runAction returns its result or error together with the
 * progress values it reported. Most cases then check output names, page texts and the folder's
 * listing, since a refused or cancelled run must leave no partial output. Range parsing, the split
 * form's fields and the catalogue's registration are checked directly, without writing a document.
 */
#include "pdf/mergepdfaction.h"
#include "pdf/splitpdfaction.h"
#include "pdf/qpdfsupport.h"

#include "image/qpdffile.h"

#include "catalogue/builtinactions.h"
#include "localisation/l10n.h"

#include "support/actionrun.h"
#include "support/fixtures.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>

#include <poppler-qt6.h>
#include <qpdf/QPDF.hh>

#include <system_error>

#include <gtest/gtest.h>

using namespace ostrel::pdf;
using ostrel::actions::ActionDeclaration;
using ostrel::actions::ActionError;
using ostrel::actions::ActionInput;
using ostrel::actions::ActionMode;
using ostrel::test::runAction;
using ostrel::test::TempDir;

namespace {

// Built straight from a declaration, so the merge tests do not depend on the catalogue. The last
// test in the file checks that the same id is registered there.
MergePDFAction mergeAction()
{
    return MergePDFAction(ActionDeclaration { QStringLiteral("tools.pdf.merge"),
                                              ActionMode::tools,
                                              QStringLiteral("tool.mergePDF"),
                                              QStringLiteral("doc.on.doc.fill"),
                                              20 });
}

SplitPDFAction splitAction()
{
    return SplitPDFAction(ActionDeclaration { QStringLiteral("tools.pdf.split"),
                                              ActionMode::tools,
                                              QStringLiteral("tool.splitPDF"),
                                              QStringLiteral("scissors"),
                                              25 });
}

// The text of every page, trimmed.
QStringList pageTexts(const QString &path)
{
    QStringList texts;
    const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(path);
    // A document that cannot be opened gives one marker entry instead of an empty list, so it
    // cannot be mistaken for a PDF without pages, and a failed comparison says why.
    if (!document || document->isLocked()) {
        return { QStringLiteral("<unreadable>") };
    }
    for (int i = 0; i < document->numPages(); ++i) {
        // A null rectangle asks Poppler for the text of the whole page. A page holding just a
        // picture yields an empty string, which still counts as an entry.
        texts.append(document->page(i)->text(QRectF()).trimmed());
    }
    return texts;
}

// Counts from 1, in the wording the split tests give their pages, so numbered(10).mid(2) is "page
// 3" to "page 10".
QStringList numbered(int count)
{
    QStringList texts;
    for (int i = 1; i <= count; ++i) {
        texts.append(QStringLiteral("page %1").arg(i));
    }
    return texts;
}

// Hidden entries are included so that a forgotten temporary dot file shows up as well. Sorting by
// name makes the list comparable, but it says nothing about the order in which files were written.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

QString nameOf(const QUrl &url)
{
    return QFileInfo(url.toLocalFile()).fileName();
}

} // namespace

TEST(MergePDF, JoinsInDropOrderNamedAfterTheFirstPDF)
{
    TempDir dir;
    const QString a = dir.filePath(QStringLiteral("a.pdf"));
    const QString report = dir.filePath(QStringLiteral("report.pdf"));
    ostrel::test::makePdf(a, { QStringLiteral("a one"), QStringLiteral("a two") });
    ostrel::test::makePdf(report, { QStringLiteral("r one"), QStringLiteral("r two"), QStringLiteral("r three") });

    // The report comes first although "a.pdf" sorts before it, so a merge that ordered its inputs
    // by name would fail both the name check and the page check.
    const auto first = runAction(mergeAction(), { QUrl::fromLocalFile(report), QUrl::fromLocalFile(a) });
    ASSERT_TRUE(first.result) << ostrel::actions::describeError(first.error).toStdString();
    ASSERT_EQ(first.result->outputs.size(), 1);
    EXPECT_EQ(nameOf(first.result->outputs[0]), u"report-merged.pdf");
    EXPECT_EQ(pageTexts(first.result->outputs[0].toLocalFile()),
              (QStringList { QStringLiteral("r one"),
                             QStringLiteral("r two"),
                             QStringLiteral("r three"),
                             QStringLiteral("a one"),
                             QStringLiteral("a two") }));
    ASSERT_EQ(first.progress.size(), 2);
    // Progress is the share of inputs done, scaled to 0.9: 1/2 * 0.9 = 0.45, then 2/2 * 0.9 = 0.9.
    // The merge reports nothing beyond that.
    EXPECT_DOUBLE_EQ(first.progress[0], 0.45);
    EXPECT_DOUBLE_EQ(first.progress[1], 0.9);
    EXPECT_FALSE(first.result->noteKey);

    // The same file twice, and a second run: the next free name.
    const auto second = runAction(mergeAction(), { QUrl::fromLocalFile(report), QUrl::fromLocalFile(report) });
    ASSERT_TRUE(second.result);
    EXPECT_EQ(nameOf(second.result->outputs[0]), u"report-merged 2.pdf");
    // A repeated input is not folded into one: three pages taken twice make six.
    EXPECT_EQ(pageTexts(second.result->outputs[0].toLocalFile()).size(), 6);
}

// The writer gathers qpdf's small pieces into large writes; a write that
// fails at the last of them (a full disk) still fails the whole document with
// the system's reason rather than passing for a written file.
TEST(MergePDF, AFullDiskFailsTheWriteWithTheSystemsReason)
{
    TempDir dir;
    const QString a = dir.filePath(QStringLiteral("a.pdf"));
    ostrel::test::makePdf(a, { QStringLiteral("a one") });
    const std::unique_ptr<QPDF> pdf = openInputQPDF(a, QStringLiteral("a.pdf"), true);
    try {
        // On Linux, writes to this device fail with ENOSPC, which gives a full disk without
        // filling one.
        ostrel::image::writeQPDFFile(*pdf, QStringLiteral("/dev/full"));
        FAIL() << "written to a full device";
    } catch (const std::system_error &error) {
        EXPECT_EQ(error.code().value(), ENOSPC);
    }
}

TEST(MergePDF, PicturesBecomePagesInDropOrder)
{
    TempDir dir;
    const QString photo = dir.filePath(QStringLiteral("photo.jpg"));
    // Twice as wide as high, while the scan below is three times as high as wide. The two shapes
    // tell the picture pages apart, as neither has text to go by.
    QImage wide(400, 200, QImage::Format_RGB32);
    wide.fill(Qt::darkCyan);
    ASSERT_TRUE(wide.save(photo, "JPEG"));
    const QString scan = dir.filePath(QStringLiteral("scan.png"));
    // Half-transparent, so the merge also has to cope with an alpha channel, which the JPEG cannot
    // have.
    QImage tall(100, 300, QImage::Format_ARGB32);
    tall.fill(QColor(255, 0, 0, 128));
    ASSERT_TRUE(tall.save(scan, "PNG"));
    const QString report = dir.filePath(QStringLiteral("report.pdf"));
    ostrel::test::makePdf(report, { QStringLiteral("r one"), QStringLiteral("r two"), QStringLiteral("r three") });

    const QList<QUrl> urls { QUrl::fromLocalFile(photo), QUrl::fromLocalFile(report), QUrl::fromLocalFile(scan) };
    EXPECT_TRUE(mergeAction().accepts(ActionInput(urls)));
    const auto outcome = runAction(mergeAction(), urls);
    ASSERT_TRUE(outcome.result) << ostrel::actions::describeError(outcome.error).toStdString();
    // The photo is the first item, yet the name comes from the first PDF among the inputs.
    EXPECT_EQ(outcome.result->outputs, QList<QUrl> { dir.url(QStringLiteral("report-merged.pdf")) });
    EXPECT_EQ(pageTexts(outcome.result->outputs[0].toLocalFile()),
              (QStringList { QString(),
                             QStringLiteral("r one"),
                             QStringLiteral("r two"),
                             QStringLiteral("r three"),
                             QString() }));
    const std::unique_ptr<Poppler::Document> merged = Poppler::Document::load(outcome.result->outputs[0].toLocalFile());
    ASSERT_TRUE(merged);
    // One photo, three report pages and one scan make five pages, so the scan is at index 4.
    const QSizeF first = merged->page(0)->pageSizeF();
    const QSizeF last = merged->page(4)->pageSizeF();
    // Just the proportions are compared: 400 / 200 = 2 here and 300 / 100 = 3 below. The page size
    // in points is left free, and the tolerance allows for rounding.
    EXPECT_NEAR(first.width() / first.height(), 2.0, 0.01);
    EXPECT_NEAR(last.height() / last.width(), 3.0, 0.01);
    ASSERT_EQ(outcome.progress.size(), 3);
    EXPECT_DOUBLE_EQ(outcome.progress.last(), 0.9);
}

TEST(MergePDF, APictureThatCannotBeReadFailsTheMerge)
{
    TempDir dir;
    const QString report = dir.filePath(QStringLiteral("report.pdf"));
    ostrel::test::makePdf(report, { QStringLiteral("one") });
    // A PNG by its signature and name, and nothing a reader can use after it.
    const QString broken
        = dir.write(QStringLiteral("broken.png"), QByteArray("\x89PNG\r\n\x1a\n") + QByteArray(200, 'x'));
    // The offer is made without decoding the picture, so the damage comes to light when the merge
    // runs, as an error that names the file.
    EXPECT_TRUE(mergeAction().accepts(ActionInput({ QUrl::fromLocalFile(report), QUrl::fromLocalFile(broken) })));
    const auto outcome = runAction(mergeAction(), { QUrl::fromLocalFile(report), QUrl::fromLocalFile(broken) });
    EXPECT_EQ(outcome.actionError(), ActionError::cannotRead(QStringLiteral("broken.png")));
    // The readable report was first in line, so this also shows that pages gathered before the
    // failure are not left behind as an output.
    EXPECT_EQ(entries(dir.path()), (QStringList { QStringLiteral("broken.png"), QStringLiteral("report.pdf") }));

    // Pixels cut off after a sound header: named too, when the reader gives up.
    QImage picture(64, 64, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    const QString whole = dir.filePath(QStringLiteral("whole.jpg"));
    ASSERT_TRUE(picture.save(whole, "JPEG"));
    const QByteArray jpeg = ostrel::test::readAll(whole);
    const QString cut = dir.write(QStringLiteral("cut.jpg"), jpeg.left(200));
    const auto truncated = runAction(mergeAction(), { QUrl::fromLocalFile(report), QUrl::fromLocalFile(cut) });
    // Image readers differ on truncated JPEG data: some give up, others fill in the rest. Both
    // outcomes are accepted, but an error must name the file and a success must still have a page
    // for the picture.
    if (truncated.error) {
        EXPECT_EQ(truncated.actionError(), ActionError::cannotRead(QStringLiteral("cut.jpg")));
    } else {
        // The reader made what it could of the picture: it is a page.
        EXPECT_EQ(pageTexts(truncated.result->outputs[0].toLocalFile()).size(), 2);
    }
}

TEST(MergePDF, WritesNoEncryptionOfItsSources)
{
    TempDir dir;
    const QString plain = dir.filePath(QStringLiteral("plain.pdf"));
    ostrel::test::makePdf(plain, { QStringLiteral("secret words") });
    const QString owner = dir.filePath(QStringLiteral("owner.pdf"));
    ostrel::test::encryptPdf(plain, owner, { QString(), QStringLiteral("owner"), true });
    // The encrypted file goes first, the place that also decides the output's name, so encryption
    // taken over from the leading document would be caught.
    const auto outcome = runAction(mergeAction(), { QUrl::fromLocalFile(owner), QUrl::fromLocalFile(plain) });
    ASSERT_TRUE(outcome.result);
    const std::unique_ptr<Poppler::Document> merged = Poppler::Document::load(outcome.result->outputs[0].toLocalFile());
    ASSERT_TRUE(merged);
    EXPECT_FALSE(merged->isEncrypted());
    EXPECT_EQ(pageTexts(outcome.result->outputs[0].toLocalFile()),
              (QStringList { QStringLiteral("secret words"), QStringLiteral("secret words") }));
}

// Each refused file is merged after a readable one, so the error must name the second input and
// not the first. Listings of the folder and of the system's temporary directory are taken
// beforehand, because scratch files may land in either.
TEST(MergePDF, RefusedInputsLeaveNothingBehind)
{
    TempDir dir;
    const QString plain = dir.filePath(QStringLiteral("plain.pdf"));
    ostrel::test::makePdf(plain, { QStringLiteral("one") });
    const QString locked = dir.filePath(QStringLiteral("locked.pdf"));
    ostrel::test::encryptPdf(plain, locked, { QStringLiteral("secret"), QStringLiteral("owner"), true });
    const QString noCopy = dir.filePath(QStringLiteral("nocopy.pdf"));
    ostrel::test::encryptPdf(plain, noCopy, { QString(), QStringLiteral("owner"), false });
    const QString empty = dir.filePath(QStringLiteral("empty.pdf"));
    // A PDF without pages is refused as unreadable; it does not simply add nothing to the merge.
    ostrel::test::makePdf(empty, {});
    const QString garbage = dir.write(QStringLiteral("garbage.pdf"), "%PDF-1.4 nothing else");
    // Taken after the last input is written and before the first merge; a later snapshot would
    // hide leftovers, an earlier one would report the inputs themselves.
    const QStringList before = entries(dir.path());
    const QStringList tempBefore = entries(QDir::tempPath());

    const std::pair<QString, ActionError> cases[] = {
        { locked, ActionError::locked(QStringLiteral("locked.pdf")) },
        { noCopy, ActionError::locked(QStringLiteral("nocopy.pdf")) },
        { empty, ActionError::cannotRead(QStringLiteral("empty.pdf")) },
        { garbage, ActionError::cannotRead(QStringLiteral("garbage.pdf")) },
    };
    for (const auto &[path, error] : cases) {
        const auto outcome = runAction(mergeAction(), { QUrl::fromLocalFile(plain), QUrl::fromLocalFile(path) });
        EXPECT_EQ(outcome.actionError(), error);
    }
    EXPECT_EQ(entries(dir.path()), before);
    QStringList leftovers;
    for (const QString &name : entries(QDir::tempPath())) {
        // The prefix followed by 36 hex digits or hyphens, the length of a UUID in text form.
        // There is no end anchor, so names with a suffix match too.
        static const QRegularExpression scratch(QStringLiteral("^ostrel-[0-9a-fA-F-]{36}"));
        // Names seen before the merges are skipped, as an earlier or parallel run may have left
        // them in the shared directory.
        if (scratch.match(name).hasMatch() && !tempBefore.contains(name)) {
            leftovers.append(name);
        }
    }
    EXPECT_TRUE(leftovers.isEmpty()) << leftovers.join(u' ').toStdString();
}

TEST(MergePDF, CancellationLeavesNothing)
{
    TempDir dir;
    const QString a = dir.filePath(QStringLiteral("a.pdf"));
    ostrel::test::makePdf(a, { QStringLiteral("one") });
    // The progress callback asks for cancellation by returning true. It does so at the first
    // report, when two of the three inputs are still to come.
    const auto outcome = runAction(mergeAction(),
                                   { QUrl::fromLocalFile(a), QUrl::fromLocalFile(a), QUrl::fromLocalFile(a) },
                                   { {}, {}, [](double) { return true; } });
    EXPECT_TRUE(outcome.wasCancelled());
    EXPECT_EQ(entries(dir.path()), QStringList { QStringLiteral("a.pdf") });
}

TEST(MergePDF, OfferedForTwoOrMoreItemsWithAPDF)
{
    TempDir dir;
    const QUrl a = dir.url(QStringLiteral("a.pdf"));
    ostrel::test::makePdf(a.toLocalFile(), { QStringLiteral("one") });
    const QUrl b = dir.url(QStringLiteral("b.pdf"));
    ostrel::test::makePdf(b.toLocalFile(), { QStringLiteral("two") });
    const QUrl folder = QUrl::fromLocalFile(dir.mkdir(QStringLiteral("sub")));
    const QUrl text = QUrl::fromLocalFile(dir.write(QStringLiteral("notes.txt"), "x"));
    const QUrl picture = dir.url(QStringLiteral("p.png"));
    QImage(8, 8, QImage::Format_RGB32).save(picture.toLocalFile(), "PNG");
    const MergePDFAction merge = mergeAction();
    // One PDF is enough when another usable item comes with it, whatever the order. Two pictures
    // without a PDF are refused below.
    EXPECT_TRUE(merge.accepts(ActionInput({ picture, a })));
    EXPECT_FALSE(merge.accepts(ActionInput({ picture, picture })));

    EXPECT_TRUE(merge.accepts(ActionInput({ a, b })));
    // Items are counted, not distinct files, so the same PDF twice qualifies.
    EXPECT_TRUE(merge.accepts(ActionInput({ a, a })));
    EXPECT_FALSE(merge.accepts(ActionInput({ a })));
    // One unsuitable item refuses the whole selection; it is not skipped in favour of the rest.
    EXPECT_FALSE(merge.accepts(ActionInput({ a, folder })));
    EXPECT_FALSE(merge.accepts(ActionInput({ a, text })));
    EXPECT_FALSE(merge.accepts(ActionInput()));
}

// The table assumes ten pages, so an open end becomes index 9. Reversed bounds are swapped ("8-3"
// gives 2 to 7), a start below 1 is raised to the first page, and a range wholly past the end
// vanishes. An unreadable end counts as open ("3-x" gives 2 to 9). Repeated and overlapping ranges
// are kept as typed, neither merged nor sorted.
TEST(SplitPDF, ParsesRanges)
{
    using R = QList<PageRange>;
    struct Case {
        // UTF-16 text, because one case separates pages with the Arabic comma, U+060C. The escape
        // takes exactly four digits, so the 7 after it is a page number.
        const char16_t *text;
        R ranges;
    };
    // Pages counted from 1 in the comments; ranges are indices from 0.
    const Case cases[] = {
        { u"1-2, 3-", R { { 0, 1 }, { 2, 9 } } },
        { u"5", R { { 4, 4 } } },
        { u"8-3", R { { 2, 7 } } },
        { u"-4", R { { 0, 3 } } },
        { u"0-2", R { { 0, 1 } } },
        { u"7-", R { { 6, 9 } } },
        { u"-", R { { 0, 9 } } },
        { u" - ", R { { 0, 9 } } },
        { u"12-15", R {} },
        { u"3-x", R { { 2, 9 } } },
        { u"1-2-3", R { { 0, 1 } } },
        { u"2;5\u060C7", R { { 1, 1 }, { 4, 4 }, { 6, 6 } } },
        { u"+2-+4", R { { 1, 3 } } },
        { u"3,", R { { 2, 2 } } },
        { u"5, 5", R { { 4, 4 }, { 4, 4 } } },
        { u"1-3, 2-4", R { { 0, 2 }, { 1, 3 } } },
        { u"", R {} },
        { u"99999999999999999999", R { { 0, 0 } } }, // not a 64-bit number: page 1, as "x-5" starts at 1
        { u"\t4\t-\t6 ", R { { 3, 5 } } },
        // Items that name no page give nothing (they used to mean page 1).
        { u"abc", R {} },
        { u"3, ", R { { 2, 2 } } },
        { u"3,\t,", R { { 2, 2 } } },
        { u"x-y", R {} },
        { u"\n", R {} },
    };
    for (const Case &c : cases) {
        // The typed text is printed on failure, since the cases share this one line and the ranges
        // alone would not tell which of them broke.
        EXPECT_EQ(SplitPDFAction::parseRanges(QString::fromUtf16(c.text), 10), c.ranges)
            << QString::fromUtf16(c.text).toStdString();
    }
}

TEST(SplitPDF, OneFilePerPageByDefault)
{
    TempDir dir;
    const QString report = dir.filePath(QStringLiteral("report.pdf"));
    ostrel::test::makePdf(report, numbered(3));
    const auto outcome = runAction(splitAction(), { QUrl::fromLocalFile(report) });
    ASSERT_TRUE(outcome.result) << ostrel::actions::describeError(outcome.error).toStdString();
    // The result names the folder as its single output, not the three files inside it.
    EXPECT_EQ(outcome.result->outputs, QList<QUrl> { dir.url(QStringLiteral("report split")) });
    const QString folder = dir.filePath(QStringLiteral("report split"));
    EXPECT_EQ(entries(folder),
              (QStringList { QStringLiteral("report-p1.pdf"),
                             QStringLiteral("report-p2.pdf"),
                             QStringLiteral("report-p3.pdf") }));
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(pageTexts(folder + QStringLiteral("/report-p%1.pdf").arg(i)),
                  QStringList { QStringLiteral("page %1").arg(i) });
    }
    // A second run makes a second folder.
    const auto again = runAction(splitAction(), { QUrl::fromLocalFile(report) });
    ASSERT_TRUE(again.result);
    EXPECT_EQ(again.result->outputs, QList<QUrl> { dir.url(QStringLiteral("report split 2")) });
}

TEST(SplitPDF, TypedRanges)
{
    TempDir dir;
    const QString report = dir.filePath(QStringLiteral("report.pdf"));
    ostrel::test::makePdf(report, numbered(10));
    const QString folder = dir.filePath(QStringLiteral("report split"));

    // No range text is passed, so the outcome shows the field's default, "1-2, 3-", being applied:
    // two files for ten pages.
    auto outcome = runAction(splitAction(),
                             { QUrl::fromLocalFile(report) },
                             { { { QStringLiteral("mode"), QStringLiteral("ranges") } }, {}, {} });
    ASSERT_TRUE(outcome.result);
    EXPECT_EQ(entries(folder), (QStringList { QStringLiteral("report-p1-2.pdf"), QStringLiteral("report-p3-10.pdf") }));
    EXPECT_EQ(pageTexts(folder + QStringLiteral("/report-p1-2.pdf")), numbered(2));
    EXPECT_EQ(pageTexts(folder + QStringLiteral("/report-p3-10.pdf")), numbered(10).mid(2));
    // One report per written file, as a share of the files: 1/2, then 2/2. Unlike the merge, the
    // split goes up to 1.0.
    EXPECT_EQ(outcome.progress, (QList<double> { 0.5, 1.0 }));
    // Removed so that the next run gets the plain folder name again; otherwise it would write to
    // "report split 2" and the listing below would read old files.
    QDir(folder).removeRecursively();

    outcome = runAction(splitAction(),
                        { QUrl::fromLocalFile(report) },
                        { { { QStringLiteral("mode"), QStringLiteral("ranges") },
                            { QStringLiteral("ranges"), QStringLiteral("5, 5") } },
                          {},
                          {} });
    ASSERT_TRUE(outcome.result);
    // The repeated range gets a numbered name and does not overwrite the first file. It is listed
    // first because a space sorts before a full stop.
    EXPECT_EQ(entries(folder), (QStringList { QStringLiteral("report-p5 2.pdf"), QStringLiteral("report-p5.pdf") }));
    QDir(folder).removeRecursively();

    // Nothing to write: refused before any folder is made.
    for (const ostrel::actions::ActionOptions &options :
         { ostrel::actions::ActionOptions { { QStringLiteral("mode"), QStringLiteral("ranges") },
                                            { QStringLiteral("ranges"), QStringLiteral("12-15") } },
           ostrel::actions::ActionOptions { { QStringLiteral("mode"), QStringLiteral("ranges") },
                                            { QStringLiteral("ranges"), QStringLiteral("abc") } } }) {
        // "12-15" lies past the tenth page and "abc" names no page, so both parse to an empty list
        // and must end in the same error.
        outcome = runAction(splitAction(), { QUrl::fromLocalFile(report) }, { options, {}, {} });
        EXPECT_EQ(outcome.actionError(), ActionError::nothingToDo());
        EXPECT_EQ(entries(dir.path()), QStringList { QStringLiteral("report.pdf") });
    }
    // "ranges" without range text in the options themselves.
    const ostrel::actions::ActionContext context { ostrel::actions::OutputPlanner(std::nullopt,
                                                                                  QUrl::fromLocalFile(dir.path())),
                                                   {},
                                                   {} };
    try {
        // Calls run() directly, because going through runAction gave the default ranges for these
        // same options above. The action itself does not fall back to them.
        splitAction().run(ActionInput({ QUrl::fromLocalFile(report) }),
                          { { QStringLiteral("mode"), QStringLiteral("ranges") } },
                          context);
        ADD_FAILURE() << "split without range text succeeded";
    } catch (const ActionError &e) {
        EXPECT_EQ(e, ActionError::nothingToDo());
    }
}

TEST(SplitPDF, FailuresAndCancellationRemoveTheFolderOfThatPDF)
{
    TempDir dir;
    const QString first = dir.filePath(QStringLiteral("first.pdf"));
    ostrel::test::makePdf(first, numbered(2));
    const QString second = dir.filePath(QStringLiteral("second.pdf"));
    ostrel::test::makePdf(second, numbered(6));
    const QString locked = dir.filePath(QStringLiteral("locked.pdf"));
    ostrel::test::encryptPdf(first, locked, { QStringLiteral("secret"), QStringLiteral("owner"), true });

    // Cancelled during the second PDF: its folder goes, the first one stays.
    int reports = 0;
    // With a report for each written page, the two pages of the first PDF make reports 1 and 2,
    // and the second PDF makes 3 and 4. Cancelling at the fourth stops after two of its six pages,
    // when its folder already has content to remove.
    auto outcome = runAction(splitAction(),
                             { QUrl::fromLocalFile(first), QUrl::fromLocalFile(second) },
                             { {}, {}, [&](double) { return ++reports == 4; } });
    EXPECT_TRUE(outcome.wasCancelled());
    EXPECT_EQ(entries(dir.path()),
              (QStringList { QStringLiteral("first split"),
                             QStringLiteral("first.pdf"),
                             QStringLiteral("locked.pdf"),
                             QStringLiteral("second.pdf") }));
    // The finished folder must be complete as well as present: cancelling a later PDF takes
    // nothing from it.
    EXPECT_EQ(entries(dir.filePath(QStringLiteral("first split"))).size(), 2);

    outcome = runAction(splitAction(), { QUrl::fromLocalFile(locked) });
    EXPECT_EQ(outcome.actionError(), ActionError::locked(QStringLiteral("locked.pdf")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("locked split"))));
}

TEST(SplitPDF, Declaration)
{
    const SplitPDFAction split = splitAction();
    const auto fields = split.interaction().fields();
    ASSERT_EQ(fields.size(), 2);
    EXPECT_EQ(fields[0].id(), u"mode");
    EXPECT_EQ(fields[0].defaultValue(), u"each");
    EXPECT_EQ(fields[1].id(), u"ranges");
    EXPECT_EQ(fields[1].defaultValue(), u"1-2, 3-");
    // The range field depends on the other one: it is shown when "mode" has the value "ranges".
    // Its default must therefore parse, since a user may switch modes and type nothing.
    EXPECT_EQ(fields[1].shownWhen(), (std::pair { QStringLiteral("mode"), QStringLiteral("ranges") }));
    // Resolving empty options fills in the defaults, which is what makes a split without choices
    // write one file per page.
    EXPECT_EQ(split.resolvedOptions({}).value(QStringLiteral("mode")), u"each");
}

TEST(PDFCatalogue, PetalsAndToolsAreRegistered)
{
    QStringList ids;
    for (const auto &action : ostrel::catalogue::BuiltInActions::all()) {
        ids.append(action->id());
    }
    // Checks for presence alone, so actions may be added or reordered freely. Renaming one of
    // these ids fails here, with the missing id printed.
    for (const char16_t *id : { u"convert.pdf.txt",
                                u"convert.pdf.rtf",
                                u"convert.pdf.docx",
                                u"convert.pdf.html",
                                u"tools.pdf.merge",
                                u"tools.pdf.split",
                                u"tools.any.checksum",
                                u"tools.any.rename" }) {
        EXPECT_TRUE(ids.contains(QString::fromUtf16(id))) << QString::fromUtf16(id).toStdString();
    }
}
