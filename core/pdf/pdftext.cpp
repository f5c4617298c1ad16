#include "pdftext.h"
#include "drawnglyphs.h"
#include "readingorder.h"

#include "foundation/localpath.h"

#include <QHash>
#include <QUrl>

#include <algorithm>

#include <glib.h>
#include <poppler-qt6.h>
#include <poppler.h>

namespace ostrel::pdf {
namespace {

bool isDirectionMark(QChar c)
{
    const char16_t u = c.unicode();
    return u == 0x200E || u == 0x200F || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
}

// A word of `text`: its extent and its characters without direction marks.
struct Token {
    qsizetype start = 0;
    qsizetype end = 0;
    QString key;
};

QList<Token> tokens(const QString &text)
{
    QList<Token> list;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        while (i < n && (text[i].isSpace() || isDirectionMark(text[i]))) {
            ++i;
        }
        if (i >= n) {
            break;
        }
        Token token;
        token.start = i;
        while (i < n && !text[i].isSpace()) {
            if (!isDirectionMark(text[i])) {
                token.key += text[i];
            }
            ++i;
        }
        token.end = i;
        if (!token.key.isEmpty()) {
            list.append(std::move(token));
        }
    }
    return list;
}

bool hasRightToLeftLetters(const QString &text)
{
    const QList<uint> codes = text.toUcs4();
    return std::any_of(codes.begin(), codes.end(), [](uint code) {
        const QChar::Direction direction = QChar::direction(char32_t(code));
        return direction == QChar::DirR || direction == QChar::DirAL;
    });
}

// The rotation that undoes the page's own.
Poppler::Page::Rotation unrotation(const Poppler::Page &page)
{
    switch (page.orientation()) {
    case Poppler::Page::Landscape:
        return Poppler::Page::Rotate270;
    case Poppler::Page::UpsideDown:
        return Poppler::Page::Rotate180;
    case Poppler::Page::Seascape:
        return Poppler::Page::Rotate90;
    case Poppler::Page::Portrait:
        break;
    }
    return Poppler::Page::Rotate0;
}

QString sortedLetters(QString key)
{
    std::sort(key.begin(), key.end());
    return key;
}

struct GObjectDeleter {
    void operator()(gpointer object) const
    {
        if (object) {
            g_object_unref(object);
        }
    }
};

} // namespace

QString PDFText::pageText(const Poppler::Page &page, DrawnGlyphs &glyphs)
{
    QString text = page.text(QRectF());
    if (!hasRightToLeftLetters(text)) {
        return text;
    }
    // Poppler turns every right-to-left run of its left-to-right layout
    // around whole, misplacing what does not read that way (numbers and the
    // spaces beside them, marks, the letters of one glyph) and marking the
    // runs with embedding controls; the rows are read again from the
    // characters' boxes and the glyphs the page draws.
    // Laid out as the page's content is drawn, before its rotation, as the
    // glyphs are.
    const std::vector<std::unique_ptr<Poppler::TextBox>> boxes = page.textList(unrotation(page));
    QList<PlacedLine> lines;
    PlacedLine line;
    for (size_t i = 0; i < boxes.size(); ++i) {
        const Poppler::TextBox &box = *boxes[i];
        PlacedWord word;
        const QList<uint> codes = box.text().toUcs4();
        word.chars.reserve(codes.size());
        for (qsizetype c = 0; c < codes.size(); ++c) {
            const char32_t code = codes[c];
            word.chars.append({ QString::fromUcs4(&code, 1), box.charBoundingBox(int(c)) });
        }
        line.append(std::move(word));
        // Poppler lists a line's words one after another, each naming the next.
        if (i + 1 == boxes.size() || box.nextWord() != boxes[i + 1].get()) {
            lines.append(std::move(line));
            line = {};
        }
    }
    return lines.isEmpty() ? text : ReadingOrder::text(lines, glyphs.page(page.index()));
}

