#include "watermarkaction.h"

#include "optionvalues.h"

#include "actions/actionerror.h"
#include "foundation/posixformat.h"
#include "image/imageiokit.h"
#include "image/vipsruntime.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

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
    font.setPointSizeF(size);
    return font;
}

// The shadow of the text drawn in `coverage` (its alpha channel): black,
// blurred by the shadow radius, at the shadow's opacity.
QImage shadowOf(const QImage &coverage, double blur)
{
    QImage straight = coverage.convertToFormat(QImage::Format_RGBA8888);
    const image::Image layer = image::Image::fromQImage(straight);
    image::VipsRuntime::ensure();
    try {
        VImage alpha = layer.vips().extract_band(3);
        // CoreGraphics' blur radius spans about two standard deviations.
        alpha = alpha.gaussblur(std::max(0.3, blur / 2.0), VImage::option()->set("precision", VIPS_PRECISION_FLOAT));
        alpha = alpha.linear(kShadowOpacity, 0.0).cast(VIPS_FORMAT_UCHAR);
        const VImage black = VImage::black(alpha.width(), alpha.height(), VImage::option()->set("bands", 3));
        const VImage shadow = black.cast(VIPS_FORMAT_UCHAR)
                                  .bandjoin(alpha)
                                  .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
        return image::Image(shadow).toQImage();
    } catch (const vips::VError &) {
        image::VipsRuntime::takeError();
        return {};
    }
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
    return std::max(double(std::min(width, height)) * kFontShare, kMinimumFont);
}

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
    if (!(height > f)) {
        return points;
    }
    const double rowStep = bh + 3 * f;
    const double columnStep = bw + 3 * f;
    int row = 0;
    for (double y = f; y < height; y += rowStep, ++row) {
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
    const QImage source = image.toQImage();
    if (source.isNull()) {
        throw actions::ActionError::failed(QStringLiteral("watermark"));
    }
    const bool alpha = image.hasAlpha();
    QImage canvas = source.convertToFormat(alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (canvas.isNull()) {
        throw actions::ActionError::failed(QStringLiteral("watermark"));
    }
    canvas.setDotsPerMeterX(kDotsPerMetre);
    canvas.setDotsPerMeterY(kDotsPerMetre);
    const int w = canvas.width();
    const int h = canvas.height();
    const double f = fontSize(w, h);
    const QFont font = watermarkFont(f);
    const QFontMetricsF metrics(font, &canvas);
    const QRectF bounds = metrics.tightBoundingRect(text);
    const QList<QPointF> points = origins(options.value(QStringLiteral("position"), QStringLiteral("br")),
                                          bounds.size(),
                                          w,
                                          h,
                                          f);
    if (points.isEmpty()) {
        return image::Image::fromQImage(canvas);
    }

    // The text's coverage, drawn once for the shadow and once for itself.
    QImage coverage = image::ImageIOKit::bitmapContext(w, h, false);
    coverage.setDotsPerMeterX(kDotsPerMetre);
    coverage.setDotsPerMeterY(kDotsPerMetre);
    if (coverage.isNull()) {
        throw actions::ActionError::failed(QStringLiteral("watermark"));
    }
    {
        QPainter painter(&coverage);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setFont(font);
        painter.setPen(QColor::fromRgbF(1, 1, 1, float(kTextOpacity)));
        for (const QPointF &p : points) {
            // Baselines are given from the bottom edge, y upwards.
            painter.drawText(QPointF(p.x(), h - p.y()), text);
        }
    }
    const QImage shadow = shadowOf(coverage, kShadowBlurShare * f);
    {
        QPainter painter(&canvas);
        if (!shadow.isNull()) {
            painter.drawImage(0, 0, shadow);
        }
        painter.drawImage(0, 0, coverage);
    }
    const image::Image result = image::Image::fromQImage(canvas);
    if (result.isNull()) {
        throw actions::ActionError::failed(QStringLiteral("watermark"));
    }
    return result;
}

} // namespace ostrel::imagetools
