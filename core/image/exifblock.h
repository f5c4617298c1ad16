#pragma once

#include <QByteArray>

namespace ostrel::image {

// Edits of a raw Exif block as libvips holds it ("Exif\0\0" and a TIFF
// structure, or the TIFF structure alone).
class ExifBlock final {
public:
    ExifBlock() = delete;

    // The block with its second directory (IFD1, which describes the embedded
    // thumbnail) unlinked, so neither the directory nor the thumbnail it
    // points to is read, or written again when libvips re-serialises the
    // block on saving. A block that cannot be parsed is returned unchanged
    // (no Exif reader can find a thumbnail in it either).
    static QByteArray withoutThumbnail(const QByteArray &block);
};

} // namespace ostrel::image
