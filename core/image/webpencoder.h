#pragma once

#include "image.h"

#include "foundation/cancellation.h"

#include <QByteArray>

namespace ostrel::image {

// Turns a picture into the bytes of a still WebP file with libwebp. Every
// WebP the program writes goes through here; reading WebP is ImageSource's
// business. Carries no metadata and keeps alpha. Pure: may run in several
// threads at once.
class WebPEncoder final {
public:
    WebPEncoder() = delete;

    // The largest width or height a WebP picture may have.
    static constexpr int maxSide = 16383;

    // Encodes the first frame of `image` in sRGB. `quality` is libwebp's 0 to
    // 100; with `lossless` on, libwebp reads it as the compression effort.
    //
    // A picture wider or higher than maxSide fails with ActionError::failed
    // and the text of "error.webpTooLarge", before any pixel is decoded or
    // buffer allocated. Any failure of libwebp (or of decoding the pixels)
    // is ActionError::encoderUnavailable("WebP"); cancellation stops the
    // decode and the encoder and throws CancelledError.
    static QByteArray encode(const Image &image,
                             bool lossless,
                             float quality,
                             const foundation::CancellationToken &cancellation = {});

    // libwebp's speed-against-size setting (0 fastest, 6 smallest) for a
    // picture of this size: the bigger, the faster.
    static int method(bool lossless, int width, int height);
};

} // namespace ostrel::image
