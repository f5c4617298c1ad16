#pragma once

#include "image/imagetransformaction.h"

#include <QSize>

#include <optional>

namespace ostrel::imagetools {

// "Resize": smaller by a percentage, or to a long edge (never enlarged).
// Suffix "<p>pct" or "<long edge>px".
class ResizeAction final : public image::ImageTransformAction {
public:
    explicit ResizeAction(actions::ActionDeclaration declaration);

    actions::ActionInteraction interaction() const override;
    QString outputSuffix(const actions::ActionOptions &options) const override;
    // Redrawn at the target size, alpha kept when the picture has it. Throws
    // ActionError::failed("resize").
    image::Image transform(const image::Image &image, const actions::ActionOptions &options) const override;
    // `targetSize`.
    QSize resultSize(QSize size, const actions::ActionOptions &options) const override;

    // The long edge the options ask for: "custom" reads the "custom" option
    // (1600 when unreadable, cut to a whole number), "long:N" reads N; none
    // for anything else.
    static std::optional<int> longEdge(const actions::ActionOptions &options);
    // The new size of a `size` picture: by percentage ("50%"), or scaled to
    // the long edge (1024 without one) but never enlarged; each side rounded
    // and at least 1.
    static QSize targetSize(QSize size, const actions::ActionOptions &options);
};

} // namespace ostrel::imagetools
