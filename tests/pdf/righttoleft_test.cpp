// Right-to-left text taken from PDFs as others write them: LibreOffice, and
// cairo through pango, each drawing a table of lines in the fonts a Debian
// desktop has; every line read back must be the line written.

#include "pdf/drawnglyphs.h"
#include "pdf/pdftext.h"
#include "pdf/pdftotextaction.h"
#include "pdf/popplersupport.h"

#include "support/actionrun.h"
#include "support/fixtures.h"
#include "support/testsupport.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>

#include <poppler-qt6.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

using namespace ostrel::pdf;
using ostrel::actions::ActionMode;
using ostrel::documents::DocumentFormat;
using ostrel::test::runAction;
using ostrel::test::TempDir;

namespace {

// Each line as it is written: Arabic with numbers, a percentage, Latin and a
// number beside Latin, lam-alef alone and at the start, middle and end of
// words (and beside the article, which is no ligature), harakat, Hebrew with
// niqqud, brackets and guillemets; then a line of English.
const QStringList &table()
{
    static const QStringList lines {
        QStringLiteral("مرحبا بالعالم"),
        QStringLiteral("العالم بالمئة إلا لا الا"),
        QStringLiteral("لاعب سلام الأولى كلا"),
        QStringLiteral("النسبة 25% من المجموع"),
        QStringLiteral("الطراز 3-B جديد"),
        QStringLiteral("سعة 64 GB فقط"),
        QStringLiteral("السعر 250 دولار و ١٢٣ ريال"),
        QStringLiteral("استخدم Microsoft Word اليوم"),
        QStringLiteral("كَتَبَ الطَّالِبُ الدَّرْسَ"),
        QStringLiteral("بِسْمِ اللَّهِ الرَّحْمَٰنِ الرَّحِيمِ"),
        QStringLiteral("قال (نعم) و [لا] و «حسنا»"),
        QStringLiteral("בְּרֵאשִׁית בָּרָא אֱלֹהִים"),
        QStringLiteral("שלום (עולם) [טוב] 42"),
        QStringLiteral("מחיר 50% הנחה"),
        QStringLiteral("Plain English line"),
    };
    return lines;
}

// Lines whose reading needs the order LibreOffice writes a row's runs in: a
// Latin word before a number is one run with it, which a row drawn glyph by
// glyph from the right does not show ("3-B" above looks the same).
const QStringList &runsInReadingOrder()
{
    static const QStringList lines {
        QStringLiteral("استخدم Windows 10 الآن"),
        QStringLiteral("فيروس COVID-19 جديد"),
    };
    return lines;
}

// Arabic fonts with each way of drawing lam-alef (one glyph whose text is
// the pair, or two glyphs) and marks; other scripts come from the fonts
// fontconfig picks.
const QStringList &fonts()
{
    static const QStringList names {
        QStringLiteral("Noto Naskh Arabic"),
        QStringLiteral("Amiri"),
        QStringLiteral("DejaVu Sans"),
        QStringLiteral("Noto Sans Arabic"),
    };
    return names;
}

bool rightToLeft(const QString &line)
{
    return std::any_of(line.begin(), line.end(), [](QChar c) {
        return c.direction() == QChar::DirR || c.direction() == QChar::DirAL;
    });
}

// A flat OpenDocument text with one paragraph per line, right to left when
// the line holds a right-to-left letter, every script in `font`.
QByteArray flatDocument(const QStringList &lines, const QString &font)
{
    QByteArray paragraphs;
    for (const QString &line : lines) {
        paragraphs += "<text:p text:style-name=\"" + QByteArray(rightToLeft(line) ? "R" : "L") + "\">"
            + line.toHtmlEscaped().toUtf8() + "</text:p>\n";
    }
    const auto style = [](const char *name, const char *mode) -> QByteArray {
        return "<style:style style:name=\"" + QByteArray(name)
            + "\" style:family=\"paragraph\"><style:paragraph-properties style:writing-mode=\"" + mode
            + "\"/><style:text-properties style:font-name=\"F\" style:font-name-complex=\"F\" "
              "style:font-name-asian=\"F\" fo:font-size=\"14pt\" style:font-size-complex=\"14pt\"/></style:style>";
    };
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
           "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
           "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
           "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\" "
           "xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\" office:version=\"1.3\" "
           "office:mimetype=\"application/vnd.oasis.opendocument.text\">"
           "<office:font-face-decls><style:font-face style:name=\"F\" svg:font-family=\"'"
        + font.toHtmlEscaped().toUtf8() + "'\"/></office:font-face-decls><office:automatic-styles>"
        + style("R", "rl-tb") + style("L", "lr-tb") + "</office:automatic-styles><office:body><office:text>\n"
        + paragraphs + "</office:text></office:body></office:document>\n";
}

QString soffice()
{
    return QStandardPaths::findExecutable(QStringLiteral("soffice"));
}

QString baseName(const QString &font)
{
    return QString(font).remove(u' ');
}

// PDFs of `lines` written by LibreOffice, one per font, in `dir`; their paths
// in the order of `fonts()`. One run of the office suite converts them all.
QStringList officePdfs(const TempDir &dir, const QStringList &lines)
{
    QStringList sources;
    QStringList pdfs;
    for (const QString &font : fonts()) {
        sources.append(dir.filePath(QStringLiteral("office-") + baseName(font) + QStringLiteral(".fodt")));
        QFile file(sources.last());
        const QByteArray document = flatDocument(lines, font);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(document) == document.size());
        pdfs.append(dir.filePath(QStringLiteral("office-") + baseName(font) + QStringLiteral(".pdf")));
    }
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(soffice(),
        QStringList { QStringLiteral("-env:UserInstallation=")
                + QUrl::fromLocalFile(dir.filePath(QStringLiteral("profile"))).toString(),
            QStringLiteral("--headless"),
            QStringLiteral("--convert-to"),
            QStringLiteral("pdf"),
            QStringLiteral("--outdir"),
            dir.path() }
            + sources);
    if (!process.waitForFinished(240'000)) {
        process.kill();
        process.waitForFinished();
    }
    EXPECT_EQ(process.exitCode(), 0) << process.readAll().toStdString();
    return pdfs;
}

QString firstPageText(const QString &path)
{
    const std::unique_ptr<Poppler::Document> document = loadPoppler(path);
    if (!document) {
        return {};
    }
    const std::unique_ptr<Poppler::Page> page(document->page(0));
    DrawnGlyphs glyphs(path);
    return page ? PDFText::pageText(*page, glyphs) : QString();
}

// Line by line, `read` against `written`; marks are compared in canonical
// order, the order the text of a PDF gives them in.
void expectLines(const QString &read, const QStringList &written, const QString &pdf)
{
    const QStringList lines = read.split(u'\n', Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < std::max(lines.size(), written.size()); ++i) {
        EXPECT_EQ(lines.value(i).toStdString(), written.value(i).normalized(QString::NormalizationForm_C).toStdString())
            << QFileInfo(pdf).fileName().toStdString() << ", line " << i + 1;
    }
}

} // namespace

