#include "pdf/pdftext.h"
#include "pdf/pdftotextaction.h"

#include "documents/officeconversion.h"
#include "localisation/l10n.h"

#include "support/actionrun.h"
#include "support/fixtures.h"
#include "support/testsupport.h"

#include <QColor>
#include <QFileInfo>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <gtest/gtest.h>

#include <functional>

using namespace ostrel::pdf;
using ostrel::actions::ActionError;
using ostrel::actions::ActionMode;
using ostrel::documents::DocumentFormat;
using ostrel::test::runAction;
using ostrel::test::TempDir;

namespace {

PDFToTextAction textAction(const DocumentFormat &target = DocumentFormat::txt())
{
    return PDFToTextAction(target, ActionMode::convert, QStringLiteral("convert.to"), QStringLiteral("doc.text"));
}

QString readText(const QUrl &url)
{
    return QString::fromUtf8(ostrel::test::readAll(url.toLocalFile()));
}

QStringList fileNames(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

} // namespace

TEST(PDFToText, PagesAreJoinedOnlyBetweenTextualPages)
{
    // Page texts (empty: no text layer) and what the file must hold.
    struct Case {
        QStringList pages;
        QString expected;
    };
    const QString sep = QStringLiteral("\n\f\n");
    const Case cases[] = {
        { { {}, {}, QStringLiteral("third") }, QStringLiteral("third") },
        { { QStringLiteral("one"), QStringLiteral("two") }, QStringLiteral("one") + sep + QStringLiteral("two") },
        { { QStringLiteral("one"), {} }, QStringLiteral("one") + sep },
        { { QStringLiteral("one"), {}, {}, QStringLiteral("four") },
          QStringLiteral("one") + sep + sep + sep + QStringLiteral("four") },
    };
    for (const Case &c : cases) {
        TempDir dir;
        const QString path = dir.filePath(QStringLiteral("report.pdf"));
        ostrel::test::makePdf(path, c.pages);
        const auto outcome = runAction(textAction(), { QUrl::fromLocalFile(path) });
        ASSERT_TRUE(outcome.result) << ostrel::actions::describeError(outcome.error).toStdString();
        ASSERT_EQ(outcome.result->outputs.size(), 1);
        EXPECT_EQ(QFileInfo(outcome.result->outputs[0].toLocalFile()).fileName(), u"report.txt");
        EXPECT_EQ(readText(outcome.result->outputs[0]), c.expected) << c.pages.join(u'|').toStdString();
        EXPECT_FALSE(outcome.result->noteKey);
    }
}

TEST(PDFToText, NamesOutputsBesideSourcesAndNumbersSecondRuns)
{
    TempDir dir;
    const QString a = dir.filePath(QStringLiteral("a.pdf"));
    const QString b = dir.filePath(QStringLiteral("b.v2.pdf"));
    ostrel::test::makePdf(a, { QStringLiteral("alpha") });
    ostrel::test::makePdf(b, { QStringLiteral("beta"), QStringLiteral("gamma") });
    const QList<QUrl> urls { QUrl::fromLocalFile(a), QUrl::fromLocalFile(b) };
    auto first = runAction(textAction(), urls);
    ASSERT_TRUE(first.result);
    EXPECT_EQ(first.result->outputs,
              (QList<QUrl> { dir.url(QStringLiteral("a.txt")), dir.url(QStringLiteral("b.v2.txt")) }));
    EXPECT_EQ(first.progress.last(), 1.0);
    EXPECT_DOUBLE_EQ(*std::max_element(first.progress.begin(), first.progress.end()), 1.0);
    EXPECT_TRUE(std::is_sorted(first.progress.begin(), first.progress.end()));

    auto second = runAction(textAction(), urls);
    ASSERT_TRUE(second.result);
    EXPECT_EQ(QFileInfo(second.result->outputs[0].toLocalFile()).fileName(), u"a 2.txt");
    EXPECT_EQ(readText(second.result->outputs[1]), QStringLiteral("beta\n\f\ngamma"));
}

TEST(PDFToText, RefusesLockedCopyForbiddenAndTextlessFiles)
{
    TempDir dir;
    const QString plain = dir.filePath(QStringLiteral("plain.pdf"));
    ostrel::test::makePdf(plain, { QStringLiteral("words") });
    const QString copyable = dir.filePath(QStringLiteral("owner.pdf"));
    ostrel::test::encryptPdf(plain, copyable, { QString(), QStringLiteral("owner"), true });
    const QString noCopy = dir.filePath(QStringLiteral("nocopy.pdf"));
    ostrel::test::encryptPdf(plain, noCopy, { QString(), QStringLiteral("owner"), false });
    const QString locked = dir.filePath(QStringLiteral("locked.pdf"));
    ostrel::test::encryptPdf(plain, locked, { QStringLiteral("secret"), QStringLiteral("owner"), true });
    const QString scan = dir.filePath(QStringLiteral("scan.pdf"));
    ostrel::test::makeRawPdf(scan, { {}, {} });
    const QString empty = dir.filePath(QStringLiteral("empty.pdf"));
    ostrel::test::makePdf(empty, {});

    EXPECT_TRUE(runAction(textAction(), { QUrl::fromLocalFile(copyable) }).result);
    EXPECT_EQ(runAction(textAction(), { QUrl::fromLocalFile(noCopy) }).actionError(),
              ActionError::locked(QStringLiteral("nocopy.pdf")));
    EXPECT_EQ(runAction(textAction(), { QUrl::fromLocalFile(locked) }).actionError(),
              ActionError::locked(QStringLiteral("locked.pdf")));
    EXPECT_EQ(runAction(textAction(), { QUrl::fromLocalFile(empty) }).actionError(),
              ActionError::cannotRead(QStringLiteral("empty.pdf")));
    const auto textless = runAction(textAction(), { QUrl::fromLocalFile(scan) });
    ASSERT_TRUE(textless.actionError());
    EXPECT_EQ(textless.actionError()->errorDescription(),
              u"This PDF has no text layer. Use the OCR tool to read scanned pages.");
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("scan.txt"))));

    // The first failure ends the run; outputs of earlier files stay.
    const auto mixed = runAction(textAction(), { QUrl::fromLocalFile(plain), QUrl::fromLocalFile(locked) });
    EXPECT_EQ(mixed.actionError(), ActionError::locked(QStringLiteral("locked.pdf")));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("plain.txt"))));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("locked.txt"))));
}

