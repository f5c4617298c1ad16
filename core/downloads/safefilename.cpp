/*
 * Turns names and MIME types that come from a server into parts of a local file name.
 * safeFileName() works in a fixed order: separators become hyphens, then come the trim, the cut to
 * length and the removal of leading dots. The only thing kept between calls is a constant table.
 */
#include "safefilename.h"

#include "foundation/outsidetext.h"

#include <QHash>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

namespace ostrel::downloads {

namespace {

// Hidden characters dropped or made "-" (the one cleaner of outside texts),
// then the characters that would name a folder made "-".
QString withHyphens(const QString &name)
{
    QString out = foundation::withoutHiddenCharacters(name);
    for (QChar &c : out) {
        if (c == u'/' || c == u':' || c == u'\\') {
            c = u'-';
        }
    }
    return out;
}

// The longest run of whole characters (grapheme clusters) from the start of
// `text` within both bounds.
QString leadingCharacters(const QString &text, qsizetype maxCharacters, qsizetype maxBytes)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    qsizetype bytes = 0;
    for (qsizetype characters = 0; characters < maxCharacters; ++characters) {
        const qsizetype next = finder.toNextBoundary();
        // No boundary is left, so a text shorter than both bounds comes back whole.
        if (next < 0) {
            break;
        }
        // Measured per cluster, so the cut never splits one: of 180 characters of 3 bytes each,
        // the first 80 fill the 240 bytes.
        const qsizetype size = QStringView(text).sliced(end, next - end).toUtf8().size();
        if (bytes + size > maxBytes) {
            break;
        }
        bytes += size;
        end = next;
    }
    return text.first(end);
}

} // namespace

std::optional<QString> safeFileName(const QString &name)
{
    QString cleaned = withHyphens(name).trimmed();
    if (cleaned.isEmpty() || cleaned == u"." || cleaned == u"..") {
        return std::nullopt;
    }
    cleaned = leadingCharacters(cleaned, maxFileNameCharacters, maxFileNameBytes);
    // "../x" is "..-x" by now and ends as "-x". "..." passed the check above and ends as an empty
    // text, which callers must handle apart from none.
    qsizetype dots = 0;
    while (dots < cleaned.size() && cleaned.at(dots) == u'.') {
        ++dots;
    }
    return cleaned.sliced(dots);
}

std::optional<QString> mimeTypeExtension(const QString &mimeType)
{
    // Keys must be lower case, as the lookup lowers its argument. A value with parameters, such as
    // "text/plain; charset=utf-8", matches nothing.
    static const QHash<QString, QString> table {
        { QStringLiteral("video/mp4"), QStringLiteral("mp4") },
        { QStringLiteral("audio/mpeg"), QStringLiteral("mp3") },
        { QStringLiteral("audio/mp4"), QStringLiteral("m4a") },
        { QStringLiteral("image/jpeg"), QStringLiteral("jpg") },
        { QStringLiteral("image/png"), QStringLiteral("png") },
        { QStringLiteral("image/webp"), QStringLiteral("webp") },
        { QStringLiteral("video/webm"), QStringLiteral("webm") },
        { QStringLiteral("audio/webm"), QStringLiteral("webm") },
        { QStringLiteral("audio/ogg"), QStringLiteral("ogg") },
        { QStringLiteral("audio/opus"), QStringLiteral("opus") },
        { QStringLiteral("text/plain"), QStringLiteral("txt") },
        { QStringLiteral("application/x-subrip"), QStringLiteral("srt") },
        { QStringLiteral("video/quicktime"), QStringLiteral("mov") },
    };
    const auto hit = table.constFind(mimeType.toLower());
    if (hit == table.cend()) {
        return std::nullopt;
    }
    return *hit;
}

} // namespace ostrel::downloads
