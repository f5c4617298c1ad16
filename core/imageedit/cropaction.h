#pragma once

#include "image/imagetransformaction.h"

namespace ostrel::imageedit {

// "Crop": cuts the rectangle the crop editor drew ("rect", a NormalizedRect
// text) out of every dropped picture, keeping the source's own pixels.
// Outputs are "<name>-cropped.<ext>".
class CropAction final : public image::ImageTransformAction {
public:
    using ImageTransformAction::ImageTransformAction;

    actions::ActionInteraction interaction() const override;
    QString outputSuffix(const actions::ActionOptions &options) const override;
    // Throws ActionError::nothingToDo when "rect" is absent or unreadable or
    // covers less than one pixel in either direction.
    image::Image transform(const image::Image &image, const actions::ActionOptions &options) const override;
};

} // namespace ostrel::imageedit
