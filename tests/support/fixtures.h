#pragma once

#include <QSizeF>
#include <QString>
#include <QStringList>

namespace ostrel::test {

// A PDF with one page per text, each `pageSize` points, the text drawn on it.
// An empty list gives a document without pages.
void makePdf(const QString &path, const QStringList &pageTexts, QSizeF pageSize = QSizeF(612, 792));

// One page of a PDF written object by object: boxes as the four numbers of a
// PDF rectangle ("0 0 612 792"), the /Rotate value, and ASCII text drawn in
// Helvetica near the lower left corner (none when empty).
struct RawPdfPage {
    QString mediaBox = QStringLiteral("0 0 612 792");
    QString cropBox; // none when empty
    int rotate = 0;
    QString text;
};

// A PDF of exactly these objects, numbered from 1 in order (object 1 is the
// catalog), with a correct cross-reference table.
void writePdfObjects(const QString &path, const QList<QByteArray> &objects);

// A PDF with exactly the given page dictionaries, for page boxes and rotations
// that a drawing API does not produce.
void makeRawPdf(const QString &path, const QList<RawPdfPage> &pages);

// A glyph of a hand-made font: the text its ToUnicode entry gives and its
// advance in thousandths of the text size.
struct PdfGlyph {
    QString text;
    int advance = 500;
};

// A one-page PDF whose lines (20-point text, 40 points apart from the top)
// are drawn glyph after glyph from the left in the given order, in a font
// whose ToUnicode map gives each glyph's text: the way producers that lay out
// right-to-left text themselves write it. Spaces are glyphs too.
void makeGlyphPdf(const QString &path, const QList<QList<PdfGlyph>> &lines);

// The glyphs of a line as it is seen, one per character from the left:
// combining marks take no room, spaces a quarter of the size, other
// characters a width of their own (not all alike).
QList<PdfGlyph> glyphsAsSeen(const QString &seen);

// A page of Arabic drawn as seen (makeGlyphPdf): a word with a fatha, a
// number between two words, a Latin word beside an Arabic one and a lam-alef
// glyph, a line each. Returns the page's text in reading order, lines ended
// by line feeds.
QString makeArabicSeenPdf(const QString &path);

// A one-page PDF of `lines`, one paragraph each reading the way its first
// letter does, written by cairo through pango-view in `font` at 14 points
// (other scripts in the fonts fontconfig picks). False, with a failure
// recorded, when pango-view fails.
bool makeCairoPdf(const QString &path, const QStringList &lines, const QString &font);

// pango-view, or empty when it is not installed.
QString pangoView();

struct PdfProtection {
    QString userPassword;  // empty: opens without a password
    QString ownerPassword = QStringLiteral("owner");
    bool allowCopy = true;
};

// Writes an encrypted copy of `input` (AES-256).
void encryptPdf(const QString &input, const QString &output, const PdfProtection &protection);

} // namespace ostrel::test
