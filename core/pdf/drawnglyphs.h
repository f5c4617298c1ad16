#pragma once

#include <QList>
#include <QPointF>

namespace Poppler {
class Document;
class Page;
} // namespace Poppler

namespace ostrel::pdf {

// Where a page's glyphs start, in the order the page draws them: each the
// pen position on its baseline, in page points with the origin at the top
// left (the coordinates of poppler's text boxes). Poppler's text layer splits
// a glyph that stands for several characters (a ligature, a letter drawn with
// its marks) into equal parts and keeps the drawing order only within a word;
// the glyphs themselves tell which characters one glyph carries and which was
// drawn first.
class DrawnGlyphs final {
public:
    DrawnGlyphs() = delete;

    // The page's glyphs, drawn once through poppler's painter backend into a
    // device that keeps only the glyphs' places (nothing is rasterised).
    // Invisible text and glyphs drawn as shapes (Type 3 fonts) are not
    // listed. Switches `document`'s render backend for the call and puts it
    // back, so the document must not be used by another thread meanwhile.
    static QList<QPointF> of(Poppler::Document &document, const Poppler::Page &page);
};

} // namespace ostrel::pdf
