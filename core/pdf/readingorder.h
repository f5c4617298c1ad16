#pragma once

#include <QList>
#include <QRectF>
#include <QString>

namespace ostrel::pdf {

// One character of a page's text layer where poppler placed it (page points,
// origin at the top left). The characters of a glyph that stands for several
// (a ligature) share its box in equal parts, one after another.
struct PlacedChar {
    QString text; // one code point
    QRectF box;
};

// A word as poppler found it: its characters in the order they were drawn.
struct PlacedWord {
    QList<PlacedChar> chars;
    bool spaceAfter = false;
};

// The words of one line in the order poppler lays them out along it: left
// to right on an upright page, whatever the language.
using PlacedLine = QList<PlacedWord>;

// Reading order of text that a PDF holds in the order it is seen. A PDF
// producer may draw right-to-left words glyph by glyph from the left (visual
// order) or letter by letter from the right (logical order); poppler lays
// both out left to right, so a line is read as the Unicode bidirectional
// algorithm would have shown it, run by run:
// - a line reads the way its first letter does: right to left when its
//   rightmost letter is right-to-left and its leftmost is not left-to-right,
//   left to right in the mirror case; otherwise (one end Arabic, the other
//   Latin) the way the page reads: right to left when the page's
//   right-to-left letters are at least as many as its left-to-right ones;
// - Latin words and numbers inside a right-to-left line keep their own left
//   to right order; a space, comma or dash between two Latin words (or a
//   Latin word and a number) stays inside that run, one between two numbers
//   or beside an Arabic word belongs to the line; a separator between digits
//   (10:30, 1,000.5) and a percent or currency sign next to them belong to
//   the number; the mirror image holds for Arabic inside a left-to-right line;
// - a combining mark (harakat, U+0670) stays after the letter it is drawn
//   on: the letter after it in the drawing order when a right-to-left word
//   was drawn from the left, else the letter before it; a mark poppler set
//   apart from every letter (its own word or line, as a mark raised above
//   the line) goes to the letter whose box holds it, on its line or the
//   lines next to it;
// - a lam-alef drawn as one glyph keeps the order the glyph's text gives.
// Characters are never changed (presentation forms stay as they are).
// Pure function of its input; any thread.
class ReadingOrder final {
public:
    ReadingOrder() = delete;

    // The lines' text, each line in reading order, lines in the given order,
    // separated by line feeds and followed by one when there are several
    // (the shape of poppler's own page text). Lines left without characters
    // are dropped.
    static QString text(const QList<PlacedLine> &lines);
};

} // namespace ostrel::pdf
