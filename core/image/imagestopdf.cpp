/*
 * Makes a PDF in which each picture gets a page of its own, as large as the picture is at its
 * resolution within fixed limits. The work has two halves joined by a PicturePage: preparePage
 * turns a file into compressed bytes, taking a JPEG's own stream where jpegPage allows it and
 * deflating sRGB rows in flatePage otherwise; addPage then builds the image object, the drawing
 * and the page from them. write runs the first half for several pictures at once and the second in
 * order, because a QPDF document must not be changed from two threads at a time. picturePage is
 * the first half for a QImage already in memory.
 */
#include "imagestopdf.h"

#include "colourfit.h"
#include "imageiokit.h"
#include "jpegdecoder.h"
#include "jpegpassthrough.h"
#include "orderedbatch.h"
#include "qpdffile.h"
#include "vipsruntime.h"

#include "actions/actionerror.h"
#include "foundation/posixformat.h"
#include "foundation/task.h"
#include "foundation/localfiles.h"
#include "foundation/localpath.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QThreadPool>

#include <qpdf/Pl_Flate.hh>
#include <qpdf/Pl_String.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <algorithm>
#include <system_error>
#include <memory>
#include <vector>

namespace ostrel::image {

using actions::ActionError;
using vips::VImage;

namespace {

// PDF measures in points of 1/72 inch. The same number serves as the resolution of a picture that
// states none, which makes one pixel one point.
constexpr double kPointsPerInch = 72.0;
// In points, 200 inches: the longest page side that common PDF readers accept.
constexpr double kLongestPageSide = 14400.0;
// In points, 2 inches: pageSize enlarges a page whose longer side would be shorter than this.
constexpr double kShortestLongSide = 144.0;
// JPEG files are read whole to be embedded; beyond this they are decoded
// and compressed like other pictures.
constexpr qint64 kMaxPassThroughBytes = 512 * 1024 * 1024;

// Rows of 8-bit sRGB (with alpha when present) split into colour and alpha
// and deflated as they arrive from libvips' write-behind thread.
struct FlateSink {
    // The order of these members matters: each pipeline writes into one declared above it, so its
    // target is built earlier and destroyed later. As the pipelines point into the object itself,
    // a sink must stay where it was made.
    std::string colour;
    std::string alpha;
    Pl_String colourOut { "colour", nullptr, colour };
    Pl_String alphaOut { "alpha", nullptr, alpha };
    Pl_Flate colourFlate { "colour flate", &colourOut, Pl_Flate::a_deflate };
    Pl_Flate alphaFlate { "alpha flate", &alphaOut, Pl_Flate::a_deflate };
    int width = 0;
    // Read by deflateStrip to tell rows with alpha from rows without.
    int bands = 3;
    // Set by the first pixel that is not fully opaque. While it stays false the alpha stream is
    // dropped, and the PDF gets no mask.
    bool translucent = false;
    // Whoever fills the sink sizes both rows before the first splitRow: three bytes for each pixel
    // here, one in alphaRow.
    std::vector<unsigned char> colourRow;
    std::vector<unsigned char> alphaRow;

