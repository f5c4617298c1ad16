#pragma once

#include <QString>

#include <array>
#include <optional>

namespace ostrel::imagetools {

// How hard compression may work on a file.
enum class CompressionLevel {
    lossless, // pixels unchanged, less metadata
    balanced, // smaller, looks the same
    strong,   // smallest file
};

inline constexpr std::array<CompressionLevel, 3> allCompressionLevels {
    CompressionLevel::lossless, CompressionLevel::balanced, CompressionLevel::strong
};

// "lossless", "balanced", "strong"; any other text makes no level.
std::optional<CompressionLevel> compressionLevelFromRawValue(const QString &text);
QString rawValue(CompressionLevel level);

} // namespace ostrel::imagetools
