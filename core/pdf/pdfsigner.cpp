#include "pdfsigner.h"

#include "qpdfsupport.h"

#include "actions/actionerror.h"
#include "files/filenames.h"
#include "foundation/posixformat.h"
#include "foundation/wipe.h"
#include "image/imagestopdf.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace ostrel::pdf {

using actions::ActionError;
using files::FileNames;

namespace {

// The longest Base64 text that can decode to maxSignatureBytes; anything
// longer is refused before it is decoded.
constexpr qsizetype kMaxBase64Length = (PDFSigner::maxSignatureBytes + 2) / 3 * 4;

// A quarter-turn rotation in 0…359; anything else draws unturned, as
// viewers draw it.
int quarterTurn(int degrees)
{
    const int r = ((degrees % 360) + 360) % 360;
    return r % 90 == 0 ? r : 0;
}

QRectF normalizedRectangle(QPDFObjectHandle box)
{
    if (!box.isRectangle()) {
        return {};
    }
    const QPDFObjectHandle::Rectangle r = box.getArrayAsRectangle();
    return QRectF(QPointF(std::min(r.llx, r.urx), std::min(r.lly, r.ury)),
                  QPointF(std::max(r.llx, r.urx), std::max(r.lly, r.ury)));
}

// What of the page is shown and how it is turned: the crop box cut to the
// media box (as viewers show it), and /Rotate.
struct PageGeometry {
    QRectF box;
    int rotation = 0;
};

PageGeometry geometryOf(QPDFPageObjectHelper &page)
{
    PageGeometry geometry;
    const QRectF media = normalizedRectangle(page.getMediaBox());
    const QRectF crop = normalizedRectangle(page.getCropBox());
    geometry.box = crop.isValid() ? (media.isValid() ? crop.intersected(media) : crop) : media;
    QPDFObjectHandle rotate = page.getAttribute("/Rotate", false);
    if (rotate.isInteger()) {
        geometry.rotation = quarterTurn(static_cast<int>(std::clamp<long long>(rotate.getIntValue(), -3600, 3600)));
    }
    return geometry;
}

// The drawing of the picture into `target` (unrotated page space), turned
// by `rotation` so that it reads upright on the page as shown: the image's
// unit square scaled to its drawing size, centred on the origin, turned
// anticlockwise, then moved to the target's centre.
QString stampDrawing(const QRectF &target, int rotation, const std::string &name)
{
    const bool quarter = rotation == 90 || rotation == 270;
    const double dw = quarter ? target.height() : target.width();
    const double dh = quarter ? target.width() : target.height();
    const double cosine = rotation == 0 ? 1 : rotation == 180 ? -1 : 0;
    const double sine = rotation == 90 ? 1 : rotation == 270 ? -1 : 0;
    const QPointF centre = target.center();
    const double m[6] = {
        dw * cosine,
        dw * sine,
        -dh * sine,
        dh * cosine,
        centre.x() - dw / 2 * cosine + dh / 2 * sine,
        centre.y() - dw / 2 * sine - dh / 2 * cosine,
    };
    QString text = QStringLiteral("q");
    for (double value : m) {
        text += u' ' + foundation::formatFixed(value == 0 ? 0.0 : value, 4);
    }
    return text + u" cm " + QString::fromStdString(name) + u" Do Q\n";
}

void stampPage(QPDF &pdf, QPDFPageObjectHelper &page, QPDFObjectHandle &image, const QList<imageedit::NormalizedRect> &rects)
{
    const PageGeometry geometry = geometryOf(page);
    QPDFObjectHandle pageObject = page.getObjectHandle();
    QPDFObjectHandle resources = page.getAttribute("/Resources", true);
    if (!resources.isDictionary()) {
        resources = QPDFObjectHandle::newDictionary();
        pageObject.replaceKey("/Resources", resources);
    }
    QPDFObjectHandle xobjects = resources.getKey("/XObject");
    if (!xobjects.isDictionary()) {
        xobjects = QPDFObjectHandle::newDictionary();
        resources.replaceKey("/XObject", xobjects);
    } else if (xobjects.isIndirect()) {
        // Other pages may share it; the picture is this page's resource.
        xobjects = xobjects.shallowCopy();
        resources.replaceKey("/XObject", xobjects);
    }
    int suffix = 0;
    const std::string name = resources.getUniqueResourceName("/Sig", suffix);
    xobjects.replaceKey(name, image);

    QString drawing = QStringLiteral("\nQ\n");
    for (const imageedit::NormalizedRect &rect : rects) {
        drawing += stampDrawing(PDFSigner::pageRect(geometry.rotation, rect, geometry.box), geometry.rotation, name);
    }
    // The page's own drawing is closed off in its own graphics state, so
    // whatever state it leaves behind does not move or clip the stamps.
    page.addPageContents(QPDFObjectHandle::newStream(&pdf, std::string("q\n")), true);
    page.addPageContents(QPDFObjectHandle::newStream(&pdf, drawing.toStdString()), false);
}

} // namespace

std::optional<QString> PDFSigner::signaturePNGBase64(const QImage &image)
{
    if (image.isNull()) {
        return std::nullopt;
    }
    // A bare copy of the pixels: no text chunks, colour space or resolution
    // of the source reach the file.
    const QImage pixels = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    const QImage bare = QImage(pixels.constBits(), pixels.width(), pixels.height(), pixels.bytesPerLine(), pixels.format())
                            .copy();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (bare.isNull() || !writer.write(bare)) {
        return std::nullopt;
    }
    return QString::fromLatin1(png.toBase64());
}

