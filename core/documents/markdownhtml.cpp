/*
 * Turns Markdown text into an HTML page in a single pass over its lines. The renderer sorts each
 * line into a block, collects the lines of a paragraph, quote or code fence, and writes the
 * element once the block ends; text outside code fences goes through inlineHTML, and a quote
 * through a nested renderer. Text is escaped before the inline rules work on it, so the tags in
 * the body come from this code and not from the input.
 */
#include "markdownhtml.h"

#include <QRegularExpression>
#include <QStringList>

#include <functional>

namespace ostrel::documents {
namespace {

// The system's whitespace: spaces of every kind and the tab, not line breaks.
bool isBlank(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

QString trimmed(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin])) {
        ++begin;
    }
    while (end > begin && isBlank(text[end - 1])) {
        --end;
    }
    return text.mid(begin, end - begin);
}

const QString kStyle = QStringLiteral(
    "<style>body{font-family:-apple-system,Helvetica,Arial,sans-serif;font-size:14px;line-height:1.5;max-width:46em;"
    "margin:2em auto;padding:0 1em}\n"
    "pre{background:#f4f4f4;padding:.8em;overflow:auto}code{font-family:Menlo,monospace}blockquote{border-left:3px "
    "solid #ccc;margin:0;padding-left:1em;color:#555}</style>\n");

// A target a link or an image may keep: http, https, mailto, or relative.
// Anything with another scheme becomes "#" and the rest of the target. The
// scheme is read as a browser reads it: control characters and spaces around
// it, and tabs and line breaks inside it, do not count.
QString safeTarget(const QString &target)
{
    QString cleaned;
    // With a tab after "java", the target "javascript:x" is still recognised and ends as "#x".
    for (const QChar c : target) {
        if (c != u'\t' && c != u'\n' && c != u'\r') {
            cleaned += c;
        }
    }
    qsizetype start = 0;
    while (start < cleaned.size() && cleaned[start].unicode() <= 0x20) {
        ++start;
    }
    cleaned = cleaned.mid(start);
    // A target that starts with two slashes names a host without any scheme, and browsers read a
    // backslash as a slash, so all four pairings are caught: "//host/a" becomes "#//host/a".
    if (cleaned.startsWith(u"//") || cleaned.startsWith(u"\\\\") || cleaned.startsWith(u"/\\")
        || cleaned.startsWith(u"\\/")) {
        return u'#' + cleaned; // another host
    }
    static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*):"));
    const auto match = scheme.match(cleaned);
    if (!match.hasMatch()) {
        return target; // relative
    }
    const QString name = match.captured(1).toLower();
    if (name == u"http" || name == u"https" || name == u"mailto") {
        return target;
    }
    return u'#' + cleaned.mid(match.capturedLength(0));
}

// One regular-expression rule applied to every match at once; `build` makes
// the replacement of one match.
QString replaceAll(const QString &text,
                   const QRegularExpression &rule,
                   const std::function<QString(const QRegularExpressionMatch &)> &build)
{
    if (!rule.isValid()) {
        return text;
    }
    QString out;
    qsizetype last = 0;
    auto matches = rule.globalMatch(text);
    while (matches.hasNext()) {
        const auto match = matches.next();
        out += QStringView(text).mid(last, match.capturedStart(0) - last);
        out += build(match);
        last = match.capturedEnd(0);
    }
    out += QStringView(text).mid(last);
    return out;
}

QRegularExpression rule(const char *pattern)
{
    // Unicode classes, as the platform's expressions have them by default.
    return QRegularExpression(QString::fromUtf8(pattern), QRegularExpression::UseUnicodePropertiesOption);
}

// Line-driven state machine. At most one of paragraph, list, quote and code is open at a time,
// since each kind of line closes the others before it starts its own; m_lists therefore holds one
// tag at most. The output is never cleared, so an instance renders one body.
class Renderer final {
public:
    explicit Renderer(int depth)
        : m_depth(depth)
    {
    }