TEST(PDFToText, CancellationBetweenPagesLeavesNoOutput)
{
    TempDir dir;
    QStringList pages;
    for (int i = 0; i < 40; ++i) {
        pages.append(QStringLiteral("page %1").arg(i + 1));
    }
    const QString path = dir.filePath(QStringLiteral("long.pdf"));
    ostrel::test::makePdf(path, pages);
    const auto outcome
        = runAction(textAction(), { QUrl::fromLocalFile(path) }, { {}, {}, [](double f) { return f > 0; } });
    EXPECT_TRUE(outcome.wasCancelled());
    EXPECT_EQ(fileNames(dir.path()), QStringList { QStringLiteral("long.pdf") });
}

TEST(PDFToText, ReadsManyPagesInOrder)
{
    TempDir dir;
    QStringList pages;
    for (int i = 0; i < 60; ++i) {
        pages.append(QStringLiteral("page %1").arg(i + 1));
    }
    const QString path = dir.filePath(QStringLiteral("long.pdf"));
    ostrel::test::makePdf(path, pages);
    const auto outcome = runAction(textAction(), { QUrl::fromLocalFile(path) });
    ASSERT_TRUE(outcome.result);
    EXPECT_EQ(readText(outcome.result->outputs[0]), pages.join(QStringLiteral("\n\f\n")));
}

