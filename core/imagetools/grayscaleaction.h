#pragma once

#include "image/imagetransformaction.h"

namespace ostrel::imagetools {

// "Mono": black and white with a touch more contrast. Suffix "bw".
class GrayscaleAction final : public image::ImageTransformAction {
public:
    explicit GrayscaleAction(actions::ActionDeclaration declaration);

    QString outputSuffix(const actions::ActionOptions &options) const override;
    // Saturation 0 (Rec. 709 luma weights) and contrast 1.05 around the
    // middle grey, on 8-bit sRGB values; alpha kept. Throws
    // ActionError::failed("grayscale").
    image::Image transform(const image::Image &image, const actions::ActionOptions &options) const override;
};

} // namespace ostrel::imagetools
