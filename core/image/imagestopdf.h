#pragma once

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QSizeF>
#include <QUrl>

#include <functional>
#include <optional>

class QImage;
class QPDF;
class QPDFObjectHandle;

namespace ostrel::image {

// Pictures as PDF pages, one picture per page, built with qpdf. JPEG files
// are embedded as they are (DCTDecode, metadata segments dropped, the stored
// orientation applied by the page's drawing); every other picture is
// decoded upright, converted to 8-bit sRGB and Flate-compressed, its alpha
// as a soft mask.
//
// Page size: the picture at its recorded horizontal resolution (72 dpi when
// there is none), scaled so the longer page side is at most 14400 pt and at
// least 144 pt.
//
// The page writer works on any open qpdf document, in memory: merging PDFs
// adds picture pages with `drawPage` (or, to prepare pictures on several
// threads, `preparePage` there and `addPage` in order on one).
class ImagesToPDF final {
public:
    ImagesToPDF() = delete;

    // One picture made ready to be a page; independent of any document.
    struct PicturePage {
        QSizeF pageSize;         // points
        QSize pixels;            // of the embedded image, as stored
        int components = 3;      // 1 grey, 3 colour
        QByteArray data;         // DCTDecode or FlateDecode data
        bool jpeg = false;       // data is a JPEG stream
        QByteArray iccProfile;   // embedded with the image when not empty
        QByteArray alpha;        // Flate-compressed soft mask, or empty
        quint32 orientation = 1; // how the stored image is turned on the page
    };

    // Writes one PDF with a page per picture, in order; progress (pages done
    // ÷ pictures) after each page. Throws ActionError::cannotWrite naming the
    // output when it cannot be written, the errors of `preparePage`. What was
    // written is left for the caller to remove (ImageOutput::writeOrRemove).
    static void write(const QList<QUrl> &images,
                      const QUrl &output,
                      const std::function<void(double)> &progress = {});

    // Adds one page holding the picture to `document`. Every failure happens
    // before the page is added, so a failed call leaves no page behind and
    // the document stays usable. Throws ActionError::cannotRead naming the
    // file, or "image" when it does not decode.
    static void drawPage(const QUrl &image, QPDF &document);

    // The two halves of drawPage. `preparePage` does all the work (decode,
    // compress) and may run on any thread; `addPage` only builds the page's
    // objects. Both throw like drawPage.
    static PicturePage preparePage(const QUrl &image);
    static void addPage(QPDF &document, const PicturePage &page);

    // A picture already decoded, made ready the same way (sRGB samples, the
    // alpha as a soft mask when any pixel is not opaque), its page size as
    // if at 72 dpi. Any thread.
    static PicturePage picturePage(const QImage &image);
    // The picture as one image XObject of `document` (its soft mask
    // included), to be drawn by any number of pages. Throws
    // ActionError::failed("pdf") when qpdf refuses it.
    static QPDFObjectHandle imageObject(QPDF &document, const PicturePage &page);

    // The page size of a picture of `pixels` (upright) at `dpi` (none or not
    // positive: 72).
    static QSizeF pageSize(QSize pixels, std::optional<double> dpi);
};

} // namespace ostrel::image
