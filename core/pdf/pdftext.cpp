#include "pdftext.h"
#include "foundation/localpath.h"

#include <QHash>
#include <QUrl>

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

struct GObjectDeleter {
    void operator()(gpointer object) const
    {
        if (object) {
            g_object_unref(object);
        }
    }
};

} // namespace

QString PDFText::pageText(const Poppler::Page &page)
{
    return page.text(QRectF());
}

StyledText PDFText::applyStyles(const QString &text, const QList<StyledWord> &words)
{
    if (words.isEmpty()) {
        return StyledText(text);
    }
    // The styles of each distinct word, in poppler-glib's order.
    QHash<QString, QList<TextStyle>> byWord;
    for (const StyledWord &word : words) {
        QString key;
        for (QChar c : word.text) {
            if (!isDirectionMark(c) && !c.isSpace()) {
                key += c;
            }
        }
        if (!key.isEmpty()) {
            byWord[key].append(word.style);
        }
    }
    QHash<QString, qsizetype> used;
    QList<StyledRun> runs;
    TextStyle previous = words.first().style;
    for (const Token &token : tokens(text)) {
        TextStyle style = previous;
        const auto found = byWord.constFind(token.key);
        if (found != byWord.constEnd()) {
            qsizetype &next = used[token.key];
            style = found->at(std::min(next, found->size() - 1));
            ++next;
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
