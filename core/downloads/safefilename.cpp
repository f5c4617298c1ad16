#include "safefilename.h"

#include <QHash>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

namespace ostrel::downloads {

namespace {

bool becomesHyphen(char32_t c)
{
    return QChar::category(c) == QChar::Other_Control || c == U'/' || c == U':' || c == U'\\';
}

QString withHyphens(const QString &name)
{
    QString out;
    out.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        char32_t c = name.at(i).unicode();
        qsizetype units = 1;
        if (QChar::isHighSurrogate(c) && i + 1 < name.size() && name.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(name.at(i), name.at(i + 1));
            units = 2;
        }
        if (becomesHyphen(c)) {
            out.append(u'-');
        } else {
            out.append(QStringView(name).sliced(i, units));
        }
        i += units - 1;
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
        if (next < 0) {
            break;
        }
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
    qsizetype dots = 0;
    while (dots < cleaned.size() && cleaned.at(dots) == u'.') {
        ++dots;
    }
    return cleaned.sliced(dots);
}

std::optional<QString> mimeTypeExtension(const QString &mimeType)
{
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
