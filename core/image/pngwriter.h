#pragma once

#include <QString>

namespace vips {
class VImage;
}

namespace ostrel::image {

// Writes PNG files. libvips' saver lays out the file (header, colour
// profile, Exif, XMP, resolution, rows, in its own order) and writes the rows
// uncompressed; on their way to the disk they are deflated here, in the one
// zlib stream the format holds, by the faster of two compressors: ISA-L,
// several times faster than zlib on photographs and no larger there, or zlib
// at libvips' default level, which packs flat colours and repeats (a
// screenshot, a drawing) tighter. A sample of the first rows decides. Memory
// stays about a megabyte of rows whatever the picture's size.
//
// Synchronous; call from any thread. Throws vips::VError when libvips fails
// (a damaged source, a full disk, the picture's kill flag); what was written
// is left for the caller to remove.
class PngWriter final {
public:
    PngWriter() = delete;

    // Writes `image` (pixels the format holds, metadata as it should be
    // written) to `path`.
    static void save(const vips::VImage &image, const QString &path);
};

} // namespace ostrel::image