    // The page body: the output lines joined with line feeds.
    QString body(const QStringList &lines)
    {
        for (const QString &line : lines) {
            handle(line);
        }
        // Input may end inside a block. An unclosed fence is written as code up to the last line.
        if (m_inCode) {
            closeCode();
        }
        flushParagraph();
        closeLists();
        flushQuote();
        return m_out.join(u'\n');
    }

private:
    void handle(const QString &line)
    {
        const QString t = trimmed(line);
        if (t.startsWith(u"```")) {
            if (m_inCode) {
                closeCode();
            } else {
                flushParagraph();
                closeLists();
                flushQuote();
                m_inCode = true;
            }
            return;
        }
        if (m_inCode) {
            // The line itself, not the trimmed copy, so indentation in code survives. No block or
            // inline rule looks at it.
            m_code.append(line);
            return;
        }
        // Removes one ">" per level: "> > a" is stored as "> a", which the nested renderer again
        // takes for a quote. The depth check bounds that recursion; at the limit the line falls
        // through and ends up as paragraph text.
        if (t.startsWith(u'>') && m_depth < MarkdownHTML::maxQuoteDepth) {
            flushParagraph();
            closeLists();
            m_quote.append(trimmed(t.mid(1)));
            return;
        }
        flushQuote();
        if (t.isEmpty()) {
            flushParagraph();
            closeLists();
        } else if (const auto level = MarkdownHTML::headingLevel(t)) {
            flushParagraph();
            closeLists();
            qsizetype hashes = 0;
            while (hashes < t.size() && t[hashes] == u'#') {
                ++hashes;
            }
            const QString n = QString::number(*level);
            m_out.append(u"<h" + n + u'>' + MarkdownHTML::inlineHTML(trimmed(t.mid(hashes))) + u"</h" + n + u'>');
        } else if (isRule(t)) {
            flushParagraph();
            closeLists();
            m_out.append(QStringLiteral("<hr>"));
        } else if (const auto item = MarkdownHTML::listItem(t)) {
            flushParagraph();
            // A change from one list kind to the other closes the open list first; items of the
            // same kind join it. The number written in an ordered item is not kept.
            if (m_lists.isEmpty() || m_lists.last() != item->first) {
                closeLists();
                m_lists.append(item->first);
                m_out.append(u'<' + item->first + u'>');
            }
            m_out.append(u"<li>" + MarkdownHTML::inlineHTML(item->second) + u"</li>");
        } else {
            if (!m_lists.isEmpty()) {
                closeLists();
            }
            // Held back until the block ends, because inline marks may span lines; the lines are
            // joined with a space.
            m_paragraph.append(t);
        }
    }

    // Spaces are ignored, so "- - -" is a rule. It also starts like a list item, which is why
    // handle asks for a rule first.
    static bool isRule(const QString &t)
    {
        QString compact = t;
        compact.remove(u' ');
        return compact == u"---" || compact == u"***" || compact == u"___";
    }

    void closeCode()
    {
        m_out.append(u"<pre><code>" + MarkdownHTML::escape(m_code.join(u'\n')) + u"</code></pre>");
        m_code.clear();
        m_inCode = false;
    }

    void flushParagraph()
    {
        if (!m_paragraph.isEmpty()) {
            m_out.append(u"<p>" + MarkdownHTML::inlineHTML(m_paragraph.join(u' ')) + u"</p>");
            m_paragraph.clear();
        }
    }

    void closeLists()
    {
        while (!m_lists.isEmpty()) {
            m_out.append(u"</" + m_lists.takeLast() + u'>');
        }
    }

    // The quote's lines rendered as a page of their own, one level deeper;
    // its body stands on lines of its own inside the quote element.
    void flushQuote()
    {
        if (m_quote.isEmpty()) {
            return;
        }
        const QStringList lines = m_quote.join(u'\n').split(u'\n');
        m_quote.clear();
        Renderer inner(m_depth + 1);
        m_out.append(u"<blockquote>\n" + inner.body(lines) + u"\n</blockquote>");
    }

    const int m_depth;
    QStringList m_out;
    QStringList m_paragraph;
    QStringList m_lists;
    QStringList m_quote;
    QStringList m_code;
    bool m_inCode = false;
};

} // namespace

QString MarkdownHTML::escape(const QString &text)
{
    QString out = text;
    // The ampersand has to go first: replaced last, it would turn the "&lt;" made from "<" into
    // "&amp;lt;".
    out.replace(u'&', QStringLiteral("&amp;"));
    out.replace(u'<', QStringLiteral("&lt;"));
    out.replace(u'>', QStringLiteral("&gt;"));
    out.replace(u'"', QStringLiteral("&quot;"));
    return out;
}

std::optional<int> MarkdownHTML::headingLevel(const QString &line)
{
    qsizetype n = 0;
    while (n < line.size() && line[n] == u'#') {
        ++n;
    }
    // The space is required: "#tag" and seven marks give none, and so does a bare "#", where the
    // size test also prevents reading past the end.
    if (n >= 1 && n <= 6 && line.size() > n && line[n] == u' ') {
        return static_cast<int>(n);
    }
    return std::nullopt;
}

