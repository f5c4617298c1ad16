/*
 * Holds the fixed settings of the export presets, built once at the first call of presetSettings
 * and handed out by reference from then on.
 */
#include "exportpreset.h"

namespace ostrel::media {
namespace {

QList<MediaFileType> movieTypes()
{
    return { MediaFileType::mpeg4(), MediaFileType::quickTimeMovie(), MediaFileType::appleM4V() };
}

ExportPresetSettings row(const char16_t *name,
                         VideoEncoding video,
                         bool copyAudio,
                         int h264Quality,
                         int hevcQuality,
                         QSize box,
                         int audioBitRate,
                         QList<MediaFileType> types)
{
    return {
        QString::fromUtf16(name), video, copyAudio, h264Quality, hevcQuality, box, audioBitRate, std::move(types)
    };
}

} // namespace

const ExportPresetSettings &presetSettings(ExportPreset preset)
{
    // The rows must stand in the order of the ExportPreset enumerators, since the enum value is
    // the index below: hevc1920x1080 is 3 and picks the fourth row. A zero quality marks a codec
    // the row does not use; the sameFamily row fills both because the source decides.
    static const ExportPresetSettings table[] = {
        row(u"Passthrough", VideoEncoding::copy, true, 0, 0, {}, 0, movieTypes()),
        row(u"HighestQuality", VideoEncoding::sameFamily, false, 18, 20, {}, 256000, movieTypes()),
        row(u"HEVCHighestQuality", VideoEncoding::hevc, false, 0, 20, {}, 256000, movieTypes()),
        row(u"HEVC1920x1080", VideoEncoding::hevc, false, 0, 22, QSize(1920, 1080), 192000, movieTypes()),
        row(u"1280x720", VideoEncoding::h264, false, 20, 0, QSize(1280, 720), 160000, movieTypes()),
        row(u"640x480", VideoEncoding::h264, false, 22, 0, QSize(640, 480), 128000, movieTypes()),
        row(u"AppleM4A", VideoEncoding::none, false, 0, 0, {}, 256000, { MediaFileType::appleM4A() }),
    };
    return table[static_cast<int>(preset)];
}

} // namespace ostrel::media
