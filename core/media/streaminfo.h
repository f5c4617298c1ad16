#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

extern "C" {
#include <libavcodec/codec_id.h>
}

struct AVStream;

namespace ostrel::media {

// Facts about a demuxed stream that both the loaders and the export engine
// read, so they always agree.

// The codec's four-character code as the pass-through lists name it ('avc1',
// 'hvc1', 'mp4v', 'aac ', '.mp3', 'alac', 'ac-3', 'lpcm' for any PCM, ...);
// 0 for codecs not named here.
std::uint32_t codecCode(AVCodecID codec);

// True for a cover picture stored as a one-frame video stream.
bool isAttachedPicture(const AVStream *stream);

// The stream's display matrix (nine 16.16 and 2.30 fixed-point numbers), if
// the file has one.
std::optional<std::array<std::int32_t, 9>> displayMatrix(const AVStream *stream);

// How a picture with this display matrix is turned upright: quarter turns
// clockwise (0 to 3), and the filters that do it ("transpose=clock",
// "hflip,vflip", ...; empty for none). Matrices that are not a multiple of a
// quarter turn are treated as upright.
struct Upright {
    int quarterTurns = 0;
    std::string filters;
};
Upright uprightFor(const std::optional<std::array<std::int32_t, 9>> &matrix);

} // namespace ostrel::media