std::optional<std::pair<QString, QString>> MarkdownHTML::listItem(const QString &line)
{
    for (const char16_t *marker : { u"- ", u"* ", u"+ " }) {
        if (line.startsWith(QStringView(marker))) {
            return std::pair { QStringLiteral("ul"), line.mid(2) };
        }
    }
    // Leading numbers in the Unicode sense, counted by code point.
    qsizetype end = 0;
    bool any = false;
    while (end < line.size()) {
        // A character outside the basic plane takes two code units, so both halves are joined for
        // the test and skipped together.
        const char32_t c = line.at(end).isHighSurrogate() && end + 1 < line.size()
            ? QChar::surrogateToUcs4(line.at(end), line.at(end + 1))
            : line.at(end).unicode();
        if (!QChar::isNumber(c)) {
            break;
        }
        end += QChar::requiresSurrogates(c) ? 2 : 1;
        any = true;
    }
    if (any && QStringView(line).mid(end).startsWith(u". ")) {
        // For "12. Buy" the scan stops at 2, and the text starts at 4, after the dot and the
        // space.
        return std::pair { QStringLiteral("ol"), line.mid(end + 2) };
    }
    return std::nullopt;
}

QString MarkdownHTML::inlineHTML(const QString &text)
{
    static const QRegularExpression code = rule("`([^`]+)`");
    static const QRegularExpression image = rule(R"(!\[([^\]]*)\]\(([^)\s]+)\))");
    static const QRegularExpression link = rule(R"(\[([^\]]+)\]\(([^)\s]+)\))");
    static const QRegularExpression strongStars = rule(R"(\*\*([^*]+)\*\*)");
    static const QRegularExpression strongUnderscores = rule("__([^_]+)__");
    // The look-around leaves marks inside words alone: "2*3*4" and, by the next rule,
    // "snake_case_name" stay as they are.
    static const QRegularExpression emStars = rule(R"((?<![*\w])\*([^*]+)\*(?![*\w]))");
    static const QRegularExpression emUnderscores = rule(R"((?<![_\w])_([^_]+)_(?![_\w]))");
    static const QRegularExpression scriptLink(QStringLiteral("href=\"javascript:"),
                                               QRegularExpression::CaseInsensitiveOption);

    // Double quotes are entities from here on, so a captured target cannot end the attribute it is
    // put into.
    QString html = escape(text);
    html = replaceAll(html, code, [](const auto &m) -> QString { return u"<code>" + m.captured(1) + u"</code>"; });
    // Images go before links, since the link rule would match the "[alt](src)" part of an image
    // and leave the "!" standing.
    html = replaceAll(html, image, [](const auto &m) -> QString {
        return u"<img alt=\"" + m.captured(1) + u"\" src=\"" + safeTarget(m.captured(2)) + u"\">";
    });
    html = replaceAll(html, link, [](const auto &m) -> QString {
        return u"<a href=\"" + safeTarget(m.captured(2)) + u"\">" + m.captured(1) + u"</a>";
    });
    html = replaceAll(html, strongStars, [](const auto &m) -> QString { return u"<strong>" + m.captured(1) + u"</strong>"; });
    html = replaceAll(html, strongUnderscores, [](const auto &m) -> QString {
        return u"<strong>" + m.captured(1) + u"</strong>";
    });
    html = replaceAll(html, emStars, [](const auto &m) -> QString { return u"<em>" + m.captured(1) + u"</em>"; });
    html = replaceAll(html, emUnderscores, [](const auto &m) -> QString { return u"<em>" + m.captured(1) + u"</em>"; });
    // Literal double quotes now exist only in generated tags, so this touches link attributes and
    // not the same words typed as text.
    html.replace(scriptLink, QStringLiteral("href=\"#"));
    return html;
}

QString MarkdownHTML::page(const QString &markdown, const QString &title)
{
    QString text = markdown;
    // Windows line ends would leave a carriage return on each line, which trimmed does not remove,
    // and "---" followed by one would not count as a rule.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    Renderer renderer(0);
    const QString body = renderer.body(text.split(u'\n'));
    return u"<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + escape(title) + u"</title>\n" + kStyle
        + u"</head><body>\n" + body + u"\n</body></html>";
}

} // namespace ostrel::documents
