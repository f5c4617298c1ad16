#pragma once

#include <QString>

#include <vips/vips8>

namespace ostrel::image {

// Writes Windows bitmaps: 24 bits per pixel, uncompressed, rows bottom-up as
// the format stores them. The pixels are streamed from libvips (rows are
// placed at their offsets as they arrive), so a large picture costs no more
// memory than a strip of it.
class BmpWriter final {
public:
    BmpWriter() = delete;

    // `rgb` must be 8-bit with three bands (sRGB). Returns false when the
    // picture is too big for the format; throws std::system_error when the
    // file cannot be written; the caller removes what was written. A libvips
    // failure (the kill flag) throws vips::VError.
    static bool write(const vips::VImage &rgb, const QString &path);
};

} // namespace ostrel::image
