#pragma once

#include "mediaexport.h"
#include "videorowaction.h"

#include <functional>

namespace ostrel::media {

// The "Compress" tool for movies: re-encodes each dropped movie into
// "<name>-compressed.mp4" with the chosen quality ("preset" option), and
// keeps an unchanged copy of the source under that name when re-encoding
// does not make it smaller. The export writes a hidden scratch file beside
// the output, which replaces the reserved output only when it is complete.
class CompressVideoAction final : public VideoRowAction {
public:
    // The engine's two steps; tests replace them.
    struct Engine {
        std::function<bool(const MediaAsset &, ExportPreset, const MediaFileType &)> isCompatible;
        std::function<void(const MediaAsset &,
                           ExportPreset,
                           const ExportDestination &,
                           const std::optional<VideoComposition> &,
                           const MediaExport::Progress &,
                           const foundation::CancellationToken &)>
            exportAsset;
    };

    explicit CompressVideoAction(const VideoActionRow &row, Engine engine = {});

    // The preset an option value asks for first: "hevc1080" (and any unknown
    // value) HEVC1920x1080, "hevc720" HEVCHighestQuality, "h264_720"
    // 1280x720, "h264_480" 640x480.
    static ExportPreset presetName(const QString &value);
    // For "hevc720": the picture scaled to `height` pixels high (its width
    // even, rounded half away from zero), or none when the shown picture is
    // not taller than that.
    static std::optional<VideoComposition> downscaleComposition(const MediaAsset &asset, int height);
    // The size of a file in bytes; the largest number when it cannot be read.
    static qint64 fileSize(const QString &path);

    actions::ActionResult run(const actions::ActionInput &input,
                              const actions::ActionOptions &options,
                              const actions::ActionContext &context) const override;

private:
    Engine m_engine;
};

} // namespace ostrel::media
