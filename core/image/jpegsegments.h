#pragma once

#include <QByteArrayView>

#include <optional>
#include <vector>

namespace ostrel::image {

// The layout of a JPEG file, from its start-of-image marker to its
// end-of-image marker, walked the way libjpeg reads it: marker segments by
// their lengths (so a picture inside one, such as the Exif thumbnail, is never
// taken for the end), and each scan's entropy-coded data up to the first
// marker that is not a restart marker. Bytes before a marker that belong to
// nothing (stray bytes some writers leave between segments, fill bytes) are
// passed over, as a decoder passes over them. Whatever follows the end marker
// (a phone's motion-photo video, the further pictures of a multi-picture
// file) is not the picture's.
//
// The one walker of JPEG files: the metadata rewrite and the pass-through of
// JPEG data into PDF pages take the pieces it finds. Pure functions of the
// bytes; any thread.
class JpegSegments final {
public:
    JpegSegments() = delete;

    struct Piece {
        // The marker code (after its 0xFF); 0 for a scan's entropy-coded data.
        unsigned char marker = 0;
        // Where the piece starts in the file: its 0xFF byte, or its first
        // byte of data.
        qsizetype at = 0;
        // The whole piece: marker, length field and payload of a segment, two
        // bytes of a marker that stands alone, or the data.
        qsizetype length = 0;

        qsizetype end() const { return at + length; }
        // A segment's payload, after its length field; empty for the others.
        QByteArrayView payload(QByteArrayView file) const;
    };

    // Every piece in file order, the first the start-of-image marker and the
    // last the end-of-image marker. None when the bytes are not a JPEG, a
    // segment runs past the end of the bytes or says a length below 2, a
    // second start-of-image marker comes first, or the bytes end before the
    // end-of-image marker (a file cut short).
    static std::optional<std::vector<Piece>> of(QByteArrayView file);
};

} // namespace ostrel::image
