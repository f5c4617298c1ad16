/*
 * Opens a picture file, learns its format and picture count from the content, and then decodes
 * from the path again on each request. ImageSource::open sorts a file onto one of three routes: a
 * libvips loader picked in load, Qt's reader behind QtReader, or the icon entries that open reads
 * into memory and load decodes from there. load throws vips::VError; the public methods that call
 * it turn this into an ActionError, an empty result or a fallback. The pixels are mostly read
 * after a method has returned, so damage lands in the DataCheck shared by all copies of a source,
 * where throwIfDamaged and decodesCleanly look it up.
 */
#include "imagesource.h"

#include "icnsreader.h"
#include "jpegdecoder.h"
#include "pngreading.h"
#include "resample.h"
#include "vipsruntime.h"

#include "actions/actionerror.h"
#include "foundation/localfiles.h"
#include "foundation/localpath.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>

namespace ostrel::image {

using actions::ActionError;
using Format = ImageSniffer::Format;
using vips::VImage;

// Held through a pointer to const, so copies of a source share one list. An entry's position in
// the list is the picture index.
struct ImageSource::Entries {
    QList<IcnsReader::Entry> list;
};

namespace {

// Apple icons are left out although load can decode them: their entries must be read from the file
// first, so open and decodeUpright treat them as a case of their own.
bool isVipsFormat(Format format)
{
    switch (format) {
    case Format::jpeg:
    case Format::png:
    case Format::gif:
    case Format::tiff:
    case Format::webp:
    case Format::heif:
    case Format::jp2:
        return true;
    default:
        return false;
    }
}

bool isQtFormat(Format format)
{
    return format == Format::bmp || format == Format::ico;
}

// Decides whether load passes a page number and whether open asks for a page count. JPEG 2000 must
// stay out: its loader also knows a page option, but means a lower resolution by it.
bool hasPages(Format format)
{
    return format == Format::gif || format == Format::tiff || format == Format::webp || format == Format::heif;
}

// Meant for the two formats of isQtFormat; whatever is not BMP is named ICO.
QByteArray qtFormatName(Format format)
{
    return format == Format::bmp ? QByteArrayLiteral("bmp") : QByteArrayLiteral("ico");
}

// An empty or negative size counts as too big, so such pictures are refused as well. The limit is
// divided by the frames instead of multiplying the pixels by them, which keeps the product small:
// with 10 frames, one frame may have a tenth of maxPixels.
bool tooBig(qint64 width, qint64 height, qint64 frames = 1)
{
    return width <= 0 || height <= 0 || frames <= 0
        || width * height > VipsRuntime::maxPixels / std::max<qint64>(1, frames);
}

int intField(const VImage &image, const char *name, int fallback)
{
    int value = fallback;
    // Asking for the type first keeps a merely absent field from leaving an error in libvips. A
    // field that is there but cannot be read as an integer gives the fallback too.
    if (vips_image_get_typeof(image.get_image(), name) != 0 && vips_image_get_int(image.get_image(), name, &value) != 0) {
        VipsRuntime::takeError();
        value = fallback;
    }
    return value;
}

VImage loadBuffer(const QByteArray &data, bool png, vips::VOption *options)
{
    // libvips decodes after this call has returned, when `data` may be gone, so the bytes are
    // copied into a blob that the loaded image holds on to. The reference taken here is given up
    // on success and on failure alike.
    VipsBlob *blob = vips_blob_copy(data.constData(), size_t(data.size()));
    try {
        VImage image = png ? VImage::pngload_buffer(blob, options) : VImage::jp2kload_buffer(blob, options);
        vips_area_unref(VIPS_AREA(blob));
        return image;
    } catch (...) {
        vips_area_unref(VIPS_AREA(blob));
        throw;
    }
}

// Qt's reader of the BMP or ICO file at `path` (a LocalPath text).
class QtReader final {
public:
    QtReader(const QString &path, Format format)
    {
        foundation::LocalFiles::open(m_file, path, QIODevice::ReadOnly);
        m_reader.setDevice(&m_file);
        m_reader.setFormat(qtFormatName(format));
        // With detection from content on, Qt would set the named format aside and could pick
        // another decoder than the one the sniffer's verdict stands for.
        m_reader.setDecideFormatFromContent(false);
    }
    Q_DISABLE_COPY_MOVE(QtReader)
    QImageReader *operator->() { return &m_reader; }

private:
    // Declared before the reader, so it is destroyed after it: m_reader keeps a pointer to this
    // file.
    QFile m_file;
    QImageReader m_reader;
};

// Gives a null image when the index cannot be reached, the picture is too big or the read fails.
// The jump comes before the size is asked, since the size is that of the picture the reader stands
// at; a new reader already stands at picture 0.
QImage readWithQt(const QString &path, Format format, int index, QSize *sizeOut = nullptr)
{
    QtReader reader(path, format);
    if (index > 0 && !reader->jumpToImage(index)) {
        return {};
    }
    const QSize size = reader->size();
    if (sizeOut) {
        *sizeOut = size;
    }
    if (size.isValid() && tooBig(size.width(), size.height())) {
        return {};
    }
    return reader->read();
}

} // namespace

ImageSource ImageSource::open(const QString &path)
{
    VipsRuntime::ensure();
    ImageSource source;
    source.m_path = path;
    source.m_format = ImageSniffer::sniffFile(path);
    // Made before the first load, which hands it to the JPEG and PNG readers. Copies made later
    // point to the same object.
    source.m_check = std::make_shared<DataCheck>();
    const ActionError unreadable = ActionError::cannotRead(source.fileName());

    if (isVipsFormat(source.m_format)) {
        try {
            // load asks for a single page here, so the size judged is that of the first picture.
            // decodeAll judges the frames together, and decode judges the picture it is asked for.
            const VImage header = source.load(0, Access::sequential);
            // Reading the header may have read a small file through already.
            if (tooBig(header.width(), vips_image_get_page_height(header.get_image()))
                || source.m_check->isDamaged()) {
                throw unreadable;
            }
            // A field that is absent or below 1 counts as one picture, which keeps the count at 1
            // or more for the range checks elsewhere.
            source.m_count = hasPages(source.m_format) ? std::max(1, intField(header, VIPS_META_N_PAGES, 1)) : 1;
        } catch (const vips::VError &) {
            VipsRuntime::takeError();
            throw unreadable;
        }
        return source;
    }
    if (isQtFormat(source.m_format)) {
        QtReader reader(path, source.m_format);
        if (!reader->canRead()) {
            throw unreadable;
        }
        const QSize size = reader->size();
        if (size.isValid() && tooBig(size.width(), size.height())) {
            throw unreadable;
        }
        // Qt may answer 0 or -1 here. A file that canRead accepted still counts as one picture.
        source.m_count = std::max(1, reader->imageCount());
        return source;
    }
    if (source.m_format == Format::icns) {
        auto entries = std::make_shared<Entries>();
        entries->list = IcnsReader::read(path);
        if (entries->list.isEmpty()) {
            throw unreadable;
        }
        // load finds the entries through this member, so it has to be set before the header check
        // below. That check looks at entry 0 only; the others meet the size limit in decode.
        source.m_entries = std::move(entries);
        source.m_count = int(source.m_entries->list.size());
        try {
            const VImage header = source.load(0, Access::sequential);
            if (tooBig(header.width(), header.height())) {
                throw unreadable;
            }
        } catch (const vips::VError &) {
            VipsRuntime::takeError();
            throw unreadable;
        }
        return source;
    }
    throw unreadable;
}

QString ImageSource::fileName() const
{
    return QFileInfo(m_path).fileName();
}

// Builds a new image on each call, its pixels still to be decoded. `index` is a page or an icon
// entry and plays no part for JPEG, PNG and JPEG 2000; `pages` of -1 means all pages from `index`
// on; `shrink` matters to JPEG alone.
VImage ImageSource::load(int index, Access access, int pages, int shrink) const
{
    // A picture cut short fails rather than coming out grey where its data
    // ends: only a decoder that reached the end counts as having read it.
    // libvips describes a JPEG (its size, metadata); its pixels are decoded
    // by JpegDecoder, which tells damage from what a decoder recovers. A PNG
    // is read through PngReading, which checks it as libpng reads it.
    const bool jpeg = m_format == Format::jpeg;
    // A JPEG is described sequentially whatever the caller asked for; the access wanted for its
    // pixels goes to JpegDecoder::picture as a flag.
    auto *options = VImage::option()
                        ->set("access", jpeg || access == Access::sequential ? VIPS_ACCESS_SEQUENTIAL : VIPS_ACCESS_RANDOM)
                        ->set("fail_on", jpeg ? VIPS_FAIL_ON_NONE : VIPS_FAIL_ON_TRUNCATED);
    if (hasPages(m_format)) {
        options->set("page", index);
        options->set("n", pages);
    }
    // JpegDecoder::picture gets the same factor, so the size libvips describes and the pixels
    // decoded agree.
    if (m_format == Format::jpeg && shrink > 1) {
        options->set("shrink", shrink);
    }
    const QByteArray file = foundation::LocalPath::bytes(m_path);
    switch (m_format) {
    case Format::jpeg:
        return JpegDecoder::picture(m_path,
                                    VImage::jpegload(file.constData(), options),
                                    shrink,
                                    access == Access::sequential,
                                    m_check);
    case Format::png:
        return VImage::pngload_source(PngReading::source(m_path, m_check), options);
    case Format::gif:
        return VImage::gifload(file.constData(), options);
    case Format::tiff:
        return VImage::tiffload(file.constData(), options);
    case Format::webp:
        return VImage::webpload(file.constData(), options);
    case Format::heif:
        return VImage::heifload(file.constData(), options);
    case Format::jp2:
        return VImage::jp2kload(file.constData(), options);
    case Format::icns:
        // An index outside the list ends in the VError below, like a format without a decoder.
        if (m_entries && index >= 0 && index < m_entries->list.size()) {
            const IcnsReader::Entry &entry = m_entries->list[index];
            return loadBuffer(entry.data, entry.png, options);
        }
        break;
    default:
        break;
    }
    // The loaders of libvips' C++ binding delete the options they are given. This path reached no
    // loader, so the options are freed here.
    delete options;
    throw vips::VError("no decoder");
}

ImageProperties ImageSource::properties(int index) const
{
    if (index < 0 || index >= m_count) {
        return {};
    }
    if (isQtFormat(m_format)) {
        QtReader reader(m_path, m_format);
        ImageProperties properties;
        // When the jump fails the properties stay empty, instead of giving the size of another
        // picture.
        if (index == 0 || reader->jumpToImage(index)) {
            properties.setPixelSize(reader->size());
        }
        return properties;
    }
    try {
        const VImage header = load(index, Access::sequential);
        ImageProperties properties = ImageProperties::of(header);
        if (m_format == Format::gif) {
            // The array belongs to the image: it is not freed here and is valid only while
            // `header` lives.
            int *delays = nullptr;
            int count = 0;
            if (vips_image_get_typeof(header.get_image(), "delay") != 0
                && vips_image_get_array_int(header.get_image(), "delay", &delays, &count) == 0 && count > 0) {
                properties.frameDelayMilliseconds = delays[0];
            }
        }
        return properties;
    } catch (const vips::VError &) {
        VipsRuntime::takeError();
        return {};
    }
}

DestinationProperties ImageSource::fileProperties() const
{
    DestinationProperties properties;
    if (m_format != Format::gif) {
        return properties;
    }
    try {
        const VImage header = load(0, Access::sequential);
        // Asking first keeps a GIF without a loop field apart from one whose count is 0; the
        // fallback of intField would make both 0.
        if (vips_image_get_typeof(header.get_image(), "loop") != 0) {
            properties.gifLoopCount = intField(header, "loop", 0);
        }
    } catch (const vips::VError &) {
        VipsRuntime::takeError();
    }
    return properties;
}

Image ImageSource::decode(int index, Access access) const
{
    if (index < 0 || index >= m_count) {
        throw ActionError::cannotRead(fileName());
    }
    if (isQtFormat(m_format)) {
        const QImage picture = readWithQt(m_path, m_format, index);
        if (picture.isNull()) {
            throw ActionError::cannotRead(fileName());
        }
        return Image::fromQImage(picture);
    }
    try {
        VImage image = load(index, access);
        // Checked again although open did so, because open saw the first picture only and pages or
        // icon entries can be larger.
        if (tooBig(image.width(), image.height())) {
            throw ActionError::cannotRead(fileName());
        }
        return Image(image, reducer(index, QSize(image.width(), image.height()), false, false));
    } catch (const vips::VError &) {
        VipsRuntime::takeError();
        throw ActionError::cannotRead(fileName());
    }
}

Image ImageSource::decodeAll(Access access) const
{
    if (m_count <= 1 || !hasPages(m_format)) {
        return decode(0, access);
    }
    VImage first;
    try {
        first = load(0, Access::sequential);
    } catch (const vips::VError &) {
        VipsRuntime::takeError();
        throw ActionError::cannotRead(fileName());
    }
    // Takes every frame to be as large as the first, and runs before the stack is loaded.
    if (tooBig(first.width(), first.height(), m_count)) {
        throw ActionError::cannotRead(fileName());
    }
    try {
        VImage all = load(0, access, -1);
        // Three frames of 100 rows must give 300 rows in all. If libvips cannot divide the stack
        // evenly it reports the full 300 as the page height, 300 * 3 differs from 300, and only
        // the first picture is returned.
        if (vips_image_get_page_height(all.get_image()) * m_count != all.height()) {
            return decode(0, access);
        }
        return Image(all);
    } catch (const vips::VError &) {
        // Pages of different sizes cannot be stacked.
        VipsRuntime::takeError();
        return decode(0, access);
    }
}

Image ImageSource::decodeUpright(int index, int maxSide) const
{
    if (isQtFormat(m_format) || m_format == Format::icns) {
        // These routes apply no orientation; the picture is only scaled down.
        const Image picture = decode(index);
        try {
            return Image(Resample::fitting(picture.vips(), maxSide));
        } catch (const vips::VError &) {
            VipsRuntime::takeError();
            throw ActionError::cannotRead(fileName());
        }
    }
    try {
        int shrink = 1;
        if (m_format == Format::jpeg && maxSide > 0) {
            // JPEG decodes at 1/2, 1/4 or 1/8 of its size almost for free.
            const VImage header = load(index, Access::sequential);
            // Starts at the strongest factor that leaves the longer side at `maxSide` or above, so
            // the later step only scales down. For 6000 x 4000 and a `maxSide` of 1000, 6000 / 8 =
            // 750 is too small and 6000 / 4 = 1500 fits, so the factor is 4.
            const int longer = std::max(header.width(), header.height());
            for (int factor : { 8, 4, 2 }) {
                if (longer / factor >= maxSide) {
                    shrink = factor;
                    break;
                }
            }
        }
        // Random access, because turning a picture upright reads its pixels in another order than
        // top to bottom.
        VImage image = load(index, Access::random, 1, shrink);
        if (tooBig(image.width(), image.height())) {
            throw ActionError::cannotRead(fileName());
        }
        const QSize stored(image.width(), image.height());
        // True when neither the decoder nor the fitting changes the size. Only then does the image
        // returned match `stored`, the size the reducer reckons from.
        const bool whole = shrink == 1 && (maxSide <= 0 || std::max(stored.width(), stored.height()) <= maxSide);
        // Read before autorot, which removes the orientation from the image it returns.
        const bool swapsAxes = vips_image_get_orientation_swap(image.get_image());
        image = Resample::fitting(image, maxSide);
        // The turn comes last, when there are fewer pixels to move; it leaves the longer side as
        // long as before.
        return whole ? Image(image.autorot(), reducer(index, stored, true, swapsAxes)) : Image(image.autorot());
    } catch (const vips::VError &) {
        VipsRuntime::takeError();
        throw ActionError::cannotRead(fileName());
    }
}

std::shared_ptr<const Image::Reducer>
ImageSource::reducer(int index, QSize stored, bool upright, bool swapsAxes) const
{
    if (m_format != Format::jpeg) {
        return nullptr;
    }
    // Captured as a copy, since the function may run after this source is gone. The copy shares
    // m_check, so damage met in a smaller decode still shows in throwIfDamaged of the original.
    const ImageSource source = *this;
    return std::make_shared<const Image::Reducer>([source, index, stored, upright, swapsAxes](int width, int height) {
        try {
            // The libjpeg decoder scales by 1/2, 1/4 and 1/8 while it decodes
            // (each side rounded up). Take the strongest that still leaves
            // enough pixels on both sides of the turned picture.
            const QSize wanted = upright && swapsAxes ? QSize(height, width) : QSize(width, height);
            int shrink = 1;
            for (int factor : { 8, 4, 2 }) {
                // For a stored 4001 x 3000 and a wanted 1000 x 700, factor 8 gives a width of 501,
                // too few; factor 4 gives 1001 x 750, which is enough.
                if ((stored.width() + factor - 1) / factor >= wanted.width()
                    && (stored.height() + factor - 1) / factor >= wanted.height()) {
                    shrink = factor;
                    break;
                }
            }
            // An empty result tells the caller that no smaller decode serves the request.
            if (shrink == 1) {
                return std::optional<Image>();
            }
            VImage image = source.load(index, Access::random, 1, shrink);
            if (upright) {
                image = image.autorot();
            }
            // Checked on the turned picture, in the caller's own width and height, so a result
            // with too few pixels is never handed out.
            if (image.width() < width || image.height() < height) {
                return std::optional<Image>();
            }
            return std::optional<Image>(Image(image));
        } catch (const vips::VError &) {
            VipsRuntime::takeError();
            return std::optional<Image>();
        }
    });
}

void ImageSource::throwIfDamaged() const
{
    if (m_check->isDamaged()) {
        throw ActionError::cannotRead(fileName());
    }
}

bool ImageSource::decodesCleanly(int index) const
{
    if (index < 0 || index >= m_count) {
        return false;
    }
    if (isQtFormat(m_format)) {
        return !readWithQt(m_path, m_format, index).isNull();
    }
    if (m_format == Format::jpeg) {
        // What the decodes so far found; else a decode of the data alone.
        switch (m_check->finding()) {
        case DataCheck::Finding::damaged:
            return false;
        case DataCheck::Finding::whole:
            return true;
        case DataCheck::Finding::none:
            break;
        }
        if (!JpegDecoder::isFileWhole(m_path)) {
            // Remembering the finding spares later calls the decode, and makes throwIfDamaged
            // throw for this source and its copies.
            m_check->foundDamaged();
            return false;
        }
        m_check->foundWhole();
        return true;
    }
    if (m_check->isDamaged()) {
        return false;
    }
    try {
        // On one thread libvips always reports a decoder's failure.
        VImage pixels = load(index, Access::sequential).copy();
        // Metadata may be set only on an image of one's own, hence the copy above: libvips can
        // share a loader's result through its operation cache.
        pixels.set(VIPS_META_CONCURRENCY, 1);
        // The average itself is of no use; computing it pulls every pixel through the decoder, and
        // a failure arrives as a VError.
        pixels.avg();
        return true;
    } catch (const vips::VError &) {
        VipsRuntime::takeError();
        return false;
    }
}

} // namespace ostrel::image
