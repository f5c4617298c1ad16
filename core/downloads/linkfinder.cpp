/*
 * Finds the next link in running text by looking for colons rather than for a list of known
 * schemes. From a colon the search walks back over the scheme and forward to the first character
 * that ends a link, then trims punctuation belonging to the sentence. A colon that yields no link
 * sends the search on to the next.
 */
#include "linkfinder.h"

namespace ostrel::downloads {

namespace {

bool isSchemeChar(QChar c)
{
    return (c.unicode() < 128 && c.isLetterOrNumber()) || c == u'+' || c == u'-' || c == u'.';
}

// The limit of 128 matters because isLetter also accepts other scripts; a Cyrillic word run up
// against "https" stays out of the scheme.
bool isAsciiLetter(QChar c)
{
    return c.unicode() < 128 && c.isLetter();
}

// Characters that end a link: white space, controls, and the delimiters that
// never appear unescaped inside one.
bool endsLink(QChar c)
{
    return c.isSpace() || c.category() == QChar::Other_Control || c == u'<' || c == u'>' || c == u'"'
        || c == u'`' || c == QChar(0x2028) || c == QChar(0x2029) || c == QChar(0x0085);
}

qsizetype count(QStringView s, QChar c)
{
    return s.count(c);
}

// Drops sentence punctuation and closing brackets that have no opening
// partner inside the link.
qsizetype trimmedEnd(QStringView link)
{
    qsizetype end = link.size();
    while (end > 0) {
        const QChar c = link.at(end - 1);
        // Counts cover only what is still left: "a_(b)" keeps its bracket at one against one,
        // while "a_(b))" loses the last.
        const QStringView head = link.first(end);
        if (c == u'.' || c == u',' || c == u';' || c == u':' || c == u'!' || c == u'?' || c == u'\''
            || c == QChar(0x201D) || c == QChar(0x2019) || c == QChar(0x00BB) || c == QChar(0x060C)
            || c == QChar(0x061B) || c == QChar(0x061F) || c == QChar(0x06D4)) {
            --end;
        } else if (c == u')' && count(head, u')') > count(head, u'(')) {
            --end;
        } else if (c == u']' && count(head, u']') > count(head, u'[')) {
            --end;
        } else if (c == u'}' && count(head, u'}') > count(head, u'{')) {
            --end;
        } else {
            break;
        }
    }
    return end;
}

} // namespace

std::optional<LinkFinder::Match> LinkFinder::find(const QString &text, qsizetype from)
{
    for (qsizetype colon = text.indexOf(u':', from); colon >= 0; colon = text.indexOf(u':', colon + 1)) {
        // Walk back over the scheme.
        qsizetype start = colon;
        // Stopping at from keeps earlier text out of the match, even where it would extend the
        // scheme.
        while (start > from && isSchemeChar(text.at(start - 1))) {
            --start;
        }
        // A scheme begins with a letter; skip leading digits and signs.
        while (start < colon && !isAsciiLetter(text.at(start))) {
            ++start;
        }
        if (start == colon) {
            continue;
        }
        const QStringView scheme = QStringView(text).sliced(start, colon - start);
        const QStringView rest = QStringView(text).sliced(colon + 1);
        const bool hierarchical = rest.startsWith(u"//");
        const bool mail = scheme.compare(u"mailto", Qt::CaseInsensitive) == 0 && !rest.isEmpty()
            && !endsLink(rest.front());
        if (!hierarchical && !mail) {
            continue;
        }
        qsizetype end = colon + 1;
        while (end < text.size() && !endsLink(text.at(end))) {
            ++end;
        }
        const qsizetype length = trimmedEnd(QStringView(text).sliced(start, end - start));
        if (length <= colon - start + 1 + (hierarchical ? 2 : 0)) {
            continue; // "https://" with nothing after it
        }
        Match match;
        match.start = start;
        match.length = length;
        // Tolerant parsing may correct the address, so url can differ from the text that start and
        // length mark.
        match.url = QUrl(text.sliced(start, length), QUrl::TolerantMode);
        return match;
    }
    return std::nullopt;
}

} // namespace ostrel::downloads
