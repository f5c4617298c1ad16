/*
 * Lays a line of text with a soft shadow over a picture, once or as a repeated pattern. The font
 * size follows the picture's shorter side, and the margins, tile gaps and shadow all follow the
 * font size. transform measures the text, asks origins for the baseline starts, has stampOf draw
 * the text a single time, and blends that stamp in at each start. Measuring and drawing must use
 * the same font and the same dots per metre, or the stamp would not fit its text. Positions count
 * upwards from the bottom edge until transform flips them.
 */
#include "watermarkaction.h"

#include "optionvalues.h"

#include "actions/actionerror.h"
#include "foundation/posixformat.h"
#include "image/colourfit.h"
#include "image/imageiokit.h"
#include "image/vipsruntime.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <optional>

namespace ostrel::imagetools {

using actions::ActionOptions;
using actions::OptionField;
using vips::VImage;

namespace {

constexpr double kFontShare = 0.045;
constexpr double kMinimumFont = 12.0;
constexpr double kTextOpacity = 0.55;
constexpr double kShadowOpacity = 0.5;
constexpr double kShadowBlurShare = 0.2; // of the font size
// One point per pixel: the canvas is 72 dots per inch.
constexpr int kDotsPerMetre = 2835;

// Has no fallback text: a missing option or one of blanks alone comes out empty, which transform
// answers with nothingToDo.
QString watermarkText(const ActionOptions &options)
{
    return foundation::trimmedBlanks(options.value(QStringLiteral("text"))).toString();
}

QFont watermarkFont(double size)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    if (font.family().isEmpty()) {
        font = QFont(QStringLiteral("Helvetica"));
    }
    // Set after the fallback so that either font gets the size. Points equal pixels only on a
    // canvas at kDotsPerMetre.
    font.setPointSizeF(size);
    return font;
}

// The line of text once, in translucent white over its soft shadow, on a
// transparent picture just large enough for both: the stamp that is laid
// into the picture wherever the line goes. `origin` is where the line's
// baseline starts in the stamp.
struct Stamp {
    QImage pixels; // Format_RGBA8888, straight alpha
    QPoint origin;
};

// Draws the text, derives the shadow from the text's own alpha, then puts the text back on top.
// `bounds` is relative to the start of the baseline, so its top is normally negative. Gives none
// when a canvas cannot be made.
std::optional<Stamp> stampOf(const QString &text, const QFont &font, const QRectF &bounds, double blur)
{
    // CoreGraphics' blur radius spans about two standard deviations; the
    // shadow fades out within three of them.
    const double sigma = std::max(0.3, blur / 2.0);
    // The margin leaves room for the blur on every side. A 45 pixel font has a blur of 9 and a
    // sigma of 4.5, so the pad is 14 + 2 = 16.
    const int pad = int(std::ceil(3.0 * sigma)) + 2;
    // Edges are rounded outwards so that partly covered pixels stay inside the stamp.
    const int left = int(std::floor(bounds.left()));
    const int top = int(std::floor(bounds.top()));
    const int width = int(std::ceil(bounds.right())) - left + 2 * pad;
    const int height = int(std::ceil(bounds.bottom())) - top + 2 * pad;
    Stamp stamp;
    // With pad 16, left 1 and top -33, the baseline starts at (15, 49) in the stamp.
    stamp.origin = QPoint(pad - left, pad - top);

    QImage coverage = image::ImageIOKit::bitmapContext(width, height, false);
    if (coverage.isNull()) {
        return std::nullopt;
    }
    coverage.setDotsPerMeterX(kDotsPerMetre);
    coverage.setDotsPerMeterY(kDotsPerMetre);
    {
        // The inner scope ends the painter before the canvas is read below.
        QPainter painter(&coverage);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setFont(font);
        painter.setPen(QColor::fromRgbF(1, 1, 1, float(kTextOpacity)));
        painter.drawText(stamp.origin, text);
    }
    const image::Image layer = image::Image::fromQImage(coverage.convertToFormat(QImage::Format_RGBA8888));
    image::VipsRuntime::ensure();
    QImage shadow;
    try {
        VImage alpha = layer.vips().extract_band(3);
        alpha = alpha.gaussblur(sigma, VImage::option()->set("precision", VIPS_PRECISION_FLOAT));
        // The alpha already carries the text's opacity of 0.55, so the shadow reaches at most
        // about 70 of 255.
        alpha = alpha.linear(kShadowOpacity, 0.0).cast(VIPS_FORMAT_UCHAR);
        const VImage black = VImage::black(alpha.width(), alpha.height(), VImage::option()->set("bands", 3));
        shadow = image::Image(black.cast(VIPS_FORMAT_UCHAR)
                                  .bandjoin(alpha)
                                  .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB)))
                     .toQImage();
    } catch (const vips::VError &) {
        // A failed blur costs only the shadow: `shadow` stays null and the text is drawn on a
        // clear canvas instead.
        image::VipsRuntime::takeError();
    }
    QImage both = shadow.isNull() ? QImage(width, height, QImage::Format_RGBA8888_Premultiplied)
                                  : shadow.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    if (both.isNull()) {
        return std::nullopt;
    }
    if (shadow.isNull()) {
        // A QImage made from a size alone has undefined pixels, so it must be cleared before
        // painting.
        both.fill(Qt::transparent);
    }
    {
        QPainter painter(&both);
        painter.drawImage(0, 0, coverage);
    }
    // Back to straight alpha, which composite2 expects unless told otherwise.
    stamp.pixels = both.convertToFormat(QImage::Format_RGBA8888);
    return stamp;
}

} // namespace

