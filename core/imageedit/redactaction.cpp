#include "redactaction.h"

#include "normalizedrect.h"

#include "actions/actionerror.h"
#include "image/imageiokit.h"
#include "image/vipsruntime.h"

#include <QPainter>

#include <algorithm>

namespace ostrel::imageedit {

using actions::ActionError;

namespace {

QList<NormalizedRect> rectanglesOf(const QString &text)
{
    QList<NormalizedRect> rects;
    for (QStringView piece : QStringView(text).split(u';', Qt::SkipEmptyParts)) {
        if (const auto rect = NormalizedRect::parse(piece)) {
            rects.append(*rect);
        }
    }
    return rects;
}

// The box shrunk to one pixel per block, cut from the unchanged source so
// overlapping boxes never compound; none when it cannot be made.
std::optional<QImage> pixelatedPiece(const image::Image &source, const QRect &box)
{
    const QRect piece = box.intersected(QRect(0, 0, source.width(), source.height()));
    if (piece.isEmpty()) {
        return std::nullopt;
    }
    image::Image cut;
    try {
        cut = image::Image(source.vips().extract_area(piece.x(), piece.y(), piece.width(), piece.height()));
    } catch (const vips::VError &) {
        image::VipsRuntime::takeError();
        return std::nullopt;
    }
    const RedactAction::Pixelation pixelation = RedactAction::pixelation(box.width(), box.height());
    const auto small = image::ImageIOKit::redraw(cut, true, pixelation.small.width(), pixelation.small.height());
    if (!small) {
        return std::nullopt;
    }
    const QImage pixels = small->toQImage();
    if (pixels.isNull()) {
        return std::nullopt;
    }
    return pixels;
}

} // namespace

actions::ActionInteraction RedactAction::interaction() const
{
    return actions::ActionInteraction::editor(actions::EditorKind::redact);
}

QString RedactAction::outputSuffix(const actions::ActionOptions &) const
{
    return QStringLiteral("redacted");
}

RedactAction::Pixelation RedactAction::pixelation(int width, int height)
{
    Pixelation result;
    result.block = std::max(8, std::min(width, height) / 6);
    result.small = QSize(std::max(1, width / result.block), std::max(1, height / result.block));
    return result;
}

image::Image RedactAction::transform(const image::Image &image, const actions::ActionOptions &options) const
{
    const QList<NormalizedRect> rects = rectanglesOf(options.value(QStringLiteral("rects")));
    if (rects.isEmpty()) {
        throw ActionError::nothingToDo();
    }
    image::VipsRuntime::ensure();
    const int width = image.width();
    const int height = image.height();
    QImage canvas = image::ImageIOKit::bitmapContext(width, height, !image::ImageIOKit::hasAlpha(image));
    const QImage source = image.toQImage();
    if (canvas.isNull() || source.isNull()) {
        throw ActionError::failed(QStringLiteral("redact"));
    }
    const bool pixelate = options.value(QStringLiteral("style")) == u"pixelate";
    {
        QPainter painter(&canvas);
        painter.drawImage(QPointF(0, 0), source);
        for (const NormalizedRect &rect : rects) {
            const QRect box = rect.pixelRect(width, height);
            if (pixelate) {
                if (const auto small = pixelatedPiece(image, box)) {
                    // Without smoothing every small pixel becomes one flat block.
                    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
                    painter.drawImage(QRectF(box), *small);
                    continue;
                }
            }
            painter.fillRect(box, QColor(0, 0, 0));
        }
    }
    const image::Image result = image::Image::fromQImage(canvas);
    if (result.isNull()) {
        throw ActionError::failed(QStringLiteral("redact"));
    }
    return result;
}

} // namespace ostrel::imageedit
