#pragma once

#include <QByteArray>

#include <optional>

namespace ostrel::image {

// Rewrites the metadata of a PNG file around its pixels, which are copied
// byte for byte. The chunks a decoder needs stay: header, palette,
// transparency, colour and gamma information, the colour profile, the
// resolution, animation control and the image data. Everything else goes:
// text chunks (tEXt, zTXt, iTXt, XMP and "Raw profile" blocks among them),
// Exif, the time of the last change, other programs' chunks, and anything
// after the end chunk. Pure functions of the bytes; any thread.
class PngMetadata final {
public:
    PngMetadata() = delete;

    // The file with `exif` (a TIFF structure), when it is not empty, as its
    // only metadata, in an Exif chunk after the header. None when the file is
    // not a PNG whose chunks can be walked, whole, to its end chunk
    // (PngChunks).
    static std::optional<QByteArray> withOnly(const QByteArray &file, const QByteArray &exif);
};

} // namespace ostrel::image
