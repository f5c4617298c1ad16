/*
 * Opens PDFs through poppler and turns their pages into opaque bitmaps. render takes the page size
 * from pageSize, lets raster derive pixels and scale from it, and brings whatever poppler returns
 * to exactly that size and format. The one piece of state shared between documents is
 * DeclaredBoxes, which reopen hands on and which is filled by a qpdf parse on first need.
 */
#include "pdfrender.h"

#include "popplersupport.h"

#include "actions/actionerror.h"
#include "foundation/localpath.h"

#include <QFile>
#include <QFileInfo>
#include <QPainter>

#include <poppler-qt6.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <cmath>
#include <mutex>
#include <vector>

namespace ostrel::pdf {

using actions::ActionError;

// Which pages declare a media box without area. Poppler replaces such a box by
// US Letter, as it does for a missing one; the rendering contract wants the
// page drawn as the empty page it declares. Read with qpdf, once per file and
// only when a page looks like that replacement.
struct DeclaredBoxes {
    // Documents made by reopen share this object, possibly on different threads. The flag lets one
    // of them parse the file while the others wait for the result.
    std::once_flag once;
    std::vector<bool> empty;
};

namespace {

// US Letter in points: 8.5 by 11 inches at 72 points each.
constexpr double kLetterWidth = 612;
constexpr double kLetterHeight = 792;

// The result is indexed by page. If qpdf fails at any point the list is cleared, so no page is
// treated as empty and poppler's sizes stand.
std::vector<bool> readEmptyBoxes(const QString &path)
{
    std::vector<bool> empty;
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processFile(foundation::LocalPath::bytes(path).constData());
        for (QPDFPageObjectHelper &page : QPDFPageDocumentHelper(pdf).getAllPages()) {
            QPDFObjectHandle box = page.getMediaBox(false);
            bool isEmpty = false;
            if (box.isRectangle()) {
                const QPDFObjectHandle::Rectangle r = box.getArrayAsRectangle();
                // One collapsed side is enough: [0 0 0 792] has height but no area.
                isEmpty = r.llx == r.urx || r.lly == r.ury;
            }
            empty.push_back(isEmpty);
        }
    } catch (const std::exception &) {
        empty.clear();
    }
    return empty;
}

bool declaresEmptyBox(DeclaredBoxes &boxes, const QString &path, int pageIndex)
{
    // A failed parse also completes the call, so it is remembered as an empty list and not
    // retried. The bounds check below then answers false for every page.
    std::call_once(boxes.once, [&] { boxes.empty = readEmptyBoxes(path); });
    return pageIndex >= 0 && static_cast<size_t>(pageIndex) < boxes.empty.size()
        && boxes.empty[static_cast<size_t>(pageIndex)];
}

// The closure carries the token's address as an integer, so the token must outlive the
// renderToImage call that uses it.
bool shouldAbort(const QVariant &closure)
{
    const auto *token = reinterpret_cast<const foundation::CancellationToken *>(closure.value<quintptr>());
    return token && token->isCancelled();
}

QImage whiteImage(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    if (!image.isNull()) {
        image.fill(Qt::white);
    }
    return image;
}

} // namespace

// m_fileName is computed from m_path because the argument has been moved from by then. This needs
// m_path to be declared before m_fileName in the class.
RenderDocument::RenderDocument(std::unique_ptr<Poppler::Document> document,
                               QString path,
                               std::shared_ptr<DeclaredBoxes> boxes)
    : m_document(std::move(document))
    , m_path(std::move(path))
    , m_fileName(QFileInfo(m_path).fileName())
    , m_boxes(std::move(boxes))
{
}

RenderDocument::RenderDocument(RenderDocument &&) noexcept = default;
RenderDocument &RenderDocument::operator=(RenderDocument &&) noexcept = default;
RenderDocument::~RenderDocument() = default;

int RenderDocument::pageCount() const
{
    return m_document->numPages();
}

std::unique_ptr<Poppler::Page> RenderDocument::page(int index) const
{
    if (index < 0 || index >= pageCount()) {
        return nullptr;
    }
    return m_document->page(index);
}

// Opens the file anew, so it can throw just as open does. Replacing the fresh boxes with this
// document's own avoids a second qpdf parse for the same file.
RenderDocument RenderDocument::reopen() const
{
    RenderDocument other = PDFRender::open(foundation::LocalPath::url(m_path));
    other.m_boxes = m_boxes;
    return other;
}

