#include "picturecharge.h"

#include "imagesource.h"

#include <algorithm>

namespace ostrel::image {

namespace {

// Bytes per pixel an encoder holds beside its input.
struct Writing {
    const char16_t *id;
    double lossy;
    double lossless;
};

constexpr Writing kWriting[] = {
    // Strip by strip from the pipeline to the file.
    { u"jpeg", 0, 0 },
    { u"png", 0, 0 },
    { u"tiff", 0, 0 },
    { u"bmp", 0, 0 },
    // At most the 1024-pixel square, whatever the picture.
    { u"ico", 0, 0 },
    { u"icns", 0, 0 },
    // The file is made in memory first.
    { u"jp2", 1, 1 },
    // The page's compressed samples and soft mask stay in the document
    // until it is written.
    { u"pdf", 4, 4 },
    // The frames whole, as RGBA and as palette indices, and the quantiser's
    // tables.
    { u"gif", 13, 13 },
    // The RGBA input and libwebp's ARGB picture, then its YUV planes
    // (lossy) or its copy, hash chains and backward references (lossless).
    { u"webp", 10, 20 },
    // The picture as libheif's planes and the HEVC and AV1 encoders' own
    // frames, analyses and look-ahead.
    { u"heic", 26, 26 },
    { u"avif", 36, 36 },
};

} // namespace

PictureCharge::Picture PictureCharge::measure(const ImageSource &source)
{
    Picture picture;
    picture.frames = source.count();
    if (source.format() == ImageSniffer::Format::bmp || source.format() == ImageSniffer::Format::ico) {
        const QSize size = source.properties(0).pixelSize();
        picture.width = std::max(0, size.width());
        picture.height = std::max(0, size.height());
        picture.bands = 4;
        picture.sampleBytes = 1;
        return picture;
    }
    try {
        // A sequential decode reads the header only, until pixels are asked.
        const vips::VImage header = source.decode(0, ImageSource::Access::sequential).vips();
        picture.width = header.width();
        picture.height = header.height();
        picture.bands = header.bands();
        picture.sampleBytes = int(vips_format_sizeof(header.format()));
    } catch (const std::exception &) {
        return {};
    }
    return picture;
}

PictureCharge::Picture PictureCharge::measure(const QString &path)
{
    try {
        return measure(ImageSource::open(path));
    } catch (const std::exception &) {
        return {};
    }
}

qint64 PictureCharge::writing(const ImageFormat &format, qint64 pixels, Coding coding)
{
    for (const Writing &row : kWriting) {
        if (format.id == QStringView(row.id)) {
            const double perPixel = coding == Coding::lossless ? row.lossless : row.lossy;
            return qint64(double(std::max<qint64>(0, pixels)) * perPixel);
        }
    }
    // A writer not measured: as much as the largest.
    return std::max<qint64>(0, pixels) * 36;
}

} // namespace ostrel::image
