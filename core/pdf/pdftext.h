#pragma once

#include "styledtext.h"

#include <QList>
#include <QString>

#include <memory>

namespace Poppler {
class Page;
}

namespace ostrel::pdf {

class DrawnGlyphs;

// One word of a page's text layer with the look of its first character.
struct StyledWord {
    QString text;
    TextStyle style;
    bool operator==(const StyledWord &) const = default;
};

// The text layer of PDF pages. Poppler-qt6 gives each page's text and where
// each character sits; poppler-glib gives the font, size, colour and
// underline of every character but lists right-to-left words in visual
// order. Styled text therefore takes its characters from the first and its
// looks from the second, matched word by word.
class PDFText final {
public:
    PDFText() = delete;

    // The page's text in reading order, lines ending in line feeds: poppler's
    // own layout of the page when it holds no right-to-left letters, else
    // its rows read from the characters' places and the glyphs the page
    // draws (ReadingOrder; `glyphs` reads the same file), whichever order
    // the producer drew them in.
    static QString pageText(const Poppler::Page &page, DrawnGlyphs &glyphs);

    // `text` with the looks of `words` laid over it: every word of `text`
    // takes the style of the next unused word of `words` with the same
    // characters (direction marks ignored), else with the same characters
    // in another order; a word with no such partner takes the style before
    // it. White space belongs to the run before it.
    static StyledText applyStyles(const QString &text, const QList<StyledWord> &words);
};

// The styles of one PDF's pages, read through poppler-glib. Bound to one
// thread at a time.
class PageStyles final {
public:
    ~PageStyles();
    PageStyles(const PageStyles &) = delete;
    PageStyles &operator=(const PageStyles &) = delete;

    // Null when poppler-glib cannot open the file with the empty password.
    static std::unique_ptr<PageStyles> open(const QString &path);

    // The words of page `pageIndex` (from 0), in poppler's order.
    QList<StyledWord> words(int pageIndex) const;

private:
    struct Document;
    explicit PageStyles(Document *document);
    Document *m_document;
};

} // namespace ostrel::pdf
