#pragma once

#include "image.h"
#include "imageframe.h"
#include "imageproperties.h"
#include "imagesource.h"

#include "foundation/cancellation.h"

#include <QColor>
#include <QColorSpace>
#include <QImage>
#include <QList>
#include <QSizeF>
#include <QUrl>

#include <optional>

namespace ostrel::image {

// How the program reads and writes every raster picture: opening a file,
// reading its properties, decoding it upright (optionally scaled down),
// writing one or more frames, flattening alpha, choosing the metadata that
// survives re-encoding, redrawing at a size, and blank canvases for QPainter
// in the one shared colour space, sRGB.
//
// Everything is synchronous and may be called from any thread; each call
// works on its own objects. Pictures are computed lazily: a decode costs
// little until its pixels are read, and failures to decode the pixels of a
// file whose header was fine surface where the pixels are used (writing).
class ImageIOKit final {
public:
    ImageIOKit() = delete;

    // Opens a file. Throws ActionError::cannotRead with the URL's last path
    // component when it holds no picture this program reads.
    static ImageSource source(const QUrl &url);
    // The properties of picture `index` (empty when there are none).
    static ImageProperties properties(const ImageSource &source, int index);
    // The stored orientation, 1 when missing.
    static quint32 orientation(const ImageSource &source, int index);
    // The stored pixel size (before orientation); 0 for what is unknown.
    static QSizeF pixelSize(const ImageSource &source, int index);

    // Picture `index` turned upright. With `full` on it keeps its own size;
    // with it off its longer side is at most `maxPixelSize` (never
    // enlarged). Throws ActionError::cannotRead naming the file.
    static Image image(const ImageSource &source, int index, int maxPixelSize, bool full);
    // Picture `index` as stored, orientation not applied. Throws
    // ActionError::cannotRead naming the file.
    static Image fullImage(const ImageSource &source, int index);

    // Writes `frames` as one file of type `typeIdentifier` ("public.png").
    // Throws ActionError::encoderUnavailable naming the type's upper-case
    // extension ("PNG"), or the identifier itself for an unknown type, when
    // the type cannot be written or writing fails; CancelledError when
    // `cancellation` stopped it. A partly written file is left for the caller
    // to remove (ImageOutput::writeOrRemove does).
    static void write(const QList<ImageFrame> &frames,
                      const QUrl &url,
                      const QString &typeIdentifier,
                      const DestinationProperties &destination = {},
                      const foundation::CancellationToken &cancellation = {});

    // `image` unchanged when it has no alpha, else composited onto the opaque
    // colour (8-bit sRGB).
    static Image flatten(const Image &image, const QColor &colour);

    // What of a picture's properties is written again when it is re-encoded:
    // Exif (its GPS block included; the embedded thumbnail, makers' notes
    // other than Apple's, and XMP, IPTC or Photoshop blocks inside it never),
    // the IPTC records (not the other Photoshop image resources beside them)
    // and the resolution. XMP, the colour profile's name, format-specific
    // data and writer settings are dropped. Nothing kept holds a picture, so
    // a re-encoded crop or redaction shows nothing of what it left out. The
    // orientation is the given one when `keepOrientation` is on and there is
    // one, else 1; callers that decoded the pixels upright pass it off.
    static ImageProperties keptMetadata(const ImageProperties &properties, bool keepOrientation);

    // `image` stretched to width × height pixels, each rounded (halves away
    // from zero) and at least 1, in 8-bit sRGB; transparent areas become black
    // when `keepAlpha` is off. None when it cannot be made.
    static std::optional<Image> redraw(const Image &image, bool keepAlpha, double width, double height);
    // `image` fitted into a transparent side × side square (side at least
    // 1): scaled by the smaller of side ÷ width and side ÷ height and
    // centred. None when it cannot be made.
    static std::optional<Image> squareIcon(const Image &image, int side);

    // A blank canvas for QPainter in sRGB: Format_RGBX8888, black, when
    // opaque; Format_RGBA8888_Premultiplied, transparent, otherwise. Sides
    // below 1 become 1. Null when it cannot be allocated.
    static QImage bitmapContext(int width, int height, bool opaque);
    static const QColorSpace &sRGB();

    static bool hasAlpha(const Image &image) { return image.hasAlpha(); }
    // True for the orientations 5 to 8, which turn the picture a quarter.
    static bool swapsAxes(quint32 orientation) { return orientation >= 5 && orientation <= 8; }
};

} // namespace ostrel::image