std::optional<QImage> PDFSigner::signatureImage(QStringView base64)
{
    if (base64.size() > kMaxBase64Length) {
        return std::nullopt;
    }
    QByteArray ascii;
    ascii.reserve(base64.size());
    for (QChar c : base64) {
        if (c.unicode() > 0x7f) {
            foundation::wipe(ascii);
            return std::nullopt;
        }
        ascii.append(static_cast<char>(c.unicode()));
    }
    std::optional<QImage> image = signatureImage(QByteArrayView(ascii));
    foundation::wipe(ascii);
    return image;
}

std::optional<QImage> PDFSigner::signatureImage(QByteArrayView base64)
{
    if (base64.size() > kMaxBase64Length) {
        return std::nullopt;
    }
    auto decoded = QByteArray::fromBase64Encoding(base64.toByteArray(), QByteArray::AbortOnBase64DecodingErrors);
    QByteArray data = std::move(decoded.decoded);
    const auto refuse = [&data]() -> std::optional<QImage> {
        foundation::wipe(data);
        return std::nullopt;
    };
    if (decoded.decodingStatus != QByteArray::Base64DecodingStatus::Ok || data.isEmpty()
        || data.size() > maxSignatureBytes) {
        return refuse();
    }
    // PNG, and JPEG as a courtesy, judged by their first bytes: never a
    // format whose reader can load other files (an SVG names pictures by
    // their paths).
    const char *format = nullptr;
    if (data.startsWith(QByteArrayView("\x89PNG\r\n\x1a\n"))) {
        format = "png";
    } else if (data.startsWith(QByteArrayView("\xff\xd8\xff"))) {
        format = "jpeg";
    } else {
        return refuse();
    }
    QImage image;
    {
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, format);
        reader.setDecideFormatFromContent(false);
        // A small file may declare a huge picture: the header is asked
        // first, and the decoder may not allocate more than that many pixels
        // need in any case.
        const QSize declared = reader.size();
        if (declared.isValid() && qint64(declared.width()) * declared.height() > maxSignaturePixels) {
            return refuse();
        }
        reader.setAllocationLimit(static_cast<int>(maxSignaturePixels * 4 / (1024 * 1024)) + 1);
        image = reader.read();
    }
    foundation::wipe(data);
    if (image.isNull() || qint64(image.width()) * image.height() > maxSignaturePixels) {
        return std::nullopt;
    }
    return image;
}

QRectF PDFSigner::pageRect(int rotation, const imageedit::NormalizedRect &rect, const QRectF &box)
{
    const double x = rect.x;
    const double y = rect.y;
    const double x2 = rect.x + rect.w;
    const double y2 = rect.y + rect.h;
    const double W = box.width();
    const double H = box.height();
    QPointF p;
    QPointF q;
    switch (quarterTurn(rotation)) {
    case 90:
        p = { y * W, x * H };
        q = { y2 * W, x2 * H };
        break;
    case 180:
        p = { (1 - x) * W, y * H };
        q = { (1 - x2) * W, y2 * H };
        break;
    case 270:
        p = { (1 - y) * W, (1 - x) * H };
        q = { (1 - y2) * W, (1 - x2) * H };
        break;
    default:
        p = { x * W, (1 - y) * H };
        q = { x2 * W, (1 - y2) * H };
        break;
    }
    return QRectF(std::min(p.x(), q.x()) + box.x(),
                  std::min(p.y(), q.y()) + box.y(),
                  std::abs(p.x() - q.x()),
                  std::abs(p.y() - q.y()));
}

void PDFSigner::sign(const QUrl &input,
                     const QString &writePath,
                     const QString &outputName,
                     const QImage &signature,
                     const QList<SignaturePlacement> &placements,
                     const foundation::CancellationToken &cancellation)
{
    const QString path = input.toLocalFile();
    const std::unique_ptr<QPDF> pdf = openInputQPDF(path, FileNames::fileName(path), false);
    std::vector<QPDFPageObjectHelper> pages;
    try {
        pages = QPDFPageDocumentHelper(*pdf).getAllPages();
    } catch (const std::exception &) {
        throw ActionError::cannotRead(FileNames::fileName(path));
    }

    // Each page's stamps in placement order, the pages in ascending order.
    std::map<int, QList<imageedit::NormalizedRect>> stamps;
    for (const SignaturePlacement &placement : placements) {
        if (placement.page >= 0 && static_cast<size_t>(placement.page) < pages.size()) {
            stamps[placement.page].append(placement.rect);
        }
    }
    if (stamps.empty()) {
        throw ActionError::nothingToDo();
    }

    QPDFObjectHandle image = image::ImagesToPDF::imageObject(*pdf, image::ImagesToPDF::picturePage(signature));
    for (const auto &[index, rects] : stamps) {
        cancellation.throwIfCancelled();
        try {
            stampPage(*pdf, pages[static_cast<size_t>(index)], image, rects);
        } catch (const std::exception &) {
            throw ActionError::failed(QStringLiteral("pdf"));
        }
    }
    cancellation.throwIfCancelled();
    writeQPDF(*pdf, writePath, outputName);
}

} // namespace ostrel::pdf
