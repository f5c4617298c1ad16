#pragma once

#include "image/imagetransformaction.h"

#include <QColor>

namespace ostrel::imagetools {

// "Add BG": the picture on an opaque colour, with an optional margin of a
// percentage of its longer side on every edge. Suffix "background".
class AddBackgroundAction final : public image::ImageTransformAction {
public:
    explicit AddBackgroundAction(actions::ActionDeclaration declaration);

    actions::ActionInteraction interaction() const override;
    QString outputSuffix(const actions::ActionOptions &options) const override;
    // (W + 2m) × (H + 2m) filled with the colour, the picture at (m, m);
    // no alpha. Throws ActionError::failed("background").
    image::Image transform(const image::Image &image, const actions::ActionOptions &options) const override;
    // The picture with its margin on every side.
    QSize resultSize(QSize size, const actions::ActionOptions &options) const override;

    // The "hex" option when "color" is "custom", else "color" (white when
    // absent), read as colour text.
    static QColor colour(const actions::ActionOptions &options);
    // The margin m in pixels for a picture whose longer side is `longer`.
    static int margin(int longer, const actions::ActionOptions &options);
};

} // namespace ostrel::imagetools
