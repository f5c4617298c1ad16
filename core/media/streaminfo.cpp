/*
 * Derives a codec code, a cover-picture flag and upright filters from a stream's codec id,
 * disposition and side data. displayMatrix copies the matrix out of the stream and uprightFor
 * turns it into filters, treating an absent matrix as no turn.
 */
#include "streaminfo.h"

#include "fourcc.h"

#include <cmath>
#include <cstring>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

namespace ostrel::media {

std::uint32_t codecCode(AVCodecID codec)
{
    switch (codec) {
    case AV_CODEC_ID_H264:
        return fourCC("avc1");
    case AV_CODEC_ID_HEVC:
        return fourCC("hvc1");
    case AV_CODEC_ID_MPEG4:
        return fourCC("mp4v");
    case AV_CODEC_ID_PRORES:
        return fourCC("apcn");
    case AV_CODEC_ID_MJPEG:
        return fourCC("jpeg");
    case AV_CODEC_ID_VP9:
        return fourCC("vp09");
    case AV_CODEC_ID_AV1:
        return fourCC("av01");
    case AV_CODEC_ID_AAC:
        return fourCC("aac ");
    case AV_CODEC_ID_MP3:
        return fourCC(".mp3");
    case AV_CODEC_ID_ALAC:
        return fourCC("alac");
    case AV_CODEC_ID_AC3:
        return fourCC("ac-3");
    case AV_CODEC_ID_EAC3:
        return fourCC("ec-3");
    case AV_CODEC_ID_FLAC:
        return fourCC("flac");
    case AV_CODEC_ID_OPUS:
        return fourCC("opus");
    default:
        break;
    }
    if (codec >= AV_CODEC_ID_FIRST_AUDIO && codec < AV_CODEC_ID_ADPCM_IMA_QT) {
        return fourCC("lpcm"); // the PCM family comes first among the audio codecs
    }
    return 0;
}

bool isAttachedPicture(const AVStream *stream)
{
    return (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
}

std::optional<std::array<std::int32_t, 9>> displayMatrix(const AVStream *stream)
{
    size_t size = 0;
    const uint8_t *data = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (!data || size < 9 * sizeof(std::int32_t)) {
        return std::nullopt;
    }
    std::array<std::int32_t, 9> matrix {};
    std::memcpy(matrix.data(), data, sizeof matrix);
    return matrix;
}

Upright uprightFor(const std::optional<std::array<std::int32_t, 9>> &matrix)
{
    if (!matrix) {
        return {};
    }
    const std::int32_t *m = matrix->data();
    // av_display_rotation_get answers counter-clockwise degrees.
    double theta = -std::round(av_display_rotation_get(m));
    // A matrix with a zero scale has no angle and yields NaN.
    if (std::isnan(theta)) {
        return {};
    }
    // Brings the angle into the range from 0 up to 360: for -90, floor(-0.25 + 0.0025) is -1, so
    // 360 is added and 270 results.
    theta -= 360 * std::floor(theta / 360 + 0.9 / 360);
    // The sign of m[3] tells a plain turn from a mirrored one. With m[0] = 0, m[1] = 65536 and
    // m[3] = -65536 the angle is 90 and "transpose=clock" results; a positive m[3] adds a flip.
    if (std::fabs(theta - 90) < 1.0) {
        return { 1, m[3] > 0 ? "transpose=cclock_flip" : "transpose=clock" };
    }
    if (std::fabs(theta - 180) < 1.0) {
        std::string filters;
        // A half turn has both m[0] and m[4] negative and gives "hflip,vflip"; a sideways mirror
        // also measures 180 but has only m[0] negative, so it gets "hflip" alone.
        if (m[0] < 0) {
            filters = "hflip";
        }
        if (m[4] < 0) {
            filters += filters.empty() ? "vflip" : ",vflip";
        }
        return { 2, filters };
    }
    if (std::fabs(theta - 270) < 1.0) {
        return { 3, m[3] < 0 ? "transpose=clock_flip" : "transpose=cclock" };
    }
    return {};
}

} // namespace ostrel::media
