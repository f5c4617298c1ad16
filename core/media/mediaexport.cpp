/*
 * Reads media files into plain MediaAsset values, answers questions about them and runs exports.
 * An asset from loadAsset can be narrowed with withTracks and then handed to exportAsset, which
 * checks the preset and container, runs an ExportSession and turns its exceptions into
 * ActionError. The helpers in between work on the value alone, except isCompatible, which builds a
 * session without running it. No state is kept between calls.
 */
#include "mediaexport.h"

#include "avhandles.h"
#include "exportsession.h"
#include "mediainput.h"
#include "monotoneprogress.h"
#include "streaminfo.h"

#include "actions/actionerror.h"
#include "foundation/localpath.h"

#include <algorithm>
#include <cerrno>
#include <cmath>

namespace ostrel::media {

using actions::ActionError;

MediaAsset MediaExport::loadAsset(const QUrl &url, const foundation::CancellationToken &cancellation)
{
    if (!url.isLocalFile()) {
        throw ActionError::cannotRead(url.fileName());
    }
    const MediaInput input(foundation::LocalPath::ofUrl(url), cancellation);
    const AVFormatContext *context = input.context();

    MediaAsset asset;
    asset.path = input.path();
    asset.fileName = input.fileName();
    // FFmpeg counts this in microseconds: 12500000 becomes 12.5 seconds. Otherwise the duration
    // stays at -1, meaning unknown.
    if (context->duration != AV_NOPTS_VALUE && context->duration > 0) {
        asset.duration = context->duration / double(AV_TIME_BASE);
    }
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream *stream = context->streams[i];
        const AVCodecParameters *parameters = stream->codecpar;
        MediaTrack track;
        // Keeps the container's own index, not the position in the list. If stream 1 is a cover
        // picture, the tracks carry 0 and 2, and withTracks matches on these numbers.
        track.streamIndex = static_cast<int>(i);
        track.codec = codecCode(parameters->codec_id);
        switch (parameters->codec_type) {
        case AVMEDIA_TYPE_VIDEO: {
            if (isAttachedPicture(stream)) {
                continue; // a cover picture is metadata, not a track
            }
            track.type = MediaType::video;
            AVRational aspect = parameters->sample_aspect_ratio;
            // An unknown aspect ratio (0 in either part) counts as square pixels. A 720×576
            // picture with 16:15 pixels gets a natural width of 768.
            const double stretch = aspect.num > 0 && aspect.den > 0 ? av_q2d(aspect) : 1.0;
            track.naturalSize = QSizeF(parameters->width * stretch, parameters->height);
            if (const auto matrix = displayMatrix(stream)) {
                const auto &m = *matrix;
                // The entries are 16.16 fixed point, so 65536 means 1.0. Indices 2 and 5 are
                // skipped because each row of the 3×3 matrix ends in a perspective term; the
                // translation row is left out as well.
                track.transform = { m[0] / 65536.0, m[1] / 65536.0, m[3] / 65536.0, m[4] / 65536.0 };
            }
            break;
        }
        case AVMEDIA_TYPE_AUDIO:
            track.type = MediaType::audio;
            break;
        case AVMEDIA_TYPE_SUBTITLE:
            track.type = MediaType::subtitle;
            break;
        case AVMEDIA_TYPE_DATA:
            track.type = MediaType::data;
            break;
        default:
            continue; // attachments (fonts) and unknown streams are no tracks
        }
        if (asset.duration < 0 && stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
            asset.duration = std::max(asset.duration, stream->duration * av_q2d(stream->time_base));
        }
        asset.tracks.append(track);
    }
    if (asset.tracks.isEmpty()) {
        throw ActionError::cannotRead(asset.fileName);
    }
    return asset;
}

// Besides the negative "unknown" value, NaN and infinity also become 0, so callers can calculate
// with the result.
double MediaExport::durationSeconds(const MediaAsset &asset)
{
    return asset.duration > 0 && std::isfinite(asset.duration) ? asset.duration : 0.0;
}

std::optional<MediaTrack> MediaExport::firstVideoTrack(const MediaAsset &asset)
{
    for (const MediaTrack &track : asset.tracks) {
        if (track.type == MediaType::video) {
            return track;
        }
    }
    return std::nullopt;
}

QSizeF MediaExport::displaySize(const MediaAsset &asset)
{
    const auto track = firstVideoTrack(asset);
    if (!track) {
        return QSizeF(0, 0);
    }
    const double w = track->naturalSize.width();
    const double h = track->naturalSize.height();
    // For a quarter turn (0, 1, -1, 0), 1920×1080 gives 1 · 1080 by 1 · 1920, that is 1080×1920.
    // The absolute values keep mirrored or turned pictures from getting a negative size.
    const auto &t = track->transform; // a, b, c, d
    // The bounding box of the rectangle (0, 0, w, h) through the transform.
    return QSizeF(std::fabs(t[0]) * w + std::fabs(t[2]) * h, std::fabs(t[1]) * w + std::fabs(t[3]) * h);
}

