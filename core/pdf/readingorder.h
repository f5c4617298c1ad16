#pragma once

#include "textglyphs.h"

#include <QList>
#include <QPointF>
#include <QString>

namespace ostrel::pdf {

// Reading order of text that a PDF holds in the order it is seen. Producers
// draw right-to-left text glyph by glyph from the left (LibreOffice) or from
// the right (Qt, cairo), and poppler's lines fall apart where marks sit off
// the baseline; a page is therefore read again from where its characters
// are and from the glyphs the page draws (`glyphs`: each glyph's pen
// position, in drawing order, as DrawnGlyphs gives them; empty when unknown):
// - the characters of one glyph stay together, in the order its text gives
//   them (TextGlyphs);
// - lines poppler split apart are joined into one row again, which keeps the
//   place of its first piece;
// - a combining mark goes with the letter drawn next to it: of the letters
//   drawn just before and just after it, the one on the side its script
//   reads from (right for Arabic and Hebrew); without drawing order, the
//   letter whose box holds it;
// - a space stands between two words whose glyphs lie apart by more than a
//   tenth of their height (poppler's own spaces are left aside: it sees one
//   wherever a mark drawn apart ends a word);
// - a row reads the way its first letter does: right to left when its
//   rightmost letter is right-to-left and its leftmost is not left-to-right,
//   left to right in the mirror case; otherwise the way the page reads
//   (right to left when its right-to-left letters are at least as many);
// - the row, taken in its reading direction, is resolved by the Unicode
//   bidirectional algorithm (numbers, percent and separators, brackets),
//   and the runs the algorithm would have turned around are turned back. A
//   number and a Latin word with only neutral characters between them thus
//   read as separate runs, the number first from the right edge ("3-B",
//   "64 GB"), unless the page drew those characters in one sweep from the
//   left with the word or the number: LibreOffice draws a row run by run
//   from its right edge and each run from the left, so "COVID-19" and
//   "Windows 10" written by it read as one run;
// - a bracket or guillemet in a right-to-left run is given as the page gives
//   it, unless the page names its glyphs by their shapes (its pairs come
//   closing bracket first in reading order, or it writes Arabic presentation
//   forms): then it is mirrored;
// - a letter's marks come after it in canonical order; no other character is
//   changed (presentation forms stay as they are).
// Pure function of its input; any thread.
class ReadingOrder final {
public:
    ReadingOrder() = delete;

    // The rows' text, each row in reading order, rows in the order of their
    // first pieces in `lines`, separated by line feeds and followed by one
    // when there are several (the shape of poppler's own page text). Rows
    // left without characters are dropped.
    static QString text(const QList<PlacedLine> &lines, const QList<QPointF> &glyphs = {});
};

} // namespace ostrel::pdf