TEST(RightToLeftText, ReadsWhatLibreOfficeWrote)
{
    if (soffice().isEmpty()) {
        GTEST_SKIP() << "no LibreOffice here";
    }
    TempDir dir;
    const QStringList lines = table() + runsInReadingOrder();
    for (const QString &pdf : officePdfs(dir, lines)) {
        ASSERT_TRUE(QFileInfo::exists(pdf)) << pdf.toStdString();
        expectLines(firstPageText(pdf), lines, pdf);
    }
}

TEST(RightToLeftText, ReadsWhatCairoWrote)
{
    if (ostrel::test::pangoView().isEmpty()) {
        GTEST_SKIP() << "no pango-view here";
    }
    TempDir dir;
    // LibreOffice sets a percent sign over the Hebrew word beside it in Noto
    // Serif Hebrew, and gives a letter drawn with marks in Scheherazade the
    // width of its mark; cairo sets both as it should.
    for (const QString &font :
        fonts() + QStringList { QStringLiteral("Scheherazade"), QStringLiteral("Noto Serif Hebrew") }) {
        const QString pdf = dir.filePath(QStringLiteral("cairo-") + baseName(font) + QStringLiteral(".pdf"));
        ASSERT_TRUE(ostrel::test::makeCairoPdf(pdf, table(), font));
        expectLines(firstPageText(pdf), table(), pdf);
    }
}

