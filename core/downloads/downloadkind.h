#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>

#include <optional>

namespace ostrel::downloads {

// What a link download asks the media-link service for. Stored by raw value
// (download sources keep it as text, so an unknown kind survives a round trip).
class DownloadKind final {
public:
    enum Value : quint8 { video, videoMax, audioMP3, audioOriginal, subtitles, transcript, thumbnail };

    constexpr DownloadKind(Value value)
        : m_value(value)
    {
    }
    constexpr operator Value() const { return m_value; }

    QString rawValue() const;
    // Exact, case-sensitive match of the raw value.
    static std::optional<DownloadKind> fromRaw(QStringView raw);
    // In the order of the download petals.
    static QList<DownloadKind> allCases();

private:
    Value m_value;
};

inline size_t qHash(DownloadKind kind, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(static_cast<DownloadKind::Value>(kind)), seed);
}

} // namespace ostrel::downloads
