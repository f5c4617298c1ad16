/*
 * Holds the container table in a function-local static, built on first use, so references into it
 * stay valid while the program runs.
 */
#include "videoformat.h"

namespace ostrel::media {

const QList<VideoFormat> &VideoFormat::all()
{
    static const QList<VideoFormat> table {
        { QStringLiteral("mp4"), QStringLiteral("MP4"), QStringLiteral("mp4"), MediaFileType::mpeg4() },
        { QStringLiteral("mov"), QStringLiteral("MOV"), QStringLiteral("mov"), MediaFileType::quickTimeMovie() },
        { QStringLiteral("m4v"), QStringLiteral("M4V"), QStringLiteral("m4v"), MediaFileType::appleM4V() },
    };
    return table;
}

// The three accessors index by position, so reordering the table in `all` means changing them too.
const VideoFormat &VideoFormat::mp4()
{
    return all()[0];
}

const VideoFormat &VideoFormat::mov()
{
    return all()[1];
}

const VideoFormat &VideoFormat::m4v()
{
    return all()[2];
}

} // namespace ostrel::media
