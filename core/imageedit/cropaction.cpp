/*
 * Cuts a piece out of a picture in three steps: the option text becomes fractions, the fractions
 * become whole pixels, and libvips extracts the area. A step that leaves nothing to cut, or an
 * extraction that libvips refuses, ends in ActionError::nothingToDo.
 */
#include "cropaction.h"

#include "normalizedrect.h"

#include "actions/actionerror.h"
#include "image/vipsruntime.h"

namespace ostrel::imageedit {

using actions::ActionError;

actions::ActionInteraction CropAction::interaction() const
{
    return actions::ActionInteraction::editor(actions::EditorKind::crop);
}

QString CropAction::outputSuffix(const actions::ActionOptions &) const
{
    return QStringLiteral("cropped");
}

image::Image CropAction::transform(const image::Image &image, const actions::ActionOptions &options) const
{
    const auto rect = NormalizedRect::parse(options.value(QStringLiteral("rect")));
    if (!rect) {
        throw ActionError::nothingToDo();
    }
    const QRect pixels = rect->pixelRect(image.width(), image.height());
    if (pixels.width() < 1 || pixels.height() < 1) {
        throw ActionError::nothingToDo();
    }
    // Rounding each side on its own may reach one pixel past the edge: the
    // piece is what lies inside the picture.
    const QRect piece = pixels.intersected(QRect(0, 0, image.width(), image.height()));
    // The piece can be empty even after the size test: on a picture one column wide, x 0.5 and w
    // 0.5 both round to 1, which names a column past the only one, 0.
    if (piece.isEmpty()) {
        throw ActionError::nothingToDo();
    }
    image::VipsRuntime::ensure();
    try {
        return image::Image(image.vips().extract_area(piece.x(), piece.y(), piece.width(), piece.height()));
    } catch (const vips::VError &) {
        image::VipsRuntime::takeError();
        throw ActionError::nothingToDo();
    }
}

} // namespace ostrel::imageedit