StyledText PDFText::applyStyles(const QString &text, const QList<StyledWord> &words)
{
    if (words.isEmpty()) {
        return StyledText(text);
    }
    // The styles of each distinct word, in poppler-glib's order, by its
    // characters and by its characters in any order: poppler-glib may give a
    // right-to-left word's letters in another order than the page text.
    QHash<QString, QList<TextStyle>> byWord;
    QHash<QString, QList<TextStyle>> byLetters;
    for (const StyledWord &word : words) {
        QString key;
        for (QChar c : word.text) {
            if (!isDirectionMark(c) && !c.isSpace()) {
                key += c;
            }
        }
        if (!key.isEmpty()) {
            byWord[key].append(word.style);
            byLetters[sortedLetters(key)].append(word.style);
        }
    }
    QHash<QString, qsizetype> used;
    QHash<QString, qsizetype> usedLetters;
    const auto take = [](const QList<TextStyle> &styles, qsizetype &next) {
        return styles.at(std::min(next++, styles.size() - 1));
    };
    QList<StyledRun> runs;
    TextStyle previous = words.first().style;
    for (const Token &token : tokens(text)) {
        TextStyle style = previous;
        if (const auto found = byWord.constFind(token.key); found != byWord.constEnd()) {
            style = take(*found, used[token.key]);
        } else if (const QString letters = sortedLetters(token.key); byLetters.contains(letters)) {
            style = take(byLetters[letters], usedLetters[letters]);
        }
        if (!runs.isEmpty() && runs.last().style == style) {
            runs.last().length = token.end - runs.last().start;
        } else {
            if (!runs.isEmpty()) {
                // The white space before this word stays with the run before.
                runs.last().length = token.start - runs.last().start;
            }
            runs.append({ runs.isEmpty() ? 0 : token.start, token.end - (runs.isEmpty() ? 0 : token.start), style });
        }
        previous = style;
    }
    if (!runs.isEmpty()) {
        runs.last().length = text.size() - runs.last().start;
    }
    return StyledText(text, std::move(runs));
}

struct PageStyles::Document {
    std::unique_ptr<PopplerDocument, GObjectDeleter> poppler;
};

PageStyles::PageStyles(Document *document)
    : m_document(document)
{
}

PageStyles::~PageStyles()
{
    delete m_document;
}

std::unique_ptr<PageStyles> PageStyles::open(const QString &path)
{
    const QByteArray uri = foundation::LocalPath::url(path).toEncoded();
    GError *error = nullptr;
    PopplerDocument *document = poppler_document_new_from_file(uri.constData(), nullptr, &error);
    if (error) {
        g_error_free(error);
    }
    if (!document) {
        return nullptr;
    }
    auto *holder = new Document { std::unique_ptr<PopplerDocument, GObjectDeleter>(document) };
    return std::unique_ptr<PageStyles>(new PageStyles(holder));
}

QList<StyledWord> PageStyles::words(int pageIndex) const
{
    QList<StyledWord> list;
    std::unique_ptr<PopplerPage, GObjectDeleter> page(poppler_document_get_page(m_document->poppler.get(), pageIndex));
    if (!page) {
        return list;
    }
    gchar *raw = poppler_page_get_text(page.get());
    if (!raw) {
        return list;
    }
    // The attributes count characters of the text without its direction
    // marks, which poppler-glib adds around right-to-left words.
    QString text;
    for (QChar c : QString::fromUtf8(raw)) {
        if (!isDirectionMark(c)) {
            text += c;
        }
    }
    g_free(raw);

    struct Span {
        qsizetype start;
        qsizetype end;
        TextStyle style;
    };
    QList<Span> spans;
    GList *attributes = poppler_page_get_text_attributes(page.get());
    for (GList *item = attributes; item; item = item->next) {
        const auto *a = static_cast<const PopplerTextAttributes *>(item->data);
        TextStyle style = TextStyle::fromFontName(QString::fromUtf8(a->font_name ? a->font_name : ""));
        style.pointSize = a->font_size;
        style.underlined = a->is_underlined;
        style.color = QColor::fromRgba64(a->color.red, a->color.green, a->color.blue);
        spans.append({ a->start_index, a->end_index, std::move(style) });
    }
    poppler_page_free_text_attributes(attributes);

    qsizetype span = 0;
    for (const Token &token : tokens(text)) {
        while (span < spans.size() && spans[span].end < token.start) {
            ++span;
        }
        TextStyle style
            = span < spans.size() ? spans[span].style : (spans.isEmpty() ? TextStyle() : spans.last().style);
        list.append({ token.key, std::move(style) });
    }
    return list;
}

} // namespace ostrel::pdf
