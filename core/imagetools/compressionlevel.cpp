/*
 * Turns compression levels into text and back; parsing compares the text with rawValue of each
 * entry in allCompressionLevels, so the spellings live in one switch and a match is exact,
 * including case.
 */
#include "compressionlevel.h"

namespace ostrel::imagetools {

std::optional<CompressionLevel> compressionLevelFromRawValue(const QString &text)
{
    for (CompressionLevel level : allCompressionLevels) {
        if (text == rawValue(level)) {
            return level;
        }
    }
    return std::nullopt;
}

QString rawValue(CompressionLevel level)
{
    switch (level) {
    case CompressionLevel::lossless:
        return QStringLiteral("lossless");
    case CompressionLevel::balanced:
        return QStringLiteral("balanced");
    case CompressionLevel::strong:
        return QStringLiteral("strong");
    }
    return {};
}

} // namespace ostrel::imagetools
