#pragma once

#include <QByteArray>

namespace ostrel::image {

// Edits of a raw Exif block as libvips holds it ("Exif\0\0" and a TIFF
// structure, or the TIFF structure alone). A block that cannot be parsed is
// returned unchanged by every edit (no Exif reader finds anything in it
// either); the edits never move the values that stay.
class ExifBlock final {
public:
    ExifBlock() = delete;

    // The block with its second directory (IFD1, which describes the embedded
    // thumbnail) unlinked, so neither the directory nor the thumbnail it
    // points to is read, or written again when libvips re-serialises the
    // block on saving.
    static QByteArray withoutThumbnail(const QByteArray &block);

    // The bytes of the maker note (tag 0x927C of the Exif directory); empty
    // when there is none.
    static QByteArray makerNote(const QByteArray &block);
    // Whether a maker note is Apple's (it starts "Apple iOS"): the only one a
    // re-encoded picture keeps.
    static bool isAppleMakerNote(const QByteArray &note);

    // The block without its maker note: the entry goes and the bytes it
    // pointed to are zeroed (a camera's maker note may hold a preview of the
    // whole picture).
    static QByteArray withoutMakerNote(const QByteArray &block);
    // The block without the other metadata a main directory may carry: an XMP
    // packet (tag 700), IPTC records (33723) and Photoshop image resources
    // (34377, which may hold a thumbnail). Entries and bytes go as above.
    static QByteArray withoutEmbeddedMetadata(const QByteArray &block);

    // A TIFF structure (no "Exif" header) whose one entry is `orientation`.
    static QByteArray orientationOnly(quint32 orientation);
};

} // namespace ostrel::image