bool MediaExport::canPassThrough(const MediaAsset &asset)
{
    // Generic because the two codec arrays differ in length and so in type. A track with codec 0
    // is in neither list and therefore rules out stream copy.
    const auto listed = [](const auto &codecs, std::uint32_t codec) {
        return std::find(codecs.begin(), codecs.end(), codec) != codecs.end();
    };
    for (const MediaTrack &track : asset.tracks) {
        if (track.type == MediaType::video && !listed(passThroughVideoCodecs, track.codec)) {
            return false;
        }
        if (track.type == MediaType::audio && !listed(passThroughAudioCodecs, track.codec)) {
            return false;
        }
    }
    return true;
}

bool MediaExport::isCompatible(const MediaAsset &asset, ExportPreset preset, const MediaFileType &fileType)
{
    // The constructor is the test: it throws when an encoder or a fitting track is lacking.
    // Nothing is written, as run is not called.
    try {
        const ExportSession session(asset, preset);
        return session.supportedFileTypes().contains(fileType);
    } catch (const ActionError &) {
        return false;
    }
}

// Tracks are matched by stream index and copied from `asset` in its order. Duplicates, unknown
// indices and changed fields in `tracks` therefore have no effect. The duration stays that of the
// whole asset, and an empty list gives an asset without tracks.
MediaAsset MediaExport::withTracks(const MediaAsset &asset, const QList<MediaTrack> &tracks)
{
    MediaAsset composition = asset;
    composition.tracks.clear();
    for (const MediaTrack &track : asset.tracks) {
        const bool kept = std::any_of(
            tracks.cbegin(), tracks.cend(), [&](const MediaTrack &t) { return t.streamIndex == track.streamIndex; });
        if (kept) {
            composition.tracks.append(track);
        }
    }
    return composition;
}

void MediaExport::exportAsset(const MediaAsset &asset,
                              ExportPreset preset,
                              const ExportDestination &destination,
                              const std::optional<TimeRange> &timeRange,
                              const Progress &progress,
                              const foundation::CancellationToken &cancellation)
{
    exportAsset(asset, preset, destination, timeRange, std::nullopt, progress, cancellation);
}

void MediaExport::exportAsset(const MediaAsset &asset,
                              ExportPreset preset,
                              const ExportDestination &destination,
                              const std::optional<TimeRange> &timeRange,
                              const std::optional<VideoComposition> &composition,
                              const Progress &progress,
                              const foundation::CancellationToken &cancellation)
{
    // This and the container check come before run, and outside the try block, so their errors
    // reach the caller as thrown.
    ExportSession session(asset, preset);
    if (!session.supportedFileTypes().contains(destination.fileType)) {
        throw ActionError::encoderUnavailable(destination.fileType.identifier());
    }
    MonotoneProgress monotone(progress);
    monotone.report(0);
    try {
        session.run(
            destination,
            timeRange,
            composition,
            [&monotone](double fraction) { monotone.report(fraction); },
            cancellation);
    } catch (const foundation::CancelledError &) {
        throw ActionError::cancelled();
    } catch (const ActionError &) {
        // A cancellation can surface as an ordinary error from an interrupted step, so the token
        // is asked before the error is believed.
        if (cancellation.isCancelled()) {
            throw ActionError::cancelled();
        }
        throw;
    } catch (const AVFailure &failure) {
        // AVERROR_EXIT is what FFmpeg returns when its interrupt callback stops an operation.
        if (cancellation.isCancelled() || failure.code() == AVERROR_EXIT) {
            throw ActionError::cancelled();
        }
        switch (failure.step()) {
        case AVFailure::Step::read:
        case AVFailure::Step::decode:
            throw ActionError::cannotRead(asset.fileName);
        case AVFailure::Step::write: {
            // Only errors of the disk or file system (full, quota, size limit, read-only, I/O)
            // blame the destination. Another code in the write step, such as a muxer refusing a
            // stream, counts as a failed export.
            const int code = failure.code();
            if (code == AVERROR(ENOSPC) || code == AVERROR(EIO) || code == AVERROR(EDQUOT) || code == AVERROR(EFBIG)
                || code == AVERROR(EROFS)) {
                throw ActionError::cannotWrite(destination.displayName);
            }
            throw ActionError::failed(QStringLiteral("export"));
        }
        case AVFailure::Step::filter:
        case AVFailure::Step::encode:
            throw ActionError::failed(QStringLiteral("export"));
        }
        throw ActionError::failed(QStringLiteral("export"));
    } catch (const std::bad_alloc &) {
        throw ActionError::failed(QStringLiteral("export"));
    }
    // Reached only when run returned normally, so a failed or cancelled export does not report
    // completion.
    monotone.complete();
}

} // namespace ostrel::media
