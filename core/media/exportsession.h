#pragma once

#include "exportpreset.h"
#include "mediaasset.h"
#include "mediaexport.h"

#include "foundation/cancellation.h"

#include <functional>
#include <optional>

namespace ostrel::media {

// One export of one asset with one preset: our counterpart of a media
// framework's export session. Demuxes the source, copies or re-encodes its
// streams as the preset says (exportpreset.h) and muxes the container.
// Single use, one thread.
class ExportSession final {
public:
    // Throws ActionError::encoderUnavailable with the preset's name when this
    // build lacks an encoder the preset needs for the asset, or the asset has
    // no track the preset writes.
    ExportSession(MediaAsset asset, ExportPreset preset);

    const QList<MediaFileType> &supportedFileTypes() const { return presetSettings(m_preset).fileTypes; }

    // Writes the export. Reports raw progress (it may repeat or stand still;
    // the caller smooths it). Throws ActionError, CancelledError and
    // AVFailure; MediaExport::exportAsset translates them.
    // Writes only the streams the asset lists as tracks; a composition sets
    // the size of re-encoded pictures.
    void run(const ExportDestination &destination,
             const std::optional<TimeRange> &timeRange,
             const std::optional<VideoComposition> &composition,
             const std::function<void(double)> &progress,
             const foundation::CancellationToken &cancellation);

private:
    MediaAsset m_asset;
    ExportPreset m_preset;
};

} // namespace ostrel::media
