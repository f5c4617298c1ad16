#pragma once

#include "exportpreset.h"
#include "fourcc.h"
#include "mediaasset.h"
#include "mediafiletype.h"

#include "foundation/cancellation.h"

#include <QSize>
#include <QSizeF>
#include <QUrl>

#include <array>
#include <functional>
#include <optional>

namespace ostrel::media {

// A span of a movie's timeline, in seconds from its start.
struct TimeRange {
    double start = 0;
    double duration = 0;
};

// How re-encoded pictures are laid out, in place of the preset's own size:
// the upright picture is scaled to exactly `renderSize` (even numbers of
// pixels). Stream copy ignores it.
struct VideoComposition {
    QSize renderSize;

    bool operator==(const VideoComposition &) const = default;
};

// Where an export writes: a new file created exclusively at `path` (the
// caller's write-or-remove step hands a fresh scratch path and removes a
// failed one), the name errors show, and the container.
struct ExportDestination {
    QString path;
    QString displayName;
    MediaFileType fileType;
};

// The one way video actions read and write movies: the asset loaders and
// the export. Everything here is synchronous and runs on the calling job
// thread; cancellation is polled through FFmpeg's interrupt callback and
// between packets.
class MediaExport final {
public:
    MediaExport() = delete;

    using Progress = std::function<void(double)>;

    // Codecs an MPEG-4 family file carries unchanged, as four-character codes.
    static constexpr std::array<std::uint32_t, 3> passThroughVideoCodecs { fourCC("avc1"),
                                                                           fourCC("hvc1"),
                                                                           fourCC("mp4v") };
    static constexpr std::array<std::uint32_t, 4> passThroughAudioCodecs {
        fourCC("aac "), fourCC(".mp3"), fourCC("alac"), fourCC("ac-3")
    };

    // Opens a dropped file and lists its tracks (video, audio, subtitles,
    // data; cover pictures are not tracks). Throws ActionError::cannotRead
    // naming the file when it cannot be read as media or has no track;
    // CancelledError when cancelled.
    static MediaAsset loadAsset(const QUrl &url, const foundation::CancellationToken &cancellation = {});
    // The duration in seconds; 0 when the file does not say.
    static double durationSeconds(const MediaAsset &asset);
    static std::optional<MediaTrack> firstVideoTrack(const MediaAsset &asset);
    // The first video track's size as shown: its natural size through its
    // display matrix (a quarter turn exchanges width and height); (0, 0)
    // without a video track.
    static QSizeF displaySize(const MediaAsset &asset);
    // True unless a video track's codec is not in passThroughVideoCodecs or
    // an audio track's codec is not in passThroughAudioCodecs; other tracks
    // are not looked at.
    static bool canPassThrough(const MediaAsset &asset);
    // True when `preset` can export `asset` into `fileType` in this build
    // (its encoders exist, the asset has a track it writes, and the preset
    // writes that container).
    static bool isCompatible(const MediaAsset &asset, ExportPreset preset, const MediaFileType &fileType);
    // The asset with only `tracks` of it: an export of the result writes those
    // tracks and no others (a composition of some of the source's tracks).
    static MediaAsset withTracks(const MediaAsset &asset, const QList<MediaTrack> &tracks);

    // Exports `asset` with `preset` (the table in exportpreset.h) into
    // `destination`, optionally only `timeRange`. Progress comes from the
    // time stamps written, only ever grows, and ends with exactly one 1.0 on
    // success (none after a failure).
    // Throws ActionError: encoderUnavailable with the preset's name when the
    // preset cannot export this asset here, or with the container's
    // identifier when the preset cannot write that container (nothing is
    // created then); cancelled when `cancellation` fires; cannotRead naming
    // the source when it cannot be read or decoded; cannotWrite naming the
    // destination when writing fails; failed("export") for any other failure
    // of the engine. The destination is left for the caller to remove.
    // Only the asset's listed tracks are written (see withTracks).
    static void exportAsset(const MediaAsset &asset,
                            ExportPreset preset,
                            const ExportDestination &destination,
                            const std::optional<TimeRange> &timeRange,
                            const Progress &progress,
                            const foundation::CancellationToken &cancellation);
    // The same with a composition that sets the re-encoded picture's size.
    static void exportAsset(const MediaAsset &asset,
                            ExportPreset preset,
                            const ExportDestination &destination,
                            const std::optional<TimeRange> &timeRange,
                            const std::optional<VideoComposition> &composition,
                            const Progress &progress,
                            const foundation::CancellationToken &cancellation);
};

} // namespace ostrel::media
