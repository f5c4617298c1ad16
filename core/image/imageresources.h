#pragma once

#include <QByteArray>

namespace ostrel::image {

// Photoshop's image resources ("8BIM" blocks), as JPEG files hold them in
// their Photoshop segment (after "Photoshop 3.0\0") and TIFF files in tag
// 34377. Besides the IPTC records (resource 1028) they may hold a thumbnail
// of the picture (1033, 1036), an XMP packet (1060), Exif data (1058) and
// much else that re-encoded pictures do not keep.
class ImageResources final {
public:
    ImageResources() = delete;

    // "Photoshop 3.0\0": what opens a JPEG's Photoshop segment before its
    // resources.
    static const QByteArray &photoshopHeader();

    // The block with its IPTC records alone, in the form it came in (with or
    // without the "Photoshop 3.0" header); empty when it holds none. Bare
    // IPTC records (TIFF's IPTC tag holds them so) are returned as they
    // are. Reading stops at the first resource that does not parse.
    static QByteArray iptcOnly(const QByteArray &block);
};

} // namespace ostrel::image
