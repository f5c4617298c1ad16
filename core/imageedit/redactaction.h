#pragma once

#include "image/imagetransformaction.h"

#include <QSize>
#include <optional>

namespace ostrel::imageedit {

// "Redact": hides the boxes the redact editor drew ("rects", NormalizedRect
// texts joined by ";") in every dropped picture, pixelated when "style" is
// "pixelate" and filled black otherwise. Transparency outside the boxes is
// kept. Outputs are "<name>-redacted.<ext>".
class RedactAction final : public image::ImageTransformAction {
public:
    using ImageTransformAction::ImageTransformAction;

    actions::ActionInteraction interaction() const override;
    QString outputSuffix(const actions::ActionOptions &options) const override;
    // Throws ActionError::nothingToDo without a readable rectangle (unreadable
    // ones are skipped), ActionError::failed("redact") when it cannot draw.
    image::Image transform(const image::Image &image, const actions::ActionOptions &options) const override;

    // The pixelation of a box of width × height pixels: the block side,
    // max(8, ⌊min side ÷ 6⌋), and the size the box is shrunk to, one pixel per
    // block (at least 1 × 1).
    struct Pixelation {
        int block = 8;
        QSize small;
    };
    static Pixelation pixelation(int width, int height);
    // The blocks of a pixelated box of `box` pixels, made from `piece` (the
    // picture under the box, at any scale): the piece shrunk to one pixel
    // per block, each the average of what its block hides. The editor's
    // preview makes them as the action does. None when they cannot be made.
    static std::optional<image::Image> blocks(const image::Image &piece, QSize box);
};

} // namespace ostrel::imageedit
