#pragma once

#include "image/imagetransformaction.h"

namespace ostrel::imageedit {

// "Annotate": draws the marks of the annotate editor ("shapes", a JSON array
// of Annotation objects) over every dropped picture. Outputs are
// "<name>-marked.<ext>".
class AnnotateAction final : public image::ImageTransformAction {
public:
    using ImageTransformAction::ImageTransformAction;

    actions::ActionInteraction interaction() const override;
    QString outputSuffix(const actions::ActionOptions &options) const override;
    // Throws ActionError::nothingToDo when "shapes" is absent, not a list of
    // marks (one bad mark spoils it) or empty; ActionError::failed("annotate")
    // when it cannot draw.
    image::Image transform(const image::Image &image, const actions::ActionOptions &options) const override;
    // The marks are drawn on a full-size RGBA copy of the picture
    // (image::PaintCanvas).
    qint64 workingBytes(QSize size, const actions::ActionOptions &options) const override;
};

} // namespace ostrel::imageedit
