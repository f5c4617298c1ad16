#pragma once

#include <QByteArray>

#include <optional>

namespace ostrel::image {

// Rewrites the metadata of a JPEG file around its compressed picture, which
// is copied byte for byte. What a decoder needs stays: the JFIF header
// (without its thumbnail), the colour profile, Adobe's colour transform
// segment, the tables, the frame and the scans up to the end-of-image
// marker. Everything else goes: XMP (extended XMP too), comments,
// multi-picture and FlashPix segments, other programs' segments, and what
// follows the end of the picture (the further pictures of a multi-picture
// file, a phone's video clip). Pure functions of the bytes; any thread.
class JpegMetadata final {
public:
    JpegMetadata() = delete;

    struct Kept {
        // The Exif segment's payload to write in place of the file's own
        // ("Exif\0\0" and a TIFF structure); empty writes none. Absent keeps
        // the file's own first Exif segment.
        std::optional<QByteArray> exif;
        // Whether the IPTC records of the Photoshop segment stay (its other
        // image resources never do).
        bool iptc = false;
    };

    // None when the file is not a JPEG whose segments can be walked to its
    // end-of-image marker (JpegSegments).
    static std::optional<QByteArray> withOnly(const QByteArray &file, const Kept &kept);
};

} // namespace ostrel::image
