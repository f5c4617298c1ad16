#include "redactaction.h"

#include "normalizedrect.h"

#include "actions/actionerror.h"
#include "image/colourfit.h"
#include "image/imageiokit.h"
#include "image/vipsruntime.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace ostrel::imageedit {

using actions::ActionError;
using vips::VImage;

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

// What replaces the box `box` of `base` (8-bit sRGB) when it is pixelated:
// the box shrunk to one pixel per block, cut from the unchanged picture so
// overlapping boxes never compound, each of its pixels stretched back over
// its block. None when it cannot be made.
std::optional<VImage> pixelated(const VImage &base, const QRect &box)
{
    const image::Image piece(base.extract_area(box.x(), box.y(), box.width(), box.height()));
    const auto small = RedactAction::blocks(piece, box.size());
    if (!small) {
        return std::nullopt;
    }
    // Small, so made once here rather than again for every strip the writer
    // asks of the box.
    const VImage blocks = small->vips().copy_memory();
    // Output pixel (x, y) shows small pixel (⌊(x + ½) · sw ÷ bw⌋, ⌊(y + ½) · sh ÷ bh⌋):
    // every small pixel becomes one flat block.
    const VImage map = ((VImage::xyz(box.width(), box.height()) + 0.5)
                        * std::vector<double> { double(blocks.width()) / box.width(),
                                                double(blocks.height()) / box.height() })
                           .floor();
    // Nearest sampling mixes nothing, so alpha needs no premultiplying.
    VImage patch = blocks.mapim(map,
                                VImage::option()
                                    ->set("interpolate", vips::VInterpolate::new_from_name("nearest"))
                                    ->set("premultiplied", true));
    return patch.format() == blocks.format() ? patch : patch.cast(blocks.format());
}

// Opaque black over the box, in the bands of `base`.
VImage blackBox(const VImage &base, const QRect &box)
{
    std::vector<double> black(size_t(base.bands()), 0.0);
    if (base.has_alpha()) {
        black.back() = 255.0;
    }
    return base.extract_area(box.x(), box.y(), box.width(), box.height()).new_from_image(black);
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

std::optional<image::Image> RedactAction::blocks(const image::Image &piece, QSize box)
{
    const QSize small = pixelation(box.width(), box.height()).small;
    return image::ImageIOKit::redraw(piece, true, small.width(), small.height());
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
    const bool pixelate = options.value(QStringLiteral("style")) == u"pixelate";
    // Each box's pixels are replaced, never blended: a half-transparent
    // block would let what it hides show through. Nothing is drawn into a
    // copy of the picture: the boxes are laid into it as the writer reads
    // it, so an edit of a huge picture costs little more memory than the
    // boxes themselves.
    try {
        const VImage base = image::ColourFit::toSRGB8(image.frame(0).vips());
        VImage result = base;
        for (const NormalizedRect &rect : rects) {
            const QRect box = rect.pixelRect(width, height).intersected(QRect(0, 0, width, height));
            if (box.isEmpty()) {
                continue;
            }
            std::optional<VImage> patch;
            if (pixelate) {
                try {
                    patch = pixelated(base, box);
                } catch (const vips::VError &) {
                    image::VipsRuntime::takeError();
                }
            }
            result = result.insert(patch ? *patch : blackBox(base, box), box.x(), box.y());
        }
        return image::Image(result);
    } catch (const vips::VError &) {
        image::VipsRuntime::takeError();
        throw ActionError::failed(QStringLiteral("redact"));
    }
}

} // namespace ostrel::imageedit
