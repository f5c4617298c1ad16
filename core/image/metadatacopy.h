#pragma once

#include "actions/contenttype.h"

#include <QString>
#include <QStringList>

namespace ostrel::image {

// Copies a picture file without decoding it and rewrites only its metadata:
// the compressed picture data stays bit for bit. JPEG and PNG containers are
// rewritten by our own code (JpegMetadata, PngMetadata) where metadata goes
// that Exiv2 would leave (Photoshop resources besides IPTC, PNG text chunks,
// segments of other programs); Exiv2 edits the Exif, IPTC and XMP data of
// JPEG, PNG, TIFF, WebP and JPEG 2000 files. Other formats (HEIC, GIF, BMP,
// icons) are refused, and each caller decides what then happens.
//
// Each operation copies `source` to `target` (replacing it) and edits the
// copy; it returns false when the format cannot be rewritten or Exiv2 fails,
// leaving `target` in an unknown state for the caller to remove or replace.
// The picture data of a JPEG or PNG is checked as it is read, as a decoder
// would read it (JpegDecoder, PngChunks): a damaged one (a cut JPEG with its
// end marker put back, a PNG failing its checksums) throws
// ActionError::cannotRead naming `source`, and nothing as damaged as the
// source is written. Synchronous; safe from any thread (each call uses its
// own Exiv2 objects).
class MetadataCopy final {
public:
    MetadataCopy() = delete;

    // The values a tag edit adds or replaces; empty ones are left alone.
    struct Tags {
        QString title;
        QString author;
        QString copyright;
        QStringList keywords;
    };

    // Every piece of metadata removed (Exif, IPTC and every other Photoshop
    // resource, XMP, comments, PNG text chunks); the colour profile stays (it
    // belongs to the pixels). An orientation other than 1 is written back as
    // the only Exif tag.
    static bool copyKeepingOnlyOrientation(const QString &source, const QString &target, quint32 orientation);

    // Exif (GPS included) and IPTC records stay; makers' notes, the embedded
    // thumbnail, XMP, comments, the other Photoshop resources and, in JPEG
    // files, other programs' segments and what follows the picture go.
    static bool copyKeepingExifAndIptc(const QString &source, const QString &target);

    // Everything the file holds stays; the non-empty tags are set as IPTC
    // object name, by-line, copyright notice and keywords, and as the Exif
    // image description, artist and copyright.
    static bool copyWithTags(const QString &source, const QString &target, const Tags &tags);

    // Whether pictures of this content type can be tagged: JPEG, PNG, TIFF,
    // WebP and JPEG 2000, whose metadata is rewritten without touching the
    // picture data. HEIC, AVIF, GIF, BMP and the icon formats cannot.
    static bool canTag(const actions::ContentType &type);
};

} // namespace ostrel::image
