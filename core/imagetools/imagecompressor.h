#pragma once

#include "compressionlevel.h"

#include "actions/contenttype.h"
#include "foundation/cancellation.h"
#include "image/image.h"
#include "image/imagesource.h"

#include <QUrl>

namespace ostrel::imagetools {

// Makes a smaller copy of one picture, re-encoded by its own type:
//
//   type           lossless           balanced            strong
//   JPEG           lossless rewrite   JPEG at 0.72        JPEG at 0.55
//   HEIC, HEIF     lossless rewrite   HEIC at 0.6         HEIC at 0.45
//   PNG            lossless rewrite   palette of 256      palette of 128
//   WebP           lossless rewrite   lossy WebP at 75    lossy WebP at 60
//   anything else  lossless rewrite   lossless rewrite    lossless rewrite
//
// The attempt is written to a scratch file beside the output and becomes the
// output only when it is strictly smaller than the source; otherwise the
// source is copied unchanged. Synchronous; call from a job thread.
class ImageCompressor final {
public:
    ImageCompressor() = delete;

    // Replaces `output` (an existing file) with the smaller re-encode (true)
    // or an unchanged copy of `input` (false). Throws ActionError (see the
    // helpers) or CancelledError; the scratch file never outlives the call.
    static bool compress(const QUrl &input,
                         const QUrl &output,
                         CompressionLevel level,
                         const foundation::CancellationToken &cancellation = {});
    // What `compress` holds at most for `input` at `level`
    // (image::PictureCharge): the decoded picture (every frame of a
    // rewrite), the working copies of the palette and the encoder's part;
    // 0 for a copy made without decoding, or when the file cannot be read.
    static qint64 charge(const QUrl &input, CompressionLevel level);

    // Same pixels, less metadata. JPEG and HEIC/HEIF data is copied without
    // decoding, keeping only Exif (without makers' notes or the thumbnail)
    // and IPTC records (HEIC, whose metadata cannot be rewritten here, is
    // copied as it is); every other type is decoded and written again in its
    // own type, frame by frame, keeping only the orientation, the
    // resolution, frame delays and the loop count (TIFF LZW-compressed). Throws ActionError::encoderUnavailable with
    // the type's lower-case extension when the type cannot be written, ActionError::cannotWrite naming `url` when
    // writing fails.
    static void rewriteLossless(const image::ImageSource &source,
                                const actions::ContentType &type,
                                const QUrl &url,
                                const foundation::CancellationToken &cancellation = {});

    // The first picture, upright, as a PNG of at most `colours` colours
    // chosen from a 15-bit histogram, without metadata; a picture with
    // transparency at a sampled position is written as a full-colour PNG
    // instead. Throws ActionError::cannotRead naming the file,
    // ActionError::encoderUnavailable("PNG").
    static void palettePNG(const image::ImageSource &source, const QUrl &url, int colours);

    // Whether any alpha value below 255 sits at the sampled rows and columns
    // (at most 511 of each).
    static bool hasTransparency(const image::Image &image);

    // A full-colour PNG without metadata.
    static void writePNG(const image::Image &image, const QUrl &url);
};

} // namespace ostrel::imagetools