    // One row of 8-bit RGBA: colour and alpha apart.
    void splitRow(const unsigned char *pixels)
    {
        // Pixel 2, for example, is read from bytes 8 to 11; its colour goes to bytes 6 to 8 of the
        // colour row and its alpha to byte 2 of the alpha row.
        for (int x = 0; x < width; ++x) {
            const unsigned char *p = pixels + size_t(x) * 4;
            colourRow[size_t(x) * 3 + 0] = p[0];
            colourRow[size_t(x) * 3 + 1] = p[1];
            colourRow[size_t(x) * 3 + 2] = p[2];
            alphaRow[size_t(x)] = p[3];
            translucent = translucent || p[3] != 255;
        }
        colourFlate.write(colourRow.data(), colourRow.size());
        alphaFlate.write(alphaRow.data(), alphaRow.size());
    }
};

// Each deflate stream is one run of rows, so the strips have to arrive from top to bottom and in
// full width; flatePage uses VipsRuntime::sinkInOrder for that.
int deflateStrip(VipsRegion *region, VipsRect *area, void *data)
{
    auto *sink = static_cast<FlateSink *>(data);
    try {
        for (int y = area->top; y < area->top + area->height; ++y) {
            // The address is asked for each row, as the rows of a region need not follow each
            // other directly in memory.
            const auto *pixels = reinterpret_cast<const unsigned char *>(VIPS_REGION_ADDR(region, area->left, y));
            // Rows without alpha already have the layout the PDF needs and are deflated without a
            // copy.
            if (sink->bands == 3) {
                sink->colourFlate.write(pixels, size_t(sink->width) * 3);
                continue;
            }
            sink->splitRow(pixels);
        }
        return 0;
    } catch (const std::exception &) {
        // The caller is C code, which an exception must not cross; the failure is returned as a
        // number and flatePage turns it into an error.
        return -1;
    }
}

// A profile that describes samples of `components` channels.
bool fitsProfile(const QByteArray &profile, int components)
{
    // An ICC profile has a header of 128 bytes and a tag count of 4, so anything below 132 bytes
    // cannot be one. Its signature stands at byte 36.
    if (profile.size() < 132 || profile.mid(36, 4) != "acsp") {
        return false;
    }
    // The colour space of the samples, padded with a space to four characters. It has to match the
    // channel count, since imageObject declares that count next to the profile.
    const QByteArray space = profile.mid(16, 4);
    return (components == 3 && space == "RGB ") || (components == 1 && space == "GRAY");
}

ImagesToPDF::PicturePage flatePage(const ImageSource &source, const ImageProperties &properties)
{
    // A turned picture is fetched upright through ImageIOKit. One that needs no turn can be
    // streamed top to bottom in little memory, as its rows are used once and in order.
    const bool turned = properties.hasOrientation() && properties.orientation() != 1;
    const Image picture
        = turned ? ImageIOKit::image(source, 0, 0, true) : source.decode(0, ImageSource::Access::sequential);
    ImagesToPDF::PicturePage page;
    try {
        const VImage rgb = ColourFit::toSRGB8(picture.frame(0).vips());
        FlateSink sink;
        sink.width = rgb.width();
        sink.bands = rgb.bands();
        sink.colourRow.resize(size_t(sink.width) * 3);
        sink.alphaRow.resize(size_t(sink.width));
        if (VipsRuntime::sinkInOrder(rgb.get_image(), deflateStrip, &sink) != 0) {
            // Thrown so that a failed run takes the same way out as a failed decode: the handler
            // below takes libvips' error and names the file.
            throw vips::VError();
        }
        // Writes out what deflate still holds back. The strings are complete only after this, so
        // they are read below and not before.
        sink.colourFlate.finish();
        sink.alphaFlate.finish();
        page.pixels = QSize(rgb.width(), rgb.height());
        page.data = QByteArray(sink.colour.data(), qsizetype(sink.colour.size()));
        if (sink.translucent) {
            page.alpha = QByteArray(sink.alpha.data(), qsizetype(sink.alpha.size()));
        }
    } catch (const vips::VError &) {
        VipsRuntime::takeError();
        throw ActionError::cannotRead(source.fileName());
    } catch (const std::exception &) {
        throw ActionError::cannotRead(source.fileName());
    }
    // Has to follow the run above: damage is found while the pixels are read, and the run may have
    // ended without an error all the same.
    source.throwIfDamaged();
    page.components = 3;
    // The rows are upright by now, so placement must not turn them again.
    page.orientation = 1;
    page.pageSize = ImagesToPDF::pageSize(page.pixels, properties.dpiWidth());
    return page;
}

// An empty result sends the caller on to flatePage, which decodes the picture; an exception means
// the data is damaged and decoding it would not help.
std::optional<ImagesToPDF::PicturePage> jpegPage(const ImageSource &source, const ImageProperties &properties)
{
    QFile file;
    // The size is tested before the file is read, so a huge file never enters memory here.
    if (!foundation::LocalFiles::open(file, source.path(), QIODevice::ReadOnly) || file.size() > kMaxPassThroughBytes) {
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    // What follows the picture's end (a motion photo's video, a second
    // picture) stays out of the page.
    const auto stream = JpegPassthrough::extract(bytes);
    // If the extracted stream is of another size than the one the properties give, it is not taken
    // for the same picture, and the page is made by decoding.
    if (!stream || QSize(stream->width, stream->height) != properties.pixelSize()) {
        return std::nullopt;
    }
    // Nothing else decodes what is passed on: the bytes read are checked as
    // a decoder reads them.
    if (!JpegDecoder::isWhole(bytes)) {
        throw ActionError::cannotRead(source.fileName());
    }
    ImagesToPDF::PicturePage page;
    page.jpeg = true;
    page.data = stream->data;
    page.pixels = QSize(stream->width, stream->height);
    page.components = stream->components;
    const quint32 orientation = properties.orientation();
    // PDF readers are not relied on to follow the orientation tag, so it is kept for placement. A
    // value outside 1 to 8 counts as upright.
    page.orientation = orientation >= 1 && orientation <= 8 ? orientation : 1;
    // A profile for another number of channels is left out, and the page then uses the plain
    // device colour space.
    if (const auto profile = properties.blob(VIPS_META_ICC_NAME); profile && fitsProfile(*profile, page.components)) {
        page.iccProfile = *profile;
    }
    // The page is sized for the turned picture: 4000 x 3000 pixels with orientation 6 need an
    // upright page of 3000 x 4000.
    const QSize upright = ImageIOKit::swapsAxes(page.orientation) ? page.pixels.transposed() : page.pixels;
    page.pageSize = ImagesToPDF::pageSize(upright, properties.dpiWidth());
    return page;
}

// The drawing that maps the image's unit square onto the page, turning the
// stored picture upright.
QString placement(const ImagesToPDF::PicturePage &page)
{
    const double w = page.pageSize.width();
    const double h = page.pageSize.height();
    // PDF takes these as a b c d e f and sends a point (x, y) to (a x + c y + e, b x + d y + f),
    // with y pointing up and the stored top left corner at (0, 1). For orientation 6 on a page of
    // 300 x 400 the values are 0 -400 300 0 0 400, and that corner lands at (300, 400), the top
    // right.
    double m[6] = { w, 0, 0, h, 0, 0 };
    switch (page.orientation) {
    case 2: // mirrored
        m[0] = -w, m[3] = h, m[4] = w;
        break;
    case 3: // upside down
        m[0] = -w, m[3] = -h, m[4] = w, m[5] = h;
        break;
    case 4: // mirrored upside down
        m[0] = w, m[3] = -h, m[5] = h;
        break;
    case 5: // transposed
        m[0] = 0, m[1] = -h, m[2] = -w, m[3] = 0, m[4] = w, m[5] = h;
        break;
    case 6: // turned a quarter clockwise
        m[0] = 0, m[1] = -h, m[2] = w, m[3] = 0, m[4] = 0, m[5] = h;
        break;
    case 7: // transversed
        m[0] = 0, m[1] = h, m[2] = w, m[3] = 0, m[4] = 0, m[5] = 0;
        break;
    case 8: // turned a quarter anticlockwise
        m[0] = 0, m[1] = h, m[2] = -w, m[3] = 0, m[4] = w, m[5] = 0;
        break;
    // Orientation 1 keeps the matrix set above, which only stretches the square to the page.
    default:
        break;
    }
    QString text = QStringLiteral("q");
    for (double value : m) {
        text += u' ' + foundation::formatFixed(value, 4);
    }
    // q and Q confine the matrix to this drawing. The name Im0 has to be the one addPage enters in
    // the page's resources.
    return text + u" cm /Im0 Do Q\n";
}

std::string bytes(const QByteArray &data)
{
    // The length is passed along because compressed data contains zero bytes, which would
    // otherwise end the string early.
    return std::string(data.constData(), size_t(data.size()));
}

} // namespace

QSizeF ImagesToPDF::pageSize(QSize pixels, std::optional<double> dpi)
{
    // A resolution that is missing, zero or negative is replaced, which also rules out a division
    // by zero below.
    const double resolution = dpi && *dpi > 0 ? *dpi : kPointsPerInch;
    double scale = kPointsPerInch / resolution;
    const double longer = std::max(pixels.width(), pixels.height()) * scale;
    if (longer > kLongestPageSide) {
        scale = scale * kLongestPageSide / longer;
    } else if (longer < kShortestLongSide) {
        // The lower bound of 1 keeps an empty size from dividing by zero.
        scale = scale * kShortestLongSide / std::max(1.0, longer);
    }
    return QSizeF(pixels.width() * scale, pixels.height() * scale);
}

// Takes no document and changes nothing shared between pictures, which lets write call it from
// several threads.
ImagesToPDF::PicturePage ImagesToPDF::preparePage(const QUrl &image)
{
    const ImageSource source = ImageIOKit::source(image);
    const ImageProperties properties = ImageIOKit::properties(source, 0);
    if (source.format() == ImageSniffer::Format::jpeg) {
        if (auto page = jpegPage(source, properties)) {
            return *page;
        }
    }
    return flatePage(source, properties);
}

QPDFObjectHandle ImagesToPDF::imageObject(QPDF &document, const PicturePage &page)
{
    try {
        QPDFObjectHandle colourSpace = QPDFObjectHandle::newName(page.components == 1 ? "/DeviceGray" : "/DeviceRGB");
        if (!page.iccProfile.isEmpty()) {
            QPDFObjectHandle profile = QPDFObjectHandle::newStream(&document, bytes(page.iccProfile));
            // Must equal the number of channels in the image data; fitsProfile has matched the
            // profile to it.
            profile.getDict().replaceKey("/N", QPDFObjectHandle::newInteger(page.components));
            // For readers that cannot use the profile. It takes the plain colour space, so it is
            // set before the variable is replaced by the array below.
            profile.getDict().replaceKey("/Alternate", colourSpace);
            colourSpace = QPDFObjectHandle::newArray({ QPDFObjectHandle::newName("/ICCBased"), profile });
        }

        QPDFObjectHandle image = QPDFObjectHandle::newStream(&document);
        QPDFObjectHandle dict = image.getDict();
        dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
        dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
        dict.replaceKey("/Width", QPDFObjectHandle::newInteger(page.pixels.width()));
        dict.replaceKey("/Height", QPDFObjectHandle::newInteger(page.pixels.height()));
        dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
        dict.replaceKey("/ColorSpace", colourSpace);
        // The data is compressed already, so the filter only says how. The null stands for decode
        // parameters: the rows were deflated without a predictor and need none.
        image.replaceStreamData(bytes(page.data),
                                QPDFObjectHandle::newName(page.jpeg ? "/DCTDecode" : "/FlateDecode"),
                                QPDFObjectHandle::newNull());
        // Opacity goes into a grey image of the same size, as a PDF image has no alpha channel of
        // its own. Without a mask the picture is drawn opaque.
        if (!page.alpha.isEmpty()) {
            QPDFObjectHandle mask = QPDFObjectHandle::newStream(&document);
            QPDFObjectHandle maskDict = mask.getDict();
            maskDict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
            maskDict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
            maskDict.replaceKey("/Width", QPDFObjectHandle::newInteger(page.pixels.width()));
            maskDict.replaceKey("/Height", QPDFObjectHandle::newInteger(page.pixels.height()));
            maskDict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
            maskDict.replaceKey("/ColorSpace", QPDFObjectHandle::newName("/DeviceGray"));
            mask.replaceStreamData(
                bytes(page.alpha), QPDFObjectHandle::newName("/FlateDecode"), QPDFObjectHandle::newNull());
            dict.replaceKey("/SMask", mask);
        }
        return image;
    } catch (const std::exception &) {
        throw ActionError::failed(QStringLiteral("pdf"));
    }
}

void ImagesToPDF::addPage(QPDF &document, const PicturePage &page)
{
    QPDFObjectHandle image = imageObject(document, page);
    try {
        // The same drawing name can serve on every page, because each page has a resource
        // dictionary of its own.
        QPDFObjectHandle contents = QPDFObjectHandle::newStream(&document, placement(page).toStdString());
        QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
        xobjects.replaceKey("/Im0", image);
        QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
        resources.replaceKey("/XObject", xobjects);
        QPDFObjectHandle pageObject = QPDFObjectHandle::newDictionary();
        pageObject.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
        pageObject.replaceKey("/MediaBox",
                              QPDFObjectHandle::newArray({ QPDFObjectHandle::newInteger(0),
                                                           QPDFObjectHandle::newInteger(0),
                                                           QPDFObjectHandle::newReal(page.pageSize.width(), 4),
                                                           QPDFObjectHandle::newReal(page.pageSize.height(), 4) }));
        pageObject.replaceKey("/Resources", resources);
        pageObject.replaceKey("/Contents", contents);
        // The false argument appends the page at the end, so the order of the calls is the order
        // of the pages.
        QPDFPageDocumentHelper(document).addPage(QPDFPageObjectHelper(document.makeIndirectObject(pageObject)),
                                                 false);
    } catch (const std::exception &) {
        throw ActionError::failed(QStringLiteral("pdf"));
    }
}

ImagesToPDF::PicturePage ImagesToPDF::picturePage(const QImage &image)
{
    // This format has the bytes R, G, B, A in memory on any machine, as splitRow expects them. A
    // null image, given or left by a failed conversion, is refused before a row is touched.
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    if (rgba.isNull()) {
        throw ActionError::cannotRead(QStringLiteral("image"));
    }
    FlateSink sink;
    sink.width = rgba.width();
    sink.colourRow.resize(size_t(sink.width) * 3);
    sink.alphaRow.resize(size_t(sink.width));
    try {
        for (int y = 0; y < rgba.height(); ++y) {
            sink.splitRow(rgba.constScanLine(y));
        }
        sink.colourFlate.finish();
        sink.alphaFlate.finish();
    } catch (const std::exception &) {
        throw ActionError::failed(QStringLiteral("pdf"));
    }
    PicturePage page;
    page.pixels = rgba.size();
    page.components = 3;
    page.data = QByteArray(sink.colour.data(), qsizetype(sink.colour.size()));
    if (sink.translucent) {
        page.alpha = QByteArray(sink.alpha.data(), qsizetype(sink.alpha.size()));
    }
    // No resolution is taken from the image, so a pixel becomes a point unless the limits of
    // pageSize step in.
    page.pageSize = pageSize(page.pixels, std::nullopt);
    return page;
}

void ImagesToPDF::drawPage(const QUrl &image, QPDF &document)
{
    addPage(document, preparePage(image));
}

void ImagesToPDF::write(const QList<QUrl> &images, const QUrl &output, const std::function<void(double)> &progress)
{
    const QString path = foundation::LocalPath::ofUrl(output);
    const ActionError unwritable = ActionError::cannotWrite(QFileInfo(path).fileName());
    QPDF document;
    try {
        document.emptyPDF();
    } catch (const std::exception &) {
        throw unwritable;
    }

    // Pictures are decoded and compressed on several cores; pages are added
    // in order, one at a time.
    const qsizetype count = images.size();
    std::vector<std::optional<PicturePage>> prepared;
    // Sized once before any work is added: the tasks keep pointers to the elements, and a later
    // growth would move them.
    prepared.resize(size_t(count));
    qsizetype done = 0;
    {
        // No more workers than pictures, and at least one even for an empty list: 3 pictures on 16
        // threads give 3.
        OrderedBatch batch({}, std::min<int>(foundation::cpuPool().maxThreadCount(), int(std::max<qsizetype>(1, count))));
        for (qsizetype i = 0; i < count; ++i) {
            const QUrl url = images[i];
            auto *slot = &prepared[size_t(i)];
            // Each task writes to its own slot only, so the slots need no lock. The URL is
            // captured as a copy.
            batch.add({ [slot, url](const foundation::CancellationToken &) { *slot = preparePage(url); },
                        [&, slot] {
                            addPage(document, **slot);
                            // Frees the prepared bytes as soon as the document has its own copy,
                            // so they are not held twice until the end.
                            slot->reset();
                            ++done;
                            if (progress) {
                                // Runs from 1 / count up to 1. With no pictures this is never
                                // reached, so the count is not zero here.
                                progress(double(done) / double(count));
                            }
                        },
                        {} });
        }
        // Every page has to be in the document before it is written below.
        batch.finish();
    }

    try {
        // A system_error is a std::exception too, so its handler stands first: it passes on
        // unchanged with the system's reason, while other failures are reported as a file that
        // cannot be written.
        writeQPDFFile(document, path);
    } catch (const std::system_error &) {
        throw;
    } catch (const std::exception &) {
        throw unwritable;
    }
}

} // namespace ostrel::image