TEST(RightToLeftText, ReadsATurnedPageAsItsTextRuns)
{
    // A page whose /Rotate shows it turned: its text still runs along the
    // content's own lines.
    if (ostrel::test::pangoView().isEmpty()) {
        GTEST_SKIP() << "no pango-view here";
    }
    TempDir dir;
    const QString upright = dir.filePath(QStringLiteral("upright.pdf"));
    ASSERT_TRUE(ostrel::test::makeCairoPdf(upright, table(), QStringLiteral("DejaVu Sans")));
    for (const int angle : { 90, 180, 270 }) {
        const QString turned = dir.filePath(QStringLiteral("turned-%1.pdf").arg(angle));
        QPDF pdf;
        pdf.processFile(QFile::encodeName(upright).constData());
        QPDFPageDocumentHelper(pdf).getAllPages().front().rotatePage(angle, false);
        const QByteArray name = QFile::encodeName(turned); // the writer keeps the pointer
        QPDFWriter(pdf, name.constData()).write();
        expectLines(firstPageText(turned), table(), turned);
    }
}

TEST(RightToLeftText, TextAndStyledTargetsReadTheSame)
{
    if (ostrel::test::pangoView().isEmpty()) {
        GTEST_SKIP() << "no pango-view here";
    }
    TempDir dir;
    const QString pdf = dir.filePath(QStringLiteral("table.pdf"));
    ASSERT_TRUE(ostrel::test::makeCairoPdf(pdf, table(), QStringLiteral("DejaVu Sans")));
    for (const DocumentFormat &target : { DocumentFormat::txt(), DocumentFormat::html() }) {
        const auto outcome = runAction(
            PDFToTextAction(target, ActionMode::convert, QStringLiteral("convert.to"), QStringLiteral("doc.text")),
            { QUrl::fromLocalFile(pdf) });
        ASSERT_TRUE(outcome.result) << ostrel::actions::describeError(outcome.error).toStdString();
        const QString written = QString::fromUtf8(ostrel::test::readAll(outcome.result->outputs[0].toLocalFile()));
        if (target.id() == DocumentFormat::txt().id()) {
            expectLines(written, table(), pdf);
            continue;
        }
        for (const QString &line : table()) {
            EXPECT_TRUE(written.contains(line.normalized(QString::NormalizationForm_C).toHtmlEscaped()))
                << line.toStdString() << "\n"
                << written.toStdString();
        }
    }
}

TEST(RightToLeftText, AGlyphStandingForAWordKeepsItsLetters)
{
    // Glyphs whose text is a whole word or a lam-alef pair in reading order,
    // drawn as seen beside words drawn letter by letter.
    using ostrel::test::glyphsAsSeen;
    using ostrel::test::PdfGlyph;
    TempDir dir;
    const QString path = dir.filePath(QStringLiteral("word.pdf"));
    QList<PdfGlyph> dollar = glyphsAsSeen(QStringLiteral("ر"));
    dollar.append({ QStringLiteral("لا"), 900 });
    dollar.append(glyphsAsSeen(QStringLiteral("ود")));
    ostrel::test::makeGlyphPdf(path,
        { QList<PdfGlyph> { { QStringLiteral("كلمة"), 2000 } } + glyphsAsSeen(QStringLiteral(" ابحرم")),
            glyphsAsSeen(QStringLiteral("ابحرم ")) + QList<PdfGlyph> { { QStringLiteral("كلمة"), 2000 } },
            dollar });
    EXPECT_EQ(firstPageText(path), u"مرحبا كلمة\nكلمة مرحبا\nدولار\n");
}
