#pragma once

#include "image/imagetransformaction.h"

namespace ostrel::imagetools {

// "Rotate": a quarter turn either way, a half turn, or a mirror image.
// Suffix "flipped" for mirrors, else "rotated".
class RotateAction final : public image::ImageTransformAction {
public:
    explicit RotateAction(actions::ActionDeclaration declaration);

    actions::ActionInteraction interaction() const override;
    QString outputSuffix(const actions::ActionOptions &options) const override;
    // "cw" puts the top edge on the right, "ccw" on the left, "180" turns
    // it over, "flipH" swaps left and right, "flipV" top and bottom; any
    // other value gives an unchanged copy. 8-bit sRGB, alpha kept. Throws
    // ActionError::failed("rotate").
    image::Image transform(const image::Image &image, const actions::ActionOptions &options) const override;
};

} // namespace ostrel::imagetools