TEST(PDFToText, Petals)
{
    struct Case {
        DocumentFormat target;
        const char16_t *id;
        const char16_t *title;
        int sortOrder;
    };
    const Case cases[] = {
        { DocumentFormat::docx(), u"convert.pdf.docx", u"Word", 31 },
        { DocumentFormat::txt(), u"convert.pdf.txt", u"TXT", 32 },
        { DocumentFormat::rtf(), u"convert.pdf.rtf", u"RTF", 33 },
        { DocumentFormat::html(), u"convert.pdf.html", u"HTML", 34 },
        { DocumentFormat::md(), u"convert.pdf.md", u"Markdown", 39 },
    };
    for (const Case &c : cases) {
        const PDFToTextAction action = textAction(c.target);
        EXPECT_EQ(action.id(), QString::fromUtf16(c.id));
        EXPECT_EQ(action.title(), QString::fromUtf16(c.title));
        EXPECT_EQ(action.sortOrder(), c.sortOrder);
        EXPECT_EQ(action.symbol(), u"doc.text");
        EXPECT_EQ(action.titleKey(), u"convert.to");
    }
    TempDir dir;
    const QUrl pdf = dir.url(QStringLiteral("a.pdf"));
    ostrel::test::makePdf(pdf.toLocalFile(), { QStringLiteral("x") });
    const QUrl folder = QUrl::fromLocalFile(dir.mkdir(QStringLiteral("sub")));
    const QUrl text = QUrl::fromLocalFile(dir.write(QStringLiteral("b.txt"), "x"));
    EXPECT_TRUE(textAction().accepts(ostrel::actions::ActionInput({ pdf, pdf })));
    EXPECT_FALSE(textAction().accepts(ostrel::actions::ActionInput({ pdf, folder })));
    EXPECT_FALSE(textAction().accepts(ostrel::actions::ActionInput({ pdf, text })));
    EXPECT_FALSE(textAction().accepts(ostrel::actions::ActionInput()));
}

namespace {

// A one-page PDF, US Letter in points without margins, drawn by `draw` in
// DejaVu Sans.
void drawPdfPage(const QString &path, const std::function<void(QPainter &, QFont &)> &draw)
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QSizeF(612, 792), QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setResolution(72);
    QPainter painter(&writer);
    QFont font(QStringLiteral("DejaVu Sans"));
    draw(painter, font);
}

// A PDF with a plain line and a loud one (bold, 24 points, red).
QString makeStyledPdf(const QString &path)
{
    drawPdfPage(path, [](QPainter &painter, QFont &font) {
        font.setPointSizeF(12);
        painter.setFont(font);
        painter.drawText(QPointF(36, 72), QStringLiteral("Plain words"));
        font.setBold(true);
        font.setPointSizeF(24);
        painter.setFont(font);
        painter.setPen(QColor(255, 0, 0));
        painter.drawText(QPointF(36, 140), QStringLiteral("Loud"));
    });
    return path;
}

} // namespace

TEST(PDFToText, RichTargetsKeepTheLookOfTheText)
{
    TempDir dir;
    const QString path = makeStyledPdf(dir.filePath(QStringLiteral("styled.pdf")));
    const auto outcome = runAction(textAction(DocumentFormat::html()), { QUrl::fromLocalFile(path) });
    ASSERT_TRUE(outcome.result) << ostrel::actions::describeError(outcome.error).toStdString();
    EXPECT_EQ(outcome.result->outputs, QList<QUrl> { dir.url(QStringLiteral("styled.html")) });
    const QString html = readText(outcome.result->outputs[0]);
    EXPECT_TRUE(html.contains(u"Plain words"));
    EXPECT_TRUE(html.contains(u"Loud"));
    EXPECT_TRUE(html.contains(u"#ff0000")) << html.toStdString();
    EXPECT_TRUE(html.contains(u"font-weight:700")) << html.toStdString();
    EXPECT_TRUE(html.contains(u"DejaVu Sans")) << html.toStdString();
}

namespace {

bool hasPresentationForms(const QString &text)
{
    return std::any_of(
        text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0xFB50 && c.unicode() <= 0xFEFF; });
}

} // namespace

