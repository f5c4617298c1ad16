/*
 * Holds the picture formats as one constant table, built on first use, and answers lookups and
 * per-format questions from it. Searches walk the table from the top, while the named accessors
 * index it by position, so row order is part of the contract between them. Whether a row can be
 * written is asked of the writer at run time and is not stored in the table. Lookups by id and the
 * writable list return copies; the accessors return references into the table itself.
 */
#include "imageformat.h"

#include "imagewriter.h"

#include "foundation/task.h"

#include <QThreadPool>

#include <algorithm>

namespace ostrel::image {

namespace {

using Encoder = ImageFormat::Encoder;

// Builds a row by position, so the arguments must follow the order of the struct's fields. Leaving
// out iconSizes marks a format that is not an icon container.
ImageFormat row(const char16_t *id,
                const char16_t *label,
                const char16_t *utType,
                const char16_t *ext,
                bool lossy,
                bool alpha,
                bool frames,
                Encoder encoder,
                std::optional<QList<int>> iconSizes = std::nullopt)
{
    return ImageFormat { QString::fromUtf16(id),
                         QString::fromUtf16(label),
                         QString::fromUtf16(utType),
                         QString::fromUtf16(ext),
                         lossy,
                         alpha,
                         frames,
                         encoder,
                         std::move(iconSizes) };
}

} // namespace

const QList<ImageFormat> &ImageFormat::all()
{
    // A function-local static is initialised once even when several threads ask first, and its
    // rows keep their addresses afterwards, which the references handed out by the accessors rely
    // on.
    static const QList<ImageFormat> table {
        row(u"jpeg", u"JPEG", u"public.jpeg", u"jpg", true, false, false, Encoder::imageIO),
        row(u"png", u"PNG", u"public.png", u"png", false, true, false, Encoder::imageIO),
        row(u"heic", u"HEIC", u"public.heic", u"heic", true, true, false, Encoder::imageIO),
        row(u"webp", u"WebP", u"org.webmproject.webp", u"webp", true, true, false, Encoder::webp),
        row(u"pdf", u"PDF", u"com.adobe.pdf", u"pdf", false, true, true, Encoder::pdf),
        row(u"tiff", u"TIFF", u"public.tiff", u"tiff", false, true, true, Encoder::imageIO),
        row(u"gif", u"GIF", u"com.compuserve.gif", u"gif", false, true, true, Encoder::imageIO),
        row(u"avif", u"AVIF", u"public.avif", u"avif", true, true, false, Encoder::imageIO),
        row(u"ico",
            u"ICO",
            u"com.microsoft.ico",
            u"ico",
            false,
            true,
            true,
            Encoder::imageIO,
            QList<int> { 16, 32, 48, 64, 128, 256 }),
        row(u"icns",
            u"ICNS",
            u"com.apple.icns",
            u"icns",
            false,
            true,
            true,
            Encoder::imageIO,
            QList<int> { 16, 32, 64, 128, 256, 512, 1024 }),
        row(u"bmp", u"BMP", u"com.microsoft.bmp", u"bmp", false, false, false, Encoder::imageIO),
        row(u"jp2", u"JPEG 2000", u"public.jpeg-2000", u"jp2", true, true, false, Encoder::imageIO),
    };
    return table;
}

std::optional<ImageFormat> ImageFormat::byID(QStringView id)
{
    for (const ImageFormat &format : all()) {
        if (format.id == id) {
            return format;
        }
    }
    return std::nullopt;
}

QList<ImageFormat> ImageFormat::writable()
{
    QList<ImageFormat> rows;
    for (const ImageFormat &format : all()) {
        if (format.isWritable()) {
            rows.append(format);
        }
    }
    return rows;
}

bool ImageFormat::isWritable() const
{
    // The test short-circuits: the writer is probed only for imageIO rows, since the other two
    // encoders do not go through it.
    return encoder != Encoder::imageIO || ImageWriter::canWrite(utType);
}

bool ImageFormat::matches(const actions::ContentType &type) const
{
    // An identifier the content type system does not know is not compared, so such a row matches
    // nothing here.
    if (actions::ContentType::isKnownIdentifier(utType) && type.conformsTo(utType)) {
        return true;
    }
    return id == u"heic" && type.conformsTo(u"public.heif");
}

int ImageFormat::filesAtOnce() const
{
    // At least 1, so a pool reporting no threads still gives a usable count. With 8 threads JPEG
    // gets 8 and HEIC 2; with 1 thread both get 1.
    const int cores = std::max(1, foundation::cpuPool().maxThreadCount());
    if (id == u"heic" || id == u"avif") {
        return std::min(2, cores);
    }
    return cores;
}

// This and the accessors below are tied to the row positions in all(): inserting, removing or
// moving a row means renumbering them, as the compiler would not notice a wrong index.
const ImageFormat &ImageFormat::jpeg()
{
    return all()[0];
}
const ImageFormat &ImageFormat::png()
{
    return all()[1];
}
const ImageFormat &ImageFormat::heic()
{
    return all()[2];
}
const ImageFormat &ImageFormat::webp()
{
    return all()[3];
}
const ImageFormat &ImageFormat::pdf()
{
    return all()[4];
}
const ImageFormat &ImageFormat::tiff()
{
    return all()[5];
}
const ImageFormat &ImageFormat::gif()
{
    return all()[6];
}
const ImageFormat &ImageFormat::avif()
{
    return all()[7];
}
const ImageFormat &ImageFormat::ico()
{
    return all()[8];
}
const ImageFormat &ImageFormat::icns()
{
    return all()[9];
}
const ImageFormat &ImageFormat::bmp()
{
    return all()[10];
}
const ImageFormat &ImageFormat::jp2()
{
    return all()[11];
}

// Mixes in the same fields that the defaulted operator== compares, so equal rows hash equally. A
// field added to the struct belongs here too.
size_t qHash(const ImageFormat &format, size_t seed) noexcept
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, format.id);
    seed = combine(seed, format.label);
    seed = combine(seed, format.utType);
    seed = combine(seed, format.ext);
    seed = combine(seed, format.lossy);
    seed = combine(seed, format.supportsAlpha);
    seed = combine(seed, format.supportsFrames);
    seed = combine(seed, int(format.encoder));
    // Hashing the presence flag first tells a missing list apart from an empty one.
    seed = combine(seed, format.iconSizes.has_value());
    if (format.iconSizes) {
        seed = combine(seed, qHashRange(format.iconSizes->begin(), format.iconSizes->end()));
    }
    return seed;
}

} // namespace ostrel::image
