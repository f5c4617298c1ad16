#pragma once

#include "imageformat.h"

#include "foundation/cancellation.h"

#include <QUrl>

namespace ostrel::image {

// Writes a picture file in another format of the table.
class ImageConverter final {
public:
    ImageConverter() = delete;

    struct Settings {
        // Compression quality of JPEG, HEIC, AVIF and JPEG 2000, 0 to 1.
        double lossyQuality = 0.9;
        // libwebp's quality, 0 to 100.
        float webpQuality = 85.0f;
    };

    // Writes `source` in `format` at `output`, replacing what is there.
    // Formats holding several pictures (TIFF, GIF) get every frame of the
    // source, GIF its frame delays and loop count too; the others its first
    // picture. Pictures are turned upright; Exif (no thumbnail), GPS, IPTC
    // and the resolution are kept with orientation 1 where the format holds
    // them. JPEG and BMP are flattened onto white. WebP is lossless for PNG,
    // GIF and BMP sources, lossy otherwise, and holds no metadata. ICO and
    // ICNS hold one centred square per icon size. PDF gives one page.
    //
    // Throws ActionError::cannotRead naming the file (or "image"), also when
    // its data turned out damaged as it was decoded (whatever the writer
    // made of that), ActionError::encoderUnavailable, the WebP encoder's errors,
    // ActionError::cannotWrite, CancelledError. What was written is left for
    // the caller to remove (ImageOutput::writeOrRemove).
    static void convert(const QUrl &source,
                        const ImageFormat &format,
                        const QUrl &output,
                        const Settings &settings,
                        const foundation::CancellationToken &cancellation = {});

    // What `convert` holds at most for `source` in `format` (PictureCharge):
    // the pictures it decodes (every frame for TIFF and GIF) and what the
    // encoder keeps. 0 when the file cannot be read.
    static qint64 charge(const QUrl &source, const ImageFormat &format);
};

} // namespace ostrel::image
