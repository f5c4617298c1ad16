#pragma once

#include "image/imagetransformaction.h"

#include <QList>
#include <QPointF>
#include <QSizeF>

namespace ostrel::imagetools {

// "Watermark": a line of text in translucent white with a soft shadow, in a
// corner, the centre, or repeated across the picture. Suffix "watermarked".
class WatermarkAction final : public image::ImageTransformAction {
public:
    explicit WatermarkAction(actions::ActionDeclaration declaration);

    actions::ActionInteraction interaction() const override;
    QString outputSuffix(const actions::ActionOptions &options) const override;
    // Throws ActionError::nothingToDo when the text is empty after trimming
    // spaces and tabs, ActionError::failed("watermark") when no canvas can
    // be made. Alpha is kept.
    image::Image transform(const image::Image &image, const actions::ActionOptions &options) const override;

    // The font size in pixels for a width × height picture:
    // max(min(W, H) × 0.045, 12).
    static double fontSize(int width, int height);
    // Where the line's baseline starts, measured from the bottom-left corner
    // with y upwards, for a `position` and a line whose image bounds are
    // `bounds`, on a width × height picture with font size `f`. Several
    // points for "tile" (none when the picture is no taller than `f`).
    static QList<QPointF> origins(const QString &position, QSizeF bounds, int width, int height, double f);
};

} // namespace ostrel::imagetools
