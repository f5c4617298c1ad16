#pragma once

#include "signatureplacement.h"

#include "foundation/cancellation.h"

#include <QByteArrayView>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringView>
#include <QUrl>

#include <optional>

namespace ostrel::pdf {

// Stamping a signature picture onto pages of a PDF, and the picture's text
// form ("signature" option, remembered signature). The stamp is drawn over
// the page as it stands: the page's own contents, links, form fields,
// annotations and boxes are kept, and the picture is embedded once for the
// whole document. Stateless; every function may be called from any thread.
class PDFSigner final {
public:
    PDFSigner() = delete;

    // The largest picture file the text form may carry, and the most pixels
    // a picture may declare before it is decoded.
    static constexpr qsizetype maxSignatureBytes = 7'999'999;
    static constexpr qint64 maxSignaturePixels = 40'000'000;

    // `image` as one PNG (no text chunks, no colour profile) in Base64 on one
    // line. None when it cannot be encoded.
    static std::optional<QString> signaturePNGBase64(const QImage &image);

    // The picture in a Base64 text: strict decoding (nothing outside the
    // alphabet, line breaks included), at most maxSignatureBytes of data of a
    // PNG (or JPEG) file, a header that declares at most maxSignaturePixels,
    // and the first picture of it decoded. None on any failure. The decoded bytes are wiped before
    // this returns.
    static std::optional<QImage> signatureImage(QStringView base64);
    static std::optional<QImage> signatureImage(QByteArrayView base64);

    // Where a placement marked on the page as shown lands on the unrotated
    // page: `rotation` in degrees (reduced into 0…359; what is not a quarter
    // turn counts as 0), `box` the page's visible box in its own coordinates
    // (origin bottom-left).
    static QRectF pageRect(int rotation, const imageedit::NormalizedRect &rect, const QRectF &box);

    // Writes `input` with the picture on every placement whose page exists
    // into `writePath`; each page is changed once, in page order, the
    // pictures upright as the page is shown. Throws ActionError::locked or
    // cannotRead naming the input, nothingToDo when no placement is on an
    // existing page, failed("pdf") when a page cannot take the stamp,
    // cannotWrite naming `outputName`, CancelledError between pages.
    static void sign(const QUrl &input,
                     const QString &writePath,
                     const QString &outputName,
                     const QImage &signature,
                     const QList<SignaturePlacement> &placements,
                     const foundation::CancellationToken &cancellation = {});
};

} // namespace ostrel::pdf
