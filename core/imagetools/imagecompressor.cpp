/*
 * Shrinks one picture through a scratch file and reports whether that paid off. The type and the
 * level choose a route: a lossless rewrite, a lossy re-encode or a PNG with a reduced palette.
 * Each route writes its attempt to the scratch file, and after the last cancellation check the
 * sizes are compared and the output is settled. The memory estimate takes the same routing
 * decision without doing the work, so a change to a route or its buffers has to be made in both
 * places.
 */
#include "imagecompressor.h"

#include "actions/actionerror.h"
#include "actions/filekind.h"
#include "foundation/atomicfile.h"
#include "foundation/localfiles.h"
#include "foundation/localpath.h"
#include "image/colourfit.h"
#include "image/imageformat.h"
#include "image/imageiokit.h"
#include "image/imageoutput.h"
#include "image/imagewriter.h"
#include "image/metadatacopy.h"
#include "image/picturecharge.h"
#include "image/vipsruntime.h"
#include "image/webpencoder.h"
#include "scratchfile.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace ostrel::imagetools
{

using actions::ActionError;
using actions::ContentType;
using image::Image;
using image::ImageFormat;
using image::ImageFrame;
using image::ImageIOKit;
using image::ImageOutput;
using image::ImageProperties;
using image::ImageSource;
using image::PictureCharge;
using Format = image::ImageSniffer::Format;
using vips::VImage;

namespace
{

constexpr int kKeys = 32768; // 15-bit colours, five bits per channel

QString fileName(const QUrl &url)
{
    return QFileInfo(foundation::LocalPath::ofUrl(url)).fileName();
}

void writeBytes(const QByteArray &bytes, const QUrl &url)
{
    foundation::writeFile(foundation::LocalPath::ofUrl(url), bytes);
}

// The type identifier the file is written back as, judged by its content.
QString identifierOf(const ImageSource &source, const ContentType &type)
{
    // For HEIF content the container alone does not tell AVIF from HEIC, so the declared type
    // decides. An empty result means the content was not recognised, which rewriteLossless turns
    // into encoderUnavailable.
    switch (source.format()) {
    case Format::jpeg:
        return QStringLiteral("public.jpeg");
    case Format::png:
        return QStringLiteral("public.png");
    case Format::gif:
        return QStringLiteral("com.compuserve.gif");
    case Format::tiff:
        return QStringLiteral("public.tiff");
    case Format::webp:
        return QStringLiteral("org.webmproject.webp");
    case Format::heif:
        return type.conformsTo(u"public.avif") ? QStringLiteral("public.avif") : QStringLiteral("public.heic");
    case Format::jp2:
        return QStringLiteral("public.jpeg-2000");
    case Format::bmp:
        return QStringLiteral("com.microsoft.bmp");
    case Format::ico:
        return QStringLiteral("com.microsoft.ico");
    case Format::icns:
        return QStringLiteral("com.apple.icns");
    case Format::unknown:
        break;
    }
    return {};
}

ActionError unavailableFor(const ContentType &type)
{
    // The extension becomes part of the error, with "image" standing in for a type that has none.
    const QString ext = type.preferredFilenameExtension().toLower();
    return ActionError::encoderUnavailable(ext.isEmpty() ? QStringLiteral("image") : ext);
}

// Lossy-coded formats are never decoded for a lossless rewrite: the copy
// keeps their compressed data. (HEIF and AVIF metadata cannot be rewritten
// here, so those files are copied as they are.)
bool copiedWithoutDecoding(Format format)
{
    return format == Format::jpeg || format == Format::heif || format == Format::jp2;
}

// A re-encode reads the picture once, top to bottom: it streams from the
// decoder to the encoder without being held whole.
void reencodeLossy(const ImageSource &source,
    const ImageFormat &format,
    double quality,
    const QUrl &url,
    const foundation::CancellationToken &cancellation)
{
    const ImageOutput::LoadedImage loaded = ImageOutput::load(source, ImageSource::Access::sequential);
    ImageOutput::encode(loaded.image, format, url, loaded.properties, quality, cancellation);
}

// Quality is on a scale of 0 to 100 here, unlike the fractions given to reencodeLossy. The encoder
// returns the whole file as bytes, so nothing is written until encoding has succeeded.
void reencodeWebP(
    const ImageSource &source, float quality, const QUrl &url, const foundation::CancellationToken &cancellation)
{
    const ImageOutput::LoadedImage loaded = ImageOutput::load(source, ImageSource::Access::sequential);
    writeBytes(image::WebPEncoder::encode(loaded.image, false, quality, cancellation), url);
}

// What survives of one picture's properties in a lossless rewrite.
ImageProperties keptOf(const ImageProperties &stored, bool tiff)
{
    // Starts from empty properties and copies over what should stay, so any field not named here
    // is dropped from the rewritten file.
    ImageProperties kept;
    if (stored.hasOrientation()) {
        kept.setOrientation(stored.orientation());
    }
    kept.setDPI(stored.dpiWidth(), stored.dpiHeight());
    if (tiff) {
        kept.tiffCompression = ImageProperties::TIFFCompression::lzw;
    }
    return kept;
}

// The frames of a lossless rewrite, each with what survives of its
// properties. Linear in the frames: an animation's frames share one header
// and travel whole, with their delays, to the writer; only TIFF pages are
// asked for properties of their own.
QList<ImageFrame> framesOf(const ImageSource &source, bool tiff, const foundation::CancellationToken &cancellation)
{
    const Image all = source.count() > 1 ? source.decodeAll() : source.decode(0);
    const ImageProperties first = source.properties(0);
    // A single ImageFrame can hold a whole animation. Its delays are then inside the image, which
    // is why the delay is copied from the properties only when there is one frame.
    if (!tiff || all.frameCount() == 1) {
        ImageProperties kept = keptOf(first, tiff);
        if (all.frameCount() == 1) {
            kept.frameDelayMilliseconds = first.frameDelayMilliseconds;
        }
        return { { all, kept } };
    }
    QList<ImageFrame> frames;
    for (int index = 0; index < all.frameCount(); ++index) {
        cancellation.throwIfCancelled();
        // The index is held to the source's last picture, so decoding more frames than count()
        // reports reuses the last properties instead of asking past the end.
        const ImageProperties stored = index > 0 ? source.properties(std::min(index, source.count() - 1)) : first;
        frames.append({ all.frame(index), keptOf(stored, tiff) });
    }
    return frames;
}

// libvips hands out the buffer of write_to_memory from GLib's allocator, so it must go back
// through g_free and not delete.
struct GFree {
    void operator()(unsigned char *p) const { g_free(p); }
};

// Packs the top five bits of each channel into 0 to 32767, red highest. For (200, 100, 50) the
// parts are 25, 12 and 6, giving 25 × 1024 + 12 × 32 + 6 = 25990. The palette code unpacks keys
// with the same shifts, so both must change together.
int keyOf(const unsigned char *p)
{
    return ((p[0] >> 3) << 10) | ((p[1] >> 3) << 5) | (p[2] >> 3);
}

// How a picture is made smaller, by its type and the level.
enum class Route { rewrite, jpeg, heic, palette, webp };

// The level is tested first, so at lossless the type plays no part. A type that matches none of
// the tests is rewritten losslessly at every level.
Route routeOf(const ContentType &type, CompressionLevel level)
{
    if (level == CompressionLevel::lossless) {
        return Route::rewrite;
    }
    if (type.conformsTo(u"public.jpeg")) {
        return Route::jpeg;
    }
    if (type.conformsTo(u"public.heic") || type.conformsTo(u"public.heif")) {
        return Route::heic;
    }
    if (type.conformsTo(u"public.png")) {
        return Route::palette;
    }
    if (type.conformsTo(u"org.webmproject.webp")) {
        return Route::webp;
    }
    return Route::rewrite;
}

} // namespace

bool ImageCompressor::compress(
    const QUrl &input, const QUrl &output, CompressionLevel level, const foundation::CancellationToken &cancellation)
{
    const QString inputPath = foundation::LocalPath::ofUrl(input);
    const qint64 inSize = fileSizeOrMax(inputPath);
    const ImageSource source = ImageIOKit::source(input);
    const ContentType type = actions::FileKind::contentType(input);
    // Beside the output, of its kind: libraries choose the format by the extension.
    const foundation::ScratchFile scratch(foundation::LocalPath::ofUrl(output));
    const QUrl attempt = foundation::LocalPath::url(scratch.path());
    // Lossless has its own route, so in the branches that read this flag, false means balanced.
    const bool strong = level == CompressionLevel::strong;

    try {
        switch (routeOf(type, level)) {
        case Route::rewrite:
            rewriteLossless(source, type, attempt, cancellation);
            break;
        case Route::jpeg:
            reencodeLossy(source, ImageFormat::jpeg(), strong ? 0.55 : 0.72, attempt, cancellation);
            break;
        case Route::heic:
            reencodeLossy(source, ImageFormat::heic(), strong ? 0.45 : 0.6, attempt, cancellation);
            break;
        case Route::palette:
            palettePNG(source, attempt, strong ? 128 : 256);
            break;
        case Route::webp:
            reencodeWebP(source, strong ? 60.0f : 75.0f, attempt, cancellation);
            break;
        }
        // An encoder can finish although the decoder met damage on the way, so the source is asked
        // once more before the attempt counts as good.
        source.throwIfDamaged();
    } catch (...) {
        // Pixels are decoded while they are written: a damaged source first
        // shows as a failing writer. A write that failed is the output's, not
        // the scratch file's.
        const std::exception_ptr error = ImageOutput::sourceAwareError(source, std::current_exception());
        const std::optional<ActionError> failure = actions::actionErrorOf(error);
        // The helpers were given the scratch file's address and name it in their error; the name
        // is swapped for the output's, which the caller knows. Other errors go on as
        // sourceAwareError returned them.
        if (failure && failure->errorCase() == ActionError::Case::cannotWrite) {
            throw ActionError::cannotWrite(fileName(output));
        }
        std::rethrow_exception(error);
    }
    // Last chance to stop before the output is touched; a cancelled run leaves here with only the
    // scratch file written.
    cancellation.throwIfCancelled();

    const bool gained = gainedOver(scratch, inSize);
    settleOutput(scratch, gained, inputPath, output);
    return gained;
}

// Follows the same routeOf decision as compress, so the estimate matches the work that will run.
// The lossy and palette routes return from the switch; only a rewrite goes on below it.
qint64 ImageCompressor::charge(const QUrl &input, CompressionLevel level)
{
    std::optional<ImageSource> source;
    try {
        source = ImageIOKit::source(input);
    } catch (const ActionError &) {
        return 0; // the work says why it cannot be read
    }
    const PictureCharge::Picture picture = PictureCharge::measure(*source);
    const qint64 pixels = picture.pixels();
    switch (routeOf(actions::FileKind::contentType(input), level)) {
    case Route::rewrite:
        break;
    case Route::jpeg:
        return picture.decodedAndStrips() + PictureCharge::writing(ImageFormat::jpeg(), pixels);
    case Route::heic:
        return picture.decodedAndStrips() + PictureCharge::writing(ImageFormat::heic(), pixels);
    case Route::palette:
        // The picture flattened to 8-bit RGB in memory, its palette indices
        // and the PNG made of them.
        return picture.decodedAndStrips() + pixels * (3 + 1 + 1);
    case Route::webp:
        return picture.decodedAndStrips() + PictureCharge::writing(ImageFormat::webp(), pixels);
    }
    if (copiedWithoutDecoding(source->format())) {
        return 0;
    }
    if (source->format() == Format::webp) {
        return picture.decodedAndStrips()
            + PictureCharge::writing(ImageFormat::webp(), pixels, PictureCharge::Coding::lossless);
    }
    // Every frame, written again in its own format.
    const QString identifier = identifierOf(*source, actions::FileKind::contentType(input));
    const qint64 frames = picture.frames;
    qint64 writing = 0;
    // If no known format has this identifier, the writing part stays 0 and just the decoded frames
    // are charged.
    for (const ImageFormat &format : ImageFormat::all()) {
        if (format.utType == identifier) {
            writing = PictureCharge::writing(format, pixels * frames);
        }
    }
    // The first term covers one frame with its strips and the second the remaining ones. With
    // three frames that is two further decoded frames, plus writing for three times the pixels; a
    // single frame adds nothing in the second term.
    return picture.decodedAndStrips() + picture.decoded() * (frames - 1) + writing;
}

// The order of the tests matters: formats copied without decoding leave first, then WebP with its
// own encoder, and the rest is decoded and written by ImageIOKit.
void ImageCompressor::rewriteLossless(const ImageSource &source,
    const ContentType &type,
    const QUrl &url,
    const foundation::CancellationToken &cancellation)
{
    const QString identifier = identifierOf(source, type);
    if (identifier.isEmpty()) {
        throw unavailableFor(type);
    }
    const QString target = foundation::LocalPath::ofUrl(url);
    if (copiedWithoutDecoding(source.format())) {
        if (image::MetadataCopy::copyKeepingExifAndIptc(source.path(), target)) {
            return;
        }
        // Only HEIF may fall back to a plain copy. For JPEG and JPEG 2000 a failed metadata copy
        // is an error.
        if (source.format() == Format::heif && foundation::LocalFiles::copy(source.path(), target)) {
            return;
        }
        throw ActionError::cannotWrite(fileName(url));
    }
    if (source.format() == Format::webp) {
        // libwebp writes WebP; a lossless still keeps every pixel. An
        // animation cannot be written again here.
        if (source.count() > 1) {
            throw unavailableFor(type);
        }
        // The true asks for lossless coding, so the 75 does not reduce the pixels' quality as it
        // does in reencodeWebP.
        writeBytes(image::WebPEncoder::encode(source.decode(0), true, 75.0f, cancellation), url);
        return;
    }
    // Asked before framesOf, so a type that cannot be written fails without decoding every frame.
    if (!image::ImageWriter::canWrite(identifier)) {
        throw unavailableFor(type);
    }
    const QList<ImageFrame> frames = framesOf(source, source.format() == Format::tiff, cancellation);
    try {
        ImageIOKit::write(frames, url, identifier, source.fileProperties(), cancellation);
    } catch (const ActionError &error) {
        // canWrite has already accepted the type, so a missing encoder at this point is reported
        // as a failed write. Other errors pass unchanged.
        if (error.errorCase() == ActionError::Case::encoderUnavailable) {
            throw ActionError::cannotWrite(fileName(url));
        }
        throw;
    }
}

// Works in four steps: flatten to RGB, count the 15-bit keys, take the most frequent ones as the
// palette, then map each pixel to an entry. `colours` must not exceed 256, because an index is
// stored in one byte; values below 1 count as 1.
void ImageCompressor::palettePNG(const ImageSource &source, const QUrl &url, int colours)
{
    const Image picture = ImageIOKit::image(source, 0, 0, true);
    if (picture.hasAlpha() && hasTransparency(picture)) {
        writePNG(picture, url);
        return;
    }
    const ActionError unavailable = ActionError::encoderUnavailable(QStringLiteral("PNG"));
    image::VipsRuntime::ensure();
    std::unique_ptr<unsigned char, GFree> memory;
    int width = 0;
    int height = 0;
    try {
        // What has alpha lies on black, like an opaque canvas drawn over.
        const VImage rgb
            = image::VipsRuntime::withThreadShare(image::ColourFit::flatten(picture.frame(0).vips(), Qt::black));
        width = rgb.width();
        height = rgb.height();
        size_t size = 0;
        memory.reset(static_cast<unsigned char *>(rgb.write_to_memory(&size)));
        // The loops below step three bytes per pixel, so the buffer must be exactly width × height
        // × 3; any other size would make them read the wrong bytes or run past the end.
        if (size != size_t(width) * size_t(height) * 3) {
            throw ActionError::cannotRead(source.fileName());
        }
    } catch (const vips::VError &) {
        image::VipsRuntime::takeError();
        throw ActionError::cannotRead(source.fileName());
    }
    // The pixels are read where libvips wrote them, never copied again.
    const unsigned char *pixels = memory.get();

    std::vector<quint32> histogram(kKeys, 0);
    const size_t count = size_t(width) * size_t(height);
    for (size_t i = 0; i < count; ++i) {
        ++histogram[size_t(keyOf(&pixels[i * 3]))];
    }
    std::vector<int> candidates;
    for (int key = 0; key < kKeys; ++key) {
        if (histogram[size_t(key)] > 0) {
            candidates.push_back(key);
        }
    }
    // Most frequent first. The stable sort keeps equal counts in ascending key order, so the same
    // pixels give the same palette each time.
    std::stable_sort(candidates.begin(), candidates.end(), [&](int a, int b) {
        return histogram[size_t(a)] > histogram[size_t(b)];
    });
    candidates.resize(std::min(candidates.size(), size_t(std::max(1, colours))));

    struct Entry {
        int r, g, b;
    };
    std::vector<Entry> palette;
    palette.reserve(candidates.size());
    for (int key : candidates) {
        // Each channel becomes the middle of its bucket of eight values: key 25990 unpacks to 25,
        // 12 and 6 and gives (204, 100, 52).
        palette.push_back({ ((key >> 10) & 31) * 8 + 4, ((key >> 5) & 31) * 8 + 4, (key & 31) * 8 + 4 });
    }

    QImage indexed(width, height, QImage::Format_Indexed8);
    if (indexed.isNull()) {
        throw ActionError::failed(QStringLiteral("png"));
    }
    QList<QRgb> table;
    for (const Entry &e : palette) {
        table.append(qRgb(e.r, e.g, e.b));
    }
    indexed.setColorTable(table);
    // The nearest entry is chosen once per key, from the key's first pixel.
    std::vector<int> indexOf(kKeys, -1);
    for (int y = 0; y < height; ++y) {
        // QImage may pad its rows, so each target row is fetched by scanLine, while the libvips
        // buffer is packed and can be addressed by plain arithmetic.
        uchar *line = indexed.scanLine(y);
        const unsigned char *row = &pixels[size_t(y) * size_t(width) * 3];
        for (int x = 0; x < width; ++x) {
            const unsigned char *p = row + size_t(x) * 3;
            const int key = keyOf(p);
            // A reference into the cache, so the result found below is stored for later pixels
            // with this key. The palette search thus runs at most 32768 times, however large the
            // picture is.
            int &index = indexOf[size_t(key)];
            if (index < 0) {
                int best = 0;
                long bestDistance = -1;
                for (size_t i = 0; i < palette.size(); ++i) {
                    const long dr = palette[i].r - p[0];
                    const long dg = palette[i].g - p[1];
                    const long db = palette[i].b - p[2];
                    // Squared distance with green weighted most and blue least. From pixel (200,
                    // 100, 50) to entry (204, 100, 52) it is 3 × 16 + 0 + 2 × 4 = 56.
                    const long distance = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
                    // A negative best means no entry has been tried yet. The strict comparison
                    // leaves a tie with the earlier entry, which is at least as frequent.
                    if (bestDistance < 0 || distance < bestDistance) {
                        bestDistance = distance;
                        best = int(i);
                    }
                }
                index = best;
            }
            line[x] = uchar(index);
        }
    }
    // Frees the RGB buffer before the PNG is built; `pixels` points into it and must not be used
    // from here on.
    memory.reset();
    indexed.setColorSpace(ImageIOKit::sRGB());
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    // The PNG is built in memory first, so an encoder failure leaves no partial file and stays
    // distinct from a failing write.
    if (!writer.write(indexed)) {
        throw unavailable;
    }
    writeBytes(png, url);
}

// Answers true when it cannot tell, after a libvips error or an unexpected buffer size, so that
// palettePNG keeps the alpha instead of flattening it.
bool ImageCompressor::hasTransparency(const Image &image)
{
    if (!image.hasAlpha()) {
        return false;
    }
    image::VipsRuntime::ensure();
    try {
        const VImage rgba = image::ColourFit::toSRGB8(image.frame(0).vips());
        if (rgba.bands() < 4) {
            return false;
        }
        const VImage alpha = image::VipsRuntime::withThreadShare(rgba.extract_band(3));
        size_t size = 0;
        void *memory = alpha.write_to_memory(&size);
        const int width = alpha.width();
        const int height = alpha.height();
        const auto *bytes = static_cast<const unsigned char *>(memory);
        // Below 512 the step is 1 and each row is looked at. A height of 1000 gives a step of 3,
        // which is 334 rows; 511 is the largest number of rows that can be sampled.
        const int rowStep = std::max(1, height / 256);
        const int columnStep = std::max(1, width / 256);
        bool found = false;
        if (size == size_t(width) * size_t(height)) {
            for (int y = 0; y < height && !found; y += rowStep) {
                for (int x = 0; x < width; x += columnStep) {
                    if (bytes[size_t(y) * size_t(width) + size_t(x)] < 255) {
                        found = true;
                        break;
                    }
                }
            }
        } else {
            found = true;
        }
        g_free(memory);
        return found;
    } catch (const vips::VError &) {
        image::VipsRuntime::takeError();
        return true;
    }
}

void ImageCompressor::writePNG(const Image &image, const QUrl &url)
{
    // Fresh ImageProperties carry nothing over from the source.
    ImageIOKit::write({ { image, ImageProperties() } }, url, QStringLiteral("public.png"));
}

} // namespace ostrel::imagetools
