/*
 * Pairs each container identifier with an FFmpeg muxer name and an optional brand; equality
 * compares only identifiers, so the two types written by the "mp4" muxer stay distinct.
 */
#include "mediafiletype.h"

namespace ostrel::media {

MediaFileType MediaFileType::mpeg4()
{
    return { QStringLiteral("public.mpeg-4"), "mp4", nullptr };
}

MediaFileType MediaFileType::quickTimeMovie()
{
    return { QStringLiteral("com.apple.quicktime-movie"), "mov", nullptr };
}

MediaFileType MediaFileType::appleM4V()
{
    return { QStringLiteral("com.apple.m4v-video"), "mp4", "M4V " };
}

MediaFileType MediaFileType::appleM4A()
{
    return { QStringLiteral("com.apple.m4a-audio"), "ipod", nullptr };
}

} // namespace ostrel::media