WatermarkAction::WatermarkAction(actions::ActionDeclaration declaration)
    : ImageTransformAction(std::move(declaration))
{
}

actions::ActionInteraction WatermarkAction::interaction() const
{
    const auto choice = [](const char16_t *value, const char16_t *title) {
        return actions::OptionChoice { QString::fromUtf16(value), QString::fromUtf16(title) };
    };
    return actions::ActionInteraction::options(
        { OptionField(QStringLiteral("text"),
                      QStringLiteral("tool.watermark.text"),
                      OptionField::text(QStringLiteral("tool.watermark.placeholder")),
                      QStringLiteral("© Ostrel")),
          OptionField(QStringLiteral("position"),
                      QStringLiteral("tool.watermark.position"),
                      OptionField::choice({ choice(u"br", u"position.bottomRight"),
                                            choice(u"bl", u"position.bottomLeft"),
                                            choice(u"center", u"position.center"),
                                            choice(u"tile", u"position.tile") }),
                      QStringLiteral("br")) });
}

QString WatermarkAction::outputSuffix(const ActionOptions &) const
{
    return QStringLiteral("watermarked");
}

double WatermarkAction::fontSize(int width, int height)
{
    // The minimum takes over when the shorter side is below about 267 pixels; a 2000 x 1000
    // picture gets 45.
    return std::max(double(std::min(width, height)) * kFontShare, kMinimumFont);
}

// Gives the baseline starts, measured from the bottom left corner with y upwards. `f` is the font
// size and serves as the margin. Any position not known here means bottom right.
QList<QPointF> WatermarkAction::origins(const QString &position, QSizeF bounds, int width, int height, double f)
{
    const double bw = bounds.width();
    const double bh = bounds.height();
    if (position == u"bl") {
        return { QPointF(f, f) };
    }
    if (position == u"center") {
        return { QPointF((width - bw) * 0.5, (height - bh) * 0.5) };
    }
    if (position != u"tile") {
        return { QPointF(width - bw - f, f) };
    }
    QList<QPointF> points;
    // As fontSize never gives less than 12, this concerns only pictures at most 12 pixels high;
    // transform then returns the picture without a mark.
    if (!(height > f)) {
        return points;
    }
    const double rowStep = bh + 3 * f;
    const double columnStep = bw + 3 * f;
    int row = 0;
    for (double y = f; y < height; y += rowStep, ++row) {
        // Rows begin one step left of the margin, and odd rows shift by half a step, which
        // staggers the pattern. With f 45 and text 300 wide the step is 435: even rows start at
        // -390, 45, 480 and odd rows at -172.5, 262.5, 697.5.
        const double start = f - columnStep + ((row % 2) ? columnStep / 2 : 0);
        for (double x = start; x < width; x += columnStep) {
            points.append(QPointF(x, y));
        }
    }
    return points;
}