TEST(PDFToText, ArabicDrawnAsSeenComesOutInReadingOrder)
{
    TempDir dir;
    const QString path = dir.filePath(QStringLiteral("seen.pdf"));
    const QString read = ostrel::test::makeArabicSeenPdf(path);
    const auto text = runAction(textAction(), { QUrl::fromLocalFile(path) });
    ASSERT_TRUE(text.result) << ostrel::actions::describeError(text.error).toStdString();
    EXPECT_EQ(readText(text.result->outputs[0]), read);

    // The rich targets take the same text.
    const auto html = runAction(textAction(DocumentFormat::html()), { QUrl::fromLocalFile(path) });
    ASSERT_TRUE(html.result) << ostrel::actions::describeError(html.error).toStdString();
    const QString written = readText(html.result->outputs[0]);
    for (const QString &line : read.trimmed().split(u'\n')) {
        EXPECT_TRUE(written.contains(line)) << line.toStdString() << "\n" << written.toStdString();
    }
}

TEST(PDFToText, ArabicWrittenInReadingOrderReadsInThatOrder)
{
    // Qt shapes each line and writes its glyphs from the right with their
    // presentation forms as text; the fatha is raised above the line.
    const QStringList lines { QStringLiteral("مرحبا بالعالم"),
                              QStringLiteral("كلمة Word"),
                              QStringLiteral("حَبيبي"),
                              QStringLiteral("السعر 250 دولار"),
                              QStringLiteral("Plain English") };
    TempDir dir;
    const QString path = dir.filePath(QStringLiteral("logical.pdf"));
    drawPdfPage(path, [&](QPainter &painter, QFont &font) {
        font.setPointSizeF(20);
        painter.setFont(font);
        for (qsizetype i = 0; i < lines.size(); ++i) {
            painter.drawText(QPointF(36, 72 + 40 * double(i)), lines[i]);
        }
    });
    const auto outcome = runAction(textAction(), { QUrl::fromLocalFile(path) });
    ASSERT_TRUE(outcome.result) << ostrel::actions::describeError(outcome.error).toStdString();
    const QString text = readText(outcome.result->outputs[0]);
    EXPECT_TRUE(hasPresentationForms(text));
    EXPECT_EQ(text.normalized(QString::NormalizationForm_KC), lines.join(u'\n') + u'\n');
}

TEST(PDFToText, WordThroughTheOffice)
{
    if (!ostrel::documents::OfficeConversion::isInstalled()) {
        GTEST_SKIP() << "no office suite here";
    }
    TempDir dir;
    const QString path = makeStyledPdf(dir.filePath(QStringLiteral("styled.pdf")));
    const auto outcome = runAction(textAction(DocumentFormat::docx()), { QUrl::fromLocalFile(path) });
    ASSERT_TRUE(outcome.result) << ostrel::actions::describeError(outcome.error).toStdString();
    const QByteArray docx = ostrel::test::readAll(outcome.result->outputs[0].toLocalFile());
    EXPECT_TRUE(docx.startsWith("PK"));
    EXPECT_TRUE(docx.contains("word/document.xml"));
}

