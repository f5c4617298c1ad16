#pragma once

#include "renderdocument.h"

#include "foundation/cancellation.h"

#include <QImage>
#include <QSize>
#include <QSizeF>
#include <QUrl>

namespace ostrel::pdf {

// The bitmap a page is rendered into: its size in pixels and the scale from
// points to pixels that was really used.
struct PageRaster {
    QSize pixels;
    double scale = 1;
    // The resolution really used, in dots per inch.
    double dpi() const { return scale * 72.0; }
    bool operator==(const PageRaster &) const = default;
};

// Renders PDF pages into opaque bitmaps at a given resolution, never larger
// than a given number of pixels on the longer side. Stateless; every function
// may be called from any thread, each with its own RenderDocument.
class PDFRender final {
public:
    PDFRender() = delete;

    // Opens the PDF at `url`, unlocking an encrypted file with the empty
    // password (so a file protected only by an owner password opens). Throws
    // ActionError::cannotRead when it cannot be opened, ActionError::locked
    // when it needs a password. The page count is not examined.
    static RenderDocument open(const QUrl &url);

    // The page's upright size in points: its crop box, width and height
    // exchanged when the page is turned by a quarter; 0 x 0 for a page whose
    // declared box has no area.
    static QSizeF pageSize(const RenderDocument &document, int pageIndex);

    // The bitmap for an upright page size: scale dpi / 72, lowered so the
    // longer side is exactly `maxPixels` when it would be larger; each side
    // rounded half away from zero and at least 1 pixel.
    static PageRaster raster(QSizeF uprightPoints, int maxPixels, double dpi);

    // Renders page `pageIndex` (from 0) on white, antialiased, into an opaque
    // image of exactly `raster(...)` pixels whose dots per metre record the
    // resolution really used. A null image when the page cannot be fetched or
    // no bitmap can be made. Throws CancelledError when `cancellation` stops
    // the drawing.
    static QImage render(const RenderDocument &document,
                         int pageIndex,
                         int maxPixels,
                         double dpi,
                         const foundation::CancellationToken &cancellation = {});
};

} // namespace ostrel::pdf
