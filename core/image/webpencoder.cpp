/*
 * Encodes the first frame of a picture as WebP in memory. libvips first computes the whole frame
 * as 8-bit RGBA, libwebp then imports those pixels and compresses them into a growing buffer, and
 * the result is copied out. One cancellation token stops both halves: through the image's kill
 * flag while decoding, through the progress hook while encoding.
 */
#include "webpencoder.h"

#include "colourfit.h"
#include "vipskillswitch.h"
#include "vipsruntime.h"

#include "actions/actionerror.h"
#include "localisation/l10n.h"

#include <webp/encode.h>

#include <memory>

namespace ostrel::image {

using actions::ActionError;
using vips::VImage;

namespace {

ActionError unavailable()
{
    return ActionError::encoderUnavailable(QStringLiteral("WebP"));
}

// Frees the picture's pixel memory on every way out of encode, a throw included.
struct PictureOwner {
    WebPPicture *picture;
    ~PictureOwner() { WebPPictureFree(picture); }
};

struct WriterOwner {
    WebPMemoryWriter *writer;
    ~WriterOwner() { WebPMemoryWriterClear(writer); }
};

struct GFree {
    void operator()(void *p) const { g_free(p); }
};

// libwebp asks between steps whether to go on.
int keepGoing(int, const WebPPicture *picture)
{
    const auto *token = static_cast<const foundation::CancellationToken *>(picture->user_data);
    return token->isCancelled() ? 0 : 1;
}

} // namespace

int WebPEncoder::method(bool lossless, int width, int height)
{
    // A 4000 × 3000 picture is exactly 12 megapixels: lossless still gets 3, as the limit must be
    // exceeded, and lossy gets 3 for being above 8.
    const double megapixels = double(width) * double(height) / 1'000'000.0;
    if (lossless) {
        return megapixels > 12 ? 1 : 3;
    }
    if (megapixels > 24) {
        return 2;
    }
    return megapixels > 8 ? 3 : 4;
}

QByteArray WebPEncoder::encode(const Image &image,
                               bool lossless,
                               float quality,
                               const foundation::CancellationToken &cancellation)
{
    if (image.isNull()) {
        throw unavailable();
    }
    const int width = image.width();
    const int height = image.height();
    // The size is known from the header: refuse before any pixel is made.
    if (width > maxSide || height > maxSide) {
        throw ActionError::failed(localisation::L10n::lookup(u"error.webpTooLarge"));
    }
    VipsRuntime::ensure();
    cancellation.throwIfCancelled();

    std::unique_ptr<void, GFree> pixels;
    try {
        VImage rgba = ColourFit::toSRGB8(image.frame(0).vips());
        // The import reads four bytes per pixel, so an opaque picture gets a full alpha band.
        if (!rgba.has_alpha()) {
            rgba = rgba.bandjoin_const({ 255 });
        }
        rgba = VipsRuntime::withThreadShare(rgba);
        // The switch has to hold the copy that is computed next, so it comes after
        // withThreadShare.
        VipsKillSwitch kill(cancellation, rgba);
        size_t size = 0;
        pixels.reset(rgba.write_to_memory(&size));
        // Guards the import, which reads height rows of width * 4 bytes. This throw is no VError
        // and passes the catch below.
        if (size != size_t(width) * size_t(height) * 4) {
            throw unavailable();
        }
    } catch (const vips::VError &) {
        VipsRuntime::fail(cancellation, unavailable());
    }

    WebPConfig config;
    if (!WebPConfigInitInternal(&config, WEBP_PRESET_DEFAULT, quality, WEBP_ENCODER_ABI_VERSION)) {
        throw unavailable();
    }
    config.lossless = lossless ? 1 : 0;
    config.thread_level = 1;
    config.method = method(lossless, width, height);

    WebPPicture picture;
    if (!WebPPictureInitInternal(&picture, WEBP_ENCODER_ABI_VERSION)) {
        throw unavailable();
    }
    PictureOwner pictureOwner { &picture };
    // Set before the import, which reads it to choose between ARGB and YUV storage.
    picture.use_argb = 1;
    picture.width = width;
    picture.height = height;

    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    WriterOwner writerOwner { &writer };

    const bool imported = WebPPictureImportRGBA(&picture, static_cast<const uint8_t *>(pixels.get()), width * 4) != 0;
    // The picture now has its own copy, so the RGBA buffer need not stay in memory during the
    // encoding.
    pixels.reset();
    if (!imported) {
        throw unavailable();
    }
    picture.writer = WebPMemoryWrite;
    picture.custom_ptr = &writer;
    picture.user_data = const_cast<foundation::CancellationToken *>(&cancellation);
    picture.progress_hook = keepGoing;
    const bool encoded = WebPEncode(&config, &picture) != 0;
    // A stopped encode also returns 0, so cancellation is tested first; otherwise it would be
    // reported as an unavailable encoder.
    cancellation.throwIfCancelled();
    if (!encoded || writer.size == 0) {
        throw unavailable();
    }
    // QByteArray copies the bytes before writerOwner frees them.
    return QByteArray(reinterpret_cast<const char *>(writer.mem), qsizetype(writer.size));
}

} // namespace ostrel::image
