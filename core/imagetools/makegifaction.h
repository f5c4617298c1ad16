#pragma once

#include "actions/fileaction.h"

#include <QList>
#include <QUrl>

namespace ostrel::imagetools {

// "GIF": two or more pictures as one looping animation, a frame per picture
// in drop order, named "<first>-animated.gif". Every frame has the size of
// the first picture scaled to the chosen size; each picture is fitted into
// it, centred on white.
class MakeGIFAction final : public actions::DeclaredAction {
public:
    explicit MakeGIFAction(actions::ActionDeclaration declaration);

    actions::ActionInteraction interaction() const override;
    bool accepts(const actions::ActionInput &input) const override;
    // One output, no note; no cancellation check of its own. A failure
    // leaves no file behind.
    actions::ActionResult run(const actions::ActionInput &input,
                              const actions::ActionOptions &options,
                              const actions::ActionContext &context) const override;

    // Writes the animation to `output`: frames of the first picture's size
    // at longest side `size` (never enlarged), shown `delay` seconds each,
    // repeating for ever; progress (i + 1) ÷ n after each picture. Throws
    // ActionError::encoderUnavailable("GIF") when GIF cannot be written,
    // cannotRead naming a picture that cannot be opened (or "image" when it
    // does not decode), cannotWrite naming the output when writing fails.
    static void writeGIF(const QUrl &output,
                         const QList<QUrl> &inputs,
                         const QUrl &first,
                         int size,
                         const actions::ActionContext &context,
                         double delay);
};

} // namespace ostrel::imagetools