RenderDocument PDFRender::open(const QUrl &url)
{
    const QString path = foundation::LocalPath::ofUrl(url);
    std::unique_ptr<Poppler::Document> document = loadPoppler(path);
    if (!document) {
        throw ActionError::cannotRead(QFileInfo(path).fileName());
    }
    // Poppler has already tried the empty password; a document that is still
    // locked needs a real one. Nothing else may be asked of it (its page count
    // crashes poppler).
    if (document->isLocked()) {
        throw ActionError::locked(QFileInfo(path).fileName());
    }
    return RenderDocument(std::move(document), path, std::make_shared<DeclaredBoxes>());
}

QSizeF PDFRender::pageSize(const RenderDocument &document, int pageIndex)
{
    const std::unique_ptr<Poppler::Page> page = document.page(pageIndex);
    if (!page) {
        return {};
    }
    // Poppler gives the crop box already turned by the page's rotation.
    const QSizeF size = page->pageSizeF();
    // Both orientations are tested because the size is already turned. A genuine Letter page
    // passes too; it costs one parse per file and keeps its size.
    if (size == QSizeF(kLetterWidth, kLetterHeight) || size == QSizeF(kLetterHeight, kLetterWidth)) {
        if (declaresEmptyBox(*document.m_boxes, document.path(), pageIndex)) {
            return QSizeF(0, 0);
        }
    }
    return size;
}

// For 612 x 792 points at 300 dpi the longer side would be 3300 pixels. With maxPixels 2000 the
// scale drops from 4.167 to 2000 / 792 = 2.525, giving 1545 x 2000 pixels and about 182 dpi.
PageRaster PDFRender::raster(QSizeF uprightPoints, int maxPixels, double dpi)
{
    const double w = std::max(0.0, uprightPoints.width());
    const double h = std::max(0.0, uprightPoints.height());
    double scale = dpi / 72.0;
    const double longer = std::max(w, h);
    // For a page without area this is false whenever maxPixels is 0 or more, which keeps the
    // division away from a zero length. The result is then 1 x 1.
    if (static_cast<double>(maxPixels) < longer * scale) {
        scale = static_cast<double>(maxPixels) / longer;
    }
    const auto side = [](double v) { return std::max(1, static_cast<int>(std::lround(v))); };
    return { QSize(side(w * scale), side(h * scale)), scale };
}

QImage PDFRender::render(const RenderDocument &document,
                         int pageIndex,
                         int maxPixels,
                         double dpi,
                         const foundation::CancellationToken &cancellation)
{
    const std::unique_ptr<Poppler::Page> page = document.page(pageIndex);
    if (!page) {
        return {};
    }
    const QSizeF upright = pageSize(document, pageIndex);
    const PageRaster raster = PDFRender::raster(upright, maxPixels, dpi);

    QImage image;
    if (upright.width() <= 0 || upright.height() <= 0) {
        // Nothing to draw: the empty page is white.
        image = whiteImage(raster.pixels);
    } else {
        // Poppler sizes the bitmap from the resolution; asking for exactly the
        // raster's rectangle keeps the size ours whatever its rounding.
        const double resolution = raster.dpi();
        image = page->renderToImage(resolution,
                                    resolution,
                                    0,
                                    0,
                                    raster.pixels.width(),
                                    raster.pixels.height(),
                                    Poppler::Page::Rotate0,
                                    nullptr,
                                    nullptr,
                                    shouldAbort,
                                    QVariant::fromValue(reinterpret_cast<quintptr>(&cancellation)));
        // An aborted drawing may come back null or half done, so cancellation is checked before
        // the image is judged; otherwise it would pass for a failed or finished page.
        cancellation.throwIfCancelled();
        if (image.isNull()) {
            return {};
        }
        // The picture is drawn unscaled from the top left corner: missing edges stay white,
        // surplus is cut off, and transparency is blended onto white.
        if (image.size() != raster.pixels || image.hasAlphaChannel()) {
            QImage exact = whiteImage(raster.pixels);
            if (exact.isNull()) {
                return {};
            }
            QPainter painter(&exact);
            painter.drawImage(0, 0, image);
            painter.end();
            image = std::move(exact);
        }
        if (image.format() != QImage::Format_RGB32) {
            image = image.convertToFormat(QImage::Format_RGB32);
        }
    }
    if (image.isNull()) {
        return {};
    }
    // Set last, since the white replacement image does not inherit the resolution. A metre holds 1
    // / 0.0254 inches, so 300 dpi becomes 11811.
    const int dotsPerMetre = static_cast<int>(std::lround(raster.dpi() / 0.0254));
    image.setDotsPerMeterX(dotsPerMetre);
    image.setDotsPerMeterY(dotsPerMetre);
    return image;
}

} // namespace ostrel::pdf
