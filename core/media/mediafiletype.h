#pragma once

#include <QString>

namespace ostrel::media {

// A container the export engine writes, named by its type identifier (the
// identifier is the type's string value, shown in "cannot save as" errors).
// FFmpeg writes each through a muxer chosen by name; the M4V file is the MP4
// muxer with the "M4V " brand, since FFmpeg's "m4v" muxer writes a raw MPEG-4
// video stream, not a movie file.
class MediaFileType final {
public:
    static MediaFileType mpeg4(); // "public.mpeg-4": muxer "mp4"
    static MediaFileType quickTimeMovie(); // "com.apple.quicktime-movie": muxer "mov"
    static MediaFileType appleM4V(); // "com.apple.m4v-video": muxer "mp4", brand "M4V "
    static MediaFileType appleM4A(); // "com.apple.m4a-audio": muxer "ipod"

    const QString &identifier() const { return m_identifier; }
    // FFmpeg's muxer name.
    const char *muxer() const { return m_muxer; }
    // The major brand written into the file, or null for the muxer's own.
    const char *brand() const { return m_brand; }

    bool operator==(const MediaFileType &other) const { return m_identifier == other.m_identifier; }

private:
    MediaFileType(QString identifier, const char *muxer, const char *brand)
        : m_identifier(std::move(identifier))
        , m_muxer(muxer)
        , m_brand(brand)
    {
    }

    QString m_identifier;
    const char *m_muxer;
    const char *m_brand;
};

} // namespace ostrel::media
