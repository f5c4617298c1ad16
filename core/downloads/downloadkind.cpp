/*
 * Ties each kind of download to its stored text in both directions: rawValue writes the text and
 * fromRaw matches it through the shared raw-value helper.
 */
#include "downloadkind.h"

#include "actions/rawvalue.h"

namespace ostrel::downloads {

QString DownloadKind::rawValue() const
{
    switch (m_value) {
    case video:
        return QStringLiteral("video");
    case videoMax:
        return QStringLiteral("videoMax");
    case audioMP3:
        return QStringLiteral("audioMP3");
    case audioOriginal:
        return QStringLiteral("audioOriginal");
    case subtitles:
        return QStringLiteral("subtitles");
    case transcript:
        return QStringLiteral("transcript");
    case thumbnail:
        return QStringLiteral("thumbnail");
    }
    // Reached only by a value outside the enumeration; without a default case, compilers can warn
    // when a new kind lacks its text.
    return {};
}

std::optional<DownloadKind> DownloadKind::fromRaw(QStringView raw)
{
    return actions::fromRawValue<DownloadKind>(raw);
}

QList<DownloadKind> DownloadKind::allCases()
{
    return { video, videoMax, audioMP3, audioOriginal, subtitles, transcript, thumbnail };
}

} // namespace ostrel::downloads