TEST(PDFText, StylesFollowWordsWhateverTheirOrder)
{
    TextStyle plain;
    TextStyle bold;
    bold.bold = true;
    TextStyle red;
    red.color = Qt::red;
    // poppler-glib lists a right-to-left line's words in visual order, and
    // may give a word's letters in another order than the text has them.
    const QList<StyledWord> words {
        { QStringLiteral("Hello"), plain }, { QStringLiteral("world"), bold },  { QStringLiteral("يبيبَح"), red },
        { QStringLiteral("دوالر"), plain }, { QStringLiteral("ثالث"), red },    { QStringLiteral("ثاني"), plain },
        { QStringLiteral("أول"), bold },
    };
    const QString text = QStringLiteral("Hello world\nحَبيبي دولار\n\u202Bأول ثاني ثالث\u202C\nlost");
    const StyledText styled = PDFText::applyStyles(text, words);
    EXPECT_EQ(styled.text(), text);
    const auto styleAt = [&](qsizetype index) {
        for (const StyledRun &run : styled.runs()) {
            if (index >= run.start && index < run.start + run.length) {
                return run.style;
            }
        }
        ADD_FAILURE() << "no run covers " << index;
        return TextStyle();
    };
    EXPECT_EQ(styleAt(text.indexOf(u"Hello")), plain);
    EXPECT_EQ(styleAt(text.indexOf(u"world")), bold);
    EXPECT_EQ(styleAt(text.indexOf(u"حَبيبي")), red);
    EXPECT_EQ(styleAt(text.indexOf(u"دولار")), plain);
    EXPECT_EQ(styleAt(text.indexOf(u"أول")), bold);
    EXPECT_EQ(styleAt(text.indexOf(u"ثاني")), plain);
    EXPECT_EQ(styleAt(text.indexOf(u"ثالث")), red);
    // A word poppler-glib did not list takes the style before it.
    EXPECT_EQ(styleAt(text.indexOf(u"lost")), red);
    // Runs are ordered, disjoint and cover the whole text.
    qsizetype next = 0;
    for (const StyledRun &run : styled.runs()) {
        EXPECT_EQ(run.start, next);
        next = run.start + run.length;
    }
    EXPECT_EQ(next, text.size());
}

TEST(PDFText, FontNamesGiveFamilyWeightAndSlant)
{
    struct Case {
        const char16_t *name;
        const char16_t *family;
        bool bold;
        bool italic;
    };
    const Case cases[] = {
        { u"DejaVuSans", u"DejaVuSans", false, false },
        { u"DejaVuSans-Bold", u"DejaVuSans", true, false },
        { u"ABCDEF+Arial-BoldItalic", u"Arial", true, true },
        { u"TimesNewRomanPS-ItalicMT", u"TimesNewRomanPS", false, true },
        { u"Helvetica-Oblique", u"Helvetica", false, true },
        { u"Arial,Bold", u"Arial", true, false },
        { u"abcdef+Mono", u"abcdef+Mono", false, false },
    };
    for (const Case &c : cases) {
        const TextStyle style = TextStyle::fromFontName(QString::fromUtf16(c.name));
        EXPECT_EQ(style.family, QString::fromUtf16(c.family)) << QString::fromUtf16(c.name).toStdString();
        EXPECT_EQ(style.bold, c.bold) << QString::fromUtf16(c.name).toStdString();
        EXPECT_EQ(style.italic, c.italic) << QString::fromUtf16(c.name).toStdString();
    }
}

TEST(PDFText, StyledTextCarriesTheLookOfThePage)
{
    TempDir dir;
    const QString path = makeStyledPdf(dir.filePath(QStringLiteral("styled.pdf")));
    const StyledText styled = PDFToTextAction::documentText(QUrl::fromLocalFile(path), true, {});
    ASSERT_TRUE(styled.text().contains(u"Loud"));
    const qsizetype loud = styled.text().indexOf(u"Loud");
    const qsizetype plainWord = styled.text().indexOf(u"Plain");
    std::optional<TextStyle> loudStyle;
    std::optional<TextStyle> plainStyle;
    for (const StyledRun &run : styled.runs()) {
        if (loud >= run.start && loud < run.start + run.length) {
            loudStyle = run.style;
        }
        if (plainWord >= run.start && plainWord < run.start + run.length) {
            plainStyle = run.style;
        }
    }
    ASSERT_TRUE(loudStyle && plainStyle);
    EXPECT_TRUE(loudStyle->bold);
    EXPECT_NEAR(loudStyle->pointSize, 24, 0.5);
    EXPECT_EQ(loudStyle->color, QColor(255, 0, 0));
    EXPECT_FALSE(plainStyle->bold);
    EXPECT_NEAR(plainStyle->pointSize, 12, 0.5);
    EXPECT_EQ(plainStyle->color, QColor(0, 0, 0));
    EXPECT_EQ(plainStyle->family, u"DejaVuSans");
}