image::Image WatermarkAction::transform(const image::Image &image, const ActionOptions &options) const
{
    const QString text = watermarkText(options);
    if (text.isEmpty()) {
        throw actions::ActionError::nothingToDo();
    }
    const int w = image.width();
    const int h = image.height();
    const double f = fontSize(w, h);
    const QFont font = watermarkFont(f);
    // Measured as drawn: one point per pixel.
    QImage device(1, 1, QImage::Format_RGBA8888_Premultiplied);
    // The one-pixel device only lends its resolution to the measurement; nothing is drawn on it.
    device.setDotsPerMeterX(kDotsPerMetre);
    device.setDotsPerMeterY(kDotsPerMetre);
    const QRectF bounds = QFontMetricsF(font, &device).tightBoundingRect(text);
    const QList<QPointF> points = origins(options.value(QStringLiteral("position"), QStringLiteral("br")),
                                          bounds.size(),
                                          w,
                                          h,
                                          f);
    image::VipsRuntime::ensure();
    try {
        const VImage base = image::ColourFit::toSRGB8(image.frame(0).vips());
        if (points.isEmpty()) {
            return image::Image(base);
        }
        const auto stamp = stampOf(text, font, bounds, kShadowBlurShare * f);
        if (!stamp) {
            throw actions::ActionError::failed(QStringLiteral("watermark"));
        }
        const VImage overlay = image::Image::fromQImage(stamp->pixels).vips();
        const QRect picture(0, 0, w, h);
        // The picture is never drawn into: each stamp is blended with the
        // piece of the picture under it, and the pieces are laid into the
        // picture as the writer reads it, so a huge picture costs little
        // more memory than the stamp. Stamps never overlap (the line repeats
        // three font sizes apart, its shadow reaches less than one).
        VImage result = base;
        // In a picture 1000 high, a start of (45, 45) becomes (45, 955) from the top; with a stamp
        // origin of (15, 49) the stamp's corner lands at (30, 906).
        for (const QPointF &p : points) {
            // Baselines are given from the bottom edge, y upwards; the stamp
            // lands on whole pixels.
            const QPoint at = QPoint(int(std::lround(p.x())), int(std::lround(h - p.y()))) - stamp->origin;
            // Cut to the picture because extract_area fails outside its image. Tiles that lie
            // wholly outside, such as the first of each even row, are skipped.
            const QRect area = QRect(at, stamp->pixels.size()).intersected(picture);
            if (area.isEmpty()) {
                continue;
            }
            // Taken from `base`, not `result`, so an overlapping stamp would wipe out part of an
            // earlier one. The steps in origins must stay wide enough to prevent that.
            const VImage under = base.extract_area(area.x(), area.y(), area.width(), area.height());
            // The offset into the stamp is what the cut removed: a stamp at x -187 is read from
            // its column 187.
            const VImage mark = overlay.extract_area(area.x() - at.x(), area.y() - at.y(), area.width(), area.height());
            VImage blended = under.composite2(mark, VIPS_BLEND_MODE_OVER).cast(VIPS_FORMAT_UCHAR);
            // composite2 adds an alpha band; a picture without one drops it again so that the
            // piece matches the picture it is inserted into.
            if (base.bands() == 3) {
                blended = blended.extract_band(0, VImage::option()->set("n", 3));
            }
            result = result.insert(blended, area.x(), area.y());
        }
        return image::Image(result.copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB)));
    } catch (const vips::VError &) {
        image::VipsRuntime::takeError();
        throw actions::ActionError::failed(QStringLiteral("watermark"));
    }
}

} // namespace ostrel::imagetools
