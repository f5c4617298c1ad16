#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

namespace ostrel::pdf {

// One character of a page's text layer where poppler placed it (page points,
// origin at the top left). The characters of a glyph that stands for several
// (a ligature, a letter drawn with its marks, a whole word) share its box in
// equal parts, in the order the glyph's text gives them.
struct PlacedChar {
    QString text; // one code point
    QRectF box;
};

// A word as poppler found it: its characters in the order they were drawn.
struct PlacedWord {
    QList<PlacedChar> chars;
};

// The words of one line in the order poppler lays them out along it: left
// to right on an upright page, whatever the language.
using PlacedLine = QList<PlacedWord>;

// The characters of one glyph as the page draws it, or one character when
// the page's glyphs are unknown.
struct TextGlyph {
    QString text; // in the order the glyph's text gives them
    QRectF box;
    double reach = 0; // where it ends, as far as the gap to the next goes
    qsizetype word = 0; // poppler's word, counted over the page
    qsizetype line = 0; // poppler's line
    qsizetype drawn = -1; // place in the page's drawing order; -1 when unknown
    bool mark = false; // combining marks only
    bool rightToLeftMark = false; // a mark of the Hebrew or Arabic blocks
};

// Cuts a page's text layer into the glyphs that draw it. Poppler splits a
// glyph that stands for several characters into equal parts and keeps the
// drawing order only within a word; the pen positions of the glyphs the page
// draws (`drawn`, in drawing order, as DrawnGlyphs gives them) tell which
// characters one glyph carries and which glyph was drawn first.
class TextGlyphs final {
public:
    TextGlyphs() = delete;

    // The glyphs of `lines`, word by word in poppler's order. A character
    // starts a glyph when a drawn glyph's pen starts at its left edge; the
    // parts poppler cut from one glyph continue it. A word whose first
    // character no drawn glyph starts (invisible text, glyphs drawn as
    // shapes) is cut into single characters.
    static QList<TextGlyph> cut(const QList<PlacedLine> &lines, const QList<QPointF> &drawn);
};

} // namespace ostrel::pdf
