#include "imageiokit.h"

#include "colourfit.h"
#include "exifblock.h"
#include "imageresources.h"
#include "imagewriter.h"
#include "resample.h"
#include "vipsruntime.h"
#include "foundation/localpath.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace ostrel::image {

using vips::VImage;

ImageSource ImageIOKit::source(const QUrl &url)
{
    return ImageSource::open(foundation::LocalPath::ofUrl(url));
}

ImageProperties ImageIOKit::properties(const ImageSource &source, int index)
{
    return source.properties(index);
}

quint32 ImageIOKit::orientation(const ImageSource &source, int index)
{
    return source.properties(index).orientation();
}

QSizeF ImageIOKit::pixelSize(const ImageSource &source, int index)
{
    const QSize size = source.properties(index).pixelSize();
    return QSizeF(std::max(0, size.width()), std::max(0, size.height()));
}

Image ImageIOKit::image(const ImageSource &source, int index, int maxPixelSize, bool full)
{
    const QSizeF size = pixelSize(source, index);
    const int longer = int(std::max(size.width(), size.height()));
    int limit = longer > 0 ? longer : 0;
    if (!full) {
        limit = limit > 0 ? std::min(limit, std::max(1, maxPixelSize)) : std::max(1, maxPixelSize);
    }
    return source.decodeUpright(index, limit);
}

Image ImageIOKit::fullImage(const ImageSource &source, int index)
{
    return source.decode(index);
}

void ImageIOKit::write(const QList<ImageFrame> &frames,
                       const QUrl &url,
                       const QString &typeIdentifier,
                       const DestinationProperties &destination,
                       const foundation::CancellationToken &cancellation)
{
    ImageWriter::write(frames, foundation::LocalPath::ofUrl(url), typeIdentifier, destination, cancellation);
}

Image ImageIOKit::flatten(const Image &image, const QColor &colour)
{
    if (!image.hasAlpha()) {
        return image;
    }
    try {
        return Image(ColourFit::flatten(image.vips(), colour));
    } catch (const vips::VError &) {
        VipsRuntime::takeError();
        return image;
    }
}

ImageProperties ImageIOKit::keptMetadata(const ImageProperties &properties, bool keepOrientation)
{
    ImageProperties kept;
    kept.setDPI(properties.dpiWidth(), properties.dpiHeight());
    kept.setPixelSize(properties.pixelSize());
    // Exif as libvips splits it: the block itself and one field per tag,
    // named by directory: 0 the main picture, 2 Exif, 3 GPS, 4
    // interoperability. Directory 1 describes the embedded thumbnail, which
    // is never carried over (nor its pixels, "jpeg-thumbnail-data"). On
    // saving, libvips writes the tags of the block that still have a field,
    // so a tag goes with its field; the block loses it too, for any reader
    // of the block as it is.
    static const char *const keptPrefixes[] = { "exif-ifd0-", "exif-ifd2-", "exif-ifd3-", "exif-ifd4-" };
    // Other metadata the main directory can carry: XMP, IPTC records and
    // Photoshop's image resources (thumbnails among them).
    static const char *const embedded[] = { "exif-ifd0-XMLPacket", "exif-ifd0-IPTC/NAA", "exif-ifd0-ImageResources" };
    const std::optional<QByteArray> exif = properties.blob(VIPS_META_EXIF_NAME);
    // Of the makers' notes only Apple's is kept; a camera's may hold a
    // preview of the whole picture.
    const bool appleNote = exif && ExifBlock::isAppleMakerNote(ExifBlock::makerNote(*exif));
    for (const QByteArray &name : properties.fieldNames()) {
        bool keep = name == VIPS_META_RESOLUTION_UNIT;
        for (const char *prefix : keptPrefixes) {
            keep = keep || name.startsWith(prefix);
        }
        for (const char *field : embedded) {
            keep = keep && name != field;
        }
        keep = keep && (appleNote || name != "exif-ifd2-MakerNote");
        if (keep) {
            kept.copyField(properties, name);
        }
    }
    if (exif) {
        const QByteArray block = ExifBlock::withoutEmbeddedMetadata(*exif);
        kept.setBlob(VIPS_META_EXIF_NAME, appleNote ? block : ExifBlock::withoutMakerNote(block));
    }
    // IPTC records alone: libvips holds a JPEG's whole Photoshop segment as
    // "iptc-data", with every other image resource in it.
    if (const auto iptc = properties.blob(VIPS_META_IPTC_NAME)) {
        if (const QByteArray records = ImageResources::iptcOnly(*iptc); !records.isEmpty()) {
            kept.setBlob(VIPS_META_IPTC_NAME, records);
        }
    }
    const quint32 orientation = keepOrientation && properties.hasOrientation() ? properties.orientation() : 1;
    kept.setOrientation(orientation);
    return kept;
}

std::optional<Image> ImageIOKit::redraw(const Image &image, bool keepAlpha, double width, double height)
{
    if (image.isNull() || !std::isfinite(width) || !std::isfinite(height)) {
        return std::nullopt;
    }
    const int w = std::max(1, int(std::lround(width)));
    const int h = std::max(1, int(std::lround(height)));
    try {
        // A picture that only gets smaller is decoded no larger than needed.
        const Image source = image.decodedAtLeast(w, h).value_or(image);
        VImage picture = ColourFit::toSRGB8(source.frame(0).vips());
        if (!keepAlpha && picture.has_alpha()) {
            picture = ColourFit::flatten(picture, Qt::black);
        }
        return Image(Resample::toSize(picture, w, h));
    } catch (const vips::VError &) {
        VipsRuntime::takeError();
        return std::nullopt;
    }
}

std::optional<Image> ImageIOKit::squareIcon(const Image &image, int side)
{
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) {
        return std::nullopt;
    }
    side = std::max(1, side);
    const double scale = std::min(double(side) / image.width(), double(side) / image.height());
    const int w = std::clamp(int(std::lround(image.width() * scale)), 1, side);
    const int h = std::clamp(int(std::lround(image.height() * scale)), 1, side);
    try {
        const Image source = image.decodedAtLeast(w, h).value_or(image);
        VImage picture = ColourFit::toSRGB8(source.frame(0).vips());
        if (!picture.has_alpha()) {
            picture = picture.bandjoin_const({ 255 });
        }
        picture = Resample::toSize(picture, w, h);
        const int x = (side - w) / 2;
        const int y = (side - h) / 2;
        picture = picture.embed(x,
                                y,
                                side,
                                side,
                                VImage::option()
                                    ->set("extend", VIPS_EXTEND_BACKGROUND)
                                    ->set("background", std::vector<double> { 0, 0, 0, 0 }));
        return Image(picture);
    } catch (const vips::VError &) {
        VipsRuntime::takeError();
        return std::nullopt;
    }
}

QImage ImageIOKit::bitmapContext(int width, int height, bool opaque)
{
    QImage canvas(std::max(1, width),
                  std::max(1, height),
                  opaque ? QImage::Format_RGBX8888 : QImage::Format_RGBA8888_Premultiplied);
    if (canvas.isNull()) {
        return canvas;
    }
    canvas.fill(opaque ? QColor(Qt::black) : QColor(Qt::transparent));
    canvas.setColorSpace(sRGB());
    return canvas;
}

const QColorSpace &ImageIOKit::sRGB()
{
    static const QColorSpace space(QColorSpace::SRgb);
    return space;
}

} // namespace ostrel::image
