/*
 * Writes PDF fixtures in several ways: through Qt's PDF writer, byte by byte from hand-made
 * objects, through pango-view, and as an encrypted copy made with qpdf. The hand-made kinds build
 * a list of object bodies and hand it to writePdfObjects, which numbers them, so references inside
 * the bodies depend on list order. glyphsAsSeen supplies the glyph lists that makeArabicSeenPdf
 * passes to makeGlyphPdf. An output file that Qt cannot open ends the program through qFatal in
 * the direct writers, while makeCairoPdf records a test failure and returns false.
 */
#include "fixtures.h"

#include <QFile>
#include <QHash>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

namespace ostrel::test {

void makePdf(const QString &path, const QStringList &pageTexts, QSizeF pageSize)
{
    if (pageTexts.isEmpty()) {
        // A syntactically valid PDF whose page tree is empty.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            qFatal("cannot write pdf");
        }
        // Cross-reference offsets are byte positions from the start of the file, so each is taken
        // from body.size() just before its object is appended. Here the header is 9 bytes, giving
        // o1 = 9, and the first object is 49 bytes, giving o2 = 58. Changing the text moves the
        // offsets along with it.
        QByteArray body = "%PDF-1.4\n";
        const qsizetype o1 = body.size();
        body += "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n";
        const qsizetype o2 = body.size();
        body += "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n";
        const qsizetype xref = body.size();
        // Entries in this table have a fixed width of 20 bytes: ten digits of offset, five of
        // generation, the letter, and the space before the line feed. Dropping that space or the
        // zero padding would misalign the table for readers that index into it.
        body += "xref\n0 3\n0000000000 65535 f \n";
        body += QByteArray::number(o1).rightJustified(10, '0') + " 00000 n \n";
        body += QByteArray::number(o2).rightJustified(10, '0') + " 00000 n \n";
        body += "trailer << /Size 3 /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
        file.write(body);
        return;
    }
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(pageSize, QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    // At 72 dots per inch one painter unit is one point, so the text position below means 36
    // points from the left and a baseline 72 points from the top.
    writer.setResolution(72);
    QPainter painter(&writer);
    QFont font = painter.font();
    font.setPointSizeF(18);
    painter.setFont(font);
    for (qsizetype i = 0; i < pageTexts.size(); ++i) {
        // The painter starts on a first page, so a new one is begun only between texts; doing it
        // for the first text too would leave a blank page in front.
        if (i > 0) {
            writer.newPage();
        }
        painter.drawText(QPointF(36, 72), pageTexts[i]);
    }
}

void makeRawPdf(const QString &path, const QList<RawPdfPage> &pages)
{
    // Objects: 1 catalog, 2 page tree, 3 font, then a page and its contents
    // for each page.
    QList<QByteArray> objects;
    objects.append("<< /Type /Catalog /Pages 2 0 R >>");
    QByteArray kids;
    for (qsizetype i = 0; i < pages.size(); ++i) {
        // Page i is object 4 + 2i and its contents object 5 + 2i, so the second page is 6 with
        // contents 7. The loop below must append exactly these two objects per page, in this
        // order, or the references point at the wrong ones.
        kids += QByteArray::number(4 + 2 * i) + " 0 R ";
    }
    objects.append("<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages.size()) + " >>");
    objects.append("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    for (qsizetype i = 0; i < pages.size(); ++i) {
        const RawPdfPage &page = pages[i];
        QByteArray dict = "<< /Type /Page /Parent 2 0 R /MediaBox [" + page.mediaBox.toLatin1() + "]";
        if (!page.cropBox.isEmpty()) {
            dict += " /CropBox [" + page.cropBox.toLatin1() + "]";
        }
        dict += " /Rotate " + QByteArray::number(page.rotate);
        dict += " /Resources << /Font << /F1 3 0 R >> >> /Contents " + QByteArray::number(5 + 2 * i) + " 0 R >>";
        objects.append(dict);
        QByteArray content;
        // The text goes into a PDF literal string without escaping, so parentheses and backslashes
        // in it would be read as PDF syntax. A page without text still gets a contents object, of
        // length 0, which keeps the numbering intact.
        if (!page.text.isEmpty()) {
            content = "BT /F1 18 Tf 20 20 Td (" + page.text.toLatin1() + ") Tj ET";
        }
        // /Length counts the content alone, not the line feeds that separate it from the stream
        // keywords.
        objects.append("<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream");
    }
    writePdfObjects(path, objects);
}

void makeGlyphPdf(const QString &path, const QList<QList<PdfGlyph>> &lines)
{
    // Glyph codes from 33 on, one per distinct text, in the order first drawn.
    QList<PdfGlyph> font;
    QHash<QString, int> codes;
    QByteArray content;
    for (qsizetype l = 0; l < lines.size(); ++l) {
        QByteArray shown;
        for (const PdfGlyph &glyph : lines[l]) {
            // A text seen before reuses its code, and with it the advance of its first occurrence;
            // a different advance given later for the same text has no effect.
            if (!codes.contains(glyph.text)) {
                codes.insert(glyph.text, 33 + int(font.size()));
                font.append(glyph);
            }
            // Written as a three-digit octal escape, so codes that are parentheses or a backslash
            // need no special care: 33 becomes \041 and 40, an opening parenthesis, becomes \050.
            shown += '\\' + QByteArray::number(codes.value(glyph.text), 8).rightJustified(3, '0');
        }
        // BT resets the text position, so Td is measured from the page origin and not from the
        // line before. Baselines start at 740 and fall by 40, which puts the third line at 660.
        content += "BT /F1 20 Tf 36 " + QByteArray::number(740 - 40 * l) + " Td (" + shown + ") Tj ET\n";
    }
    // Codes must fit in one byte, as the codespace range below declares. The full 222 glyphs use
    // the codes 33 to 254.
    if (font.size() > 255 - 33) {
        qFatal("too many glyphs for one font");
    }
    QByteArray widths;
    QByteArray entries;
    for (const PdfGlyph &glyph : font) {
        widths += QByteArray::number(glyph.advance) + ' ';
        // Codes start at 33, hexadecimal 21, so they fill the two digits the range expects without
        // padding. The text is written as UTF-16 units of four digits, and a glyph for two letters
        // such as lam-alef gets eight: 06440627.
        entries += '<' + QByteArray::number(codes.value(glyph.text), 16) + "> <";
        for (const QChar c : glyph.text) {
            entries += QByteArray::number(c.unicode(), 16).rightJustified(4, '0');
        }
        entries += ">\n";
    }
    const QByteArray toUnicode = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                                 "/CMapName /Glyphs def /CMapType 2 def\n"
                                 "1 begincodespacerange <00> <FF> endcodespacerange\n"
        + QByteArray::number(font.size()) + " beginbfchar\n" + entries
        + "endbfchar\nendcmap CMapName currentdict /CMap defineresource pop end end";
    // The list position fixes the object number: the font is object 4, the contents 5 and the
    // ToUnicode map 6, matching the references written in the bodies.
    writePdfObjects(path,
                    {
                        "<< /Type /Catalog /Pages 2 0 R >>",
                        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> >> "
                        "/Contents 5 0 R >>",
                        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 33 /LastChar "
                            + QByteArray::number(32 + font.size()) + " /Widths [" + widths + "] /ToUnicode 6 0 R >>",
                        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "endstream",
                        "<< /Length " + QByteArray::number(toUnicode.size()) + " >>\nstream\n" + toUnicode
                            + "\nendstream",
                    });
}

QList<PdfGlyph> glyphsAsSeen(const QString &seen)
{
    QList<PdfGlyph> glyphs;
    for (const QChar c : seen) {
        // Spreads the widths from 380 to 580 in steps of 20 by character code, so a reader cannot
        // rely on equal advances. For 'A', 65 % 11 is 10 and the advance is 580; for 'a', 97 % 11
        // is 9 and it is 560.
        int advance = 380 + int(c.unicode() % 11) * 20;
        if (c.category() == QChar::Mark_NonSpacing) {
            advance = 0;
        } else if (c == u' ') {
            advance = 250;
        }
        glyphs.append({ QString(c), advance });
    }
    return glyphs;
}

QString makeArabicSeenPdf(const QString &path)
{
    // Glyphs run from the left of the page, so the word is given last letter first, yet the
    // lam-alef glyph carries its two letters in reading order. Reversing the characters one by one
    // would swap them; the glyph has to be kept whole.
    QList<PdfGlyph> ligature = glyphsAsSeen(QStringLiteral("ر"));
    ligature.append({ QStringLiteral("لا"), 900 });
    ligature.append(glyphsAsSeen(QStringLiteral("ود")));
    // In the first line the fatha is drawn before the letter it belongs to, because the whole word
    // is reversed. The text returned below must be kept in step with these four lines.
    makeGlyphPdf(path,
                 { glyphsAsSeen(QStringLiteral("يبيبَح")),
                   glyphsAsSeen(QStringLiteral("رالود 250 رعسلا")),
                   glyphsAsSeen(QStringLiteral("Word ةملك")),
                   ligature });
    return QStringLiteral("حَبيبي\nالسعر 250 دولار\nكلمة Word\nدولار\n");
}

QString pangoView()
{
    return QStandardPaths::findExecutable(QStringLiteral("pango-view"));
}

bool makeCairoPdf(const QString &path, const QStringList &lines, const QString &font)
{
    const QString text = path + QStringLiteral(".txt");
    QFile file(text);
    const QByteArray data = lines.join(u'\n').toUtf8() + '\n';
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size()) {
        ADD_FAILURE() << "cannot write " << text.toStdString();
        return false;
    }
    // Closing flushes the text to disk before pango-view opens it.
    file.close();
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // Unhinted metrics at fractional positions, as a document is set.
    process.start(pangoView(),
                  { QStringLiteral("--no-display"),
                    QStringLiteral("-q"),
                    QStringLiteral("--hint-metrics=off"),
                    QStringLiteral("--hinting=none"),
                    QStringLiteral("--subpixel-positions"),
                    QStringLiteral("--font=") + font + QStringLiteral(" 14"),
                    QStringLiteral("--output=") + path,
                    text });
    // False both on a timeout of one minute and when the program did not start, as happens when
    // pangoView() found nothing. Killing is harmless in the second case, and the wait after it
    // lets a killed process end before its output is read.
    const bool finished = process.waitForFinished(60'000);
    if (!finished) {
        process.kill();
        process.waitForFinished();
    }
    // Removed before the outcome is examined, so the text file does not stay behind on failure
    // either.
    QFile::remove(text);
    if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        ADD_FAILURE() << "pango-view: " << process.readAll().toStdString();
        return false;
    }
    return true;
}

void writePdfObjects(const QString &path, const QList<QByteArray> &objects)
{
    QByteArray body = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended, so the offset points at the object's number, where
        // a reader expects "1 0 obj" to begin.
        offsets.append(body.size());
        body += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = body.size();
    // The table also counts the free entry 0, so six objects give a size of 7 here and in the
    // trailer.
    body += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets) {
        body += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    }
    body += "trailer << /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
        + QByteArray::number(xref) + "\n%%EOF\n";
    QFile file(path);
    // A short write counts as failure too, since a truncated file would look like a fault of the
    // code under test.
    if (!file.open(QIODevice::WriteOnly) || file.write(body) != body.size()) {
        qFatal("cannot write pdf");
    }
}

void encryptPdf(const QString &input, const QString &output, const PdfProtection &protection)
{
    QPDF pdf;
    // qpdf reports an unreadable or damaged input by throwing, and nothing here catches it. The
    // input is read while the copy is written, so the output must be a different file.
    pdf.processFile(QFile::encodeName(input).constData());
    const QByteArray name = QFile::encodeName(output); // the writer keeps the pointer
    QPDFWriter writer(pdf, name.constData());
    // allowCopy closes or opens both accessibility and text extraction; assembling, annotating,
    // form filling, other changes and full printing stay allowed. The last argument encrypts the
    // metadata as well.
    writer.setR6EncryptionParameters(protection.userPassword.toUtf8().constData(),
                                     protection.ownerPassword.toUtf8().constData(),
                                     protection.allowCopy, // accessibility
                                     protection.allowCopy, // extract
                                     true,
                                     true,
                                     true,
                                     true,
                                     qpdf_r3p_full,
                                     true);
    writer.write();
}

} // namespace ostrel::test
