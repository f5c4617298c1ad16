#pragma once

#include <QByteArray>

#include <optional>

namespace ostrel::image {

// The compressed picture of a JPEG file, fit to be embedded in a PDF as is
// (DCTDecode): the markers a decoder needs, without the metadata segments
// (Exif and its thumbnail, XMP, IPTC, the colour profile, comments).
class JpegPassthrough final {
public:
    JpegPassthrough() = delete;

    struct Stream {
        QByteArray data;
        int width = 0;
        int height = 0;
        int components = 0; // 1 (grey) or 3 (colour)
    };

    // None unless the file is a well-formed JPEG (JpegSegments walks it to
    // its end-of-image marker) that every PDF reader decodes: 8-bit baseline
    // or progressive Huffman coding with one or three components. What
    // follows the end of the picture stays out.
    static std::optional<Stream> extract(const QByteArray &file);
};

} // namespace ostrel::image
