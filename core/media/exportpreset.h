#pragma once

#include "mediafiletype.h"

#include <QList>
#include <QSize>
#include <QString>

namespace ostrel::media {

// The export presets and what each one does. This table is the contract of
// the export engine (MediaExport::exportAsset):
//
// | preset             | video                                  | picture size          | audio              |
// |--------------------|----------------------------------------|-----------------------|--------------------|
// | Passthrough        | stream copy                            | as stored             | stream copy        |
// | HighestQuality     | H.264 (libx264, CRF 18); HEVC sources  | the source's          | AAC 256 kbit/s     |
// |                    | stay HEVC (libx265, CRF 20)            |                       |                    |
// | HEVCHighestQuality | HEVC (libx265, CRF 20)                 | the source's          | AAC 256 kbit/s     |
// | HEVC1920x1080      | HEVC (libx265, CRF 22)                 | fits 1920 × 1080      | AAC 192 kbit/s     |
// | 1280x720           | H.264 (libx264, CRF 20)                | fits 1280 × 720       | AAC 160 kbit/s     |
// | 640x480            | H.264 (libx264, CRF 22)                | fits 640 × 480        | AAC 128 kbit/s     |
// | AppleM4A           | none                                   | —                     | AAC 256 kbit/s     |
//
// Every encoder runs its "medium" speed preset on all cores. Re-encoded
// pictures are 8-bit 4:2:0, turned upright (a rotated recording is rotated
// in its pixels and written without a rotation), and have even sizes.
// "Fits W × H" scales down, keeping the shape, until the picture fits a box
// of that size turned the same way as the picture (a portrait clip fits
// H × W); a smaller picture is never enlarged. Re-encoded audio keeps 44.1
// or 48 kHz and other common AAC rates (anything else becomes 48 kHz) and at
// most two channels. HEVC streams are tagged 'hvc1' so other players accept
// them. Stream copy keeps the source's rotation. MPEG-4 family files get their
// index at the front ("fast start").
//
// Containers: Passthrough and the video presets write MP4, MOV and M4V;
// AppleM4A writes M4A only.
enum class ExportPreset {
    passthrough,
    highestQuality,
    hevcHighestQuality,
    hevc1920x1080,
    h264_1280x720,
    h264_640x480,
    appleM4A,
};

enum class VideoEncoding { none, copy, h264, hevc, sameFamily };

struct ExportPresetSettings {
    QString name; // the preset's name, as errors show it
    VideoEncoding video = VideoEncoding::none;
    bool copyAudio = false;
    int h264Quality = 0; // CRF
    int hevcQuality = 0; // CRF
    QSize box; // empty: the source's size
    int audioBitRate = 0;
    QList<MediaFileType> fileTypes;
};

// The row of the table above.
const ExportPresetSettings &presetSettings(ExportPreset preset);

} // namespace ostrel::media
