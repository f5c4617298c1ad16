#pragma once

#include <QList>
#include <QSizeF>
#include <QString>

#include <array>
#include <cstdint>

namespace ostrel::media {

enum class MediaType { video, audio, subtitle, data };

// One track (stream) of a movie or sound, as the loader found it.
struct MediaTrack {
    int streamIndex = -1;
    MediaType type = MediaType::data;
    // The codec as a four-character code ('avc1', 'hvc1', 'mp4v', 'aac ',
    // '.mp3', 'alac', 'ac-3', 'lpcm', ...); 0 for a codec without one here.
    std::uint32_t codec = 0;
    // Video: the stored picture size in pixels, with the sample aspect ratio
    // applied to the width; (0, 0) for other tracks.
    QSizeF naturalSize;
    // Video: the display matrix a, b, c, d (x' = a·x + c·y, y' = b·x + d·y);
    // identity when the file has none.
    std::array<double, 4> transform { 1, 0, 0, 1 };
};

// A dropped file that opened as media: what the loaders and the export need
// to know about it. A plain value: no file stays open, so it may be kept and
// passed between threads freely.
struct MediaAsset {
    QString path;
    QString fileName;
    // Seconds; negative when the file does not say.
    double duration = -1;
    QList<MediaTrack> tracks;
};

} // namespace ostrel::media
