#pragma once

#include <QList>
#include <QPointF>
#include <QString>

#include <memory>

namespace ostrel::pdf {

// Where a PDF's glyphs start, in the order its pages draw them: each the pen
// position on its baseline, in page points with the origin at the top left
// of the crop box, before the page's rotation (the coordinates of poppler's
// text boxes when its rotation is undone). Poppler's text layer splits a glyph that stands for several
// characters (a ligature, a letter drawn with its marks) into equal parts
// and keeps the drawing order only within a word; the glyphs themselves tell
// which characters one glyph carries and which was drawn first.
//
// The pages' content streams are read with qpdf, text operators only:
// nothing is drawn and no picture is decoded. Glyphs whose advance the file
// does not give (fonts without widths, encodings other than single bytes or
// Identity) end what is known of their text operation. The file is opened on
// first use. Bound to one thread at a time.
class DrawnGlyphs final {
public:
    explicit DrawnGlyphs(QString path);
    ~DrawnGlyphs();
    DrawnGlyphs(DrawnGlyphs &&) noexcept;
    DrawnGlyphs &operator=(DrawnGlyphs &&) noexcept;

    // The glyphs of page `pageIndex` (from 0), visible or not; none when the
    // file or the page cannot be read.
    QList<QPointF> page(int pageIndex);

private:
    struct Document;
    QString m_path;
    std::unique_ptr<Document> m_document;
    bool m_opened = false;
};

} // namespace ostrel::pdf
