#pragma once

#include "foregroundsegmenter.h"

#include "actions/fileaction.h"

#include <memory>

namespace ostrel::imageedit {

// "Cut Out": writes every dropped picture's foreground subjects as a PNG with
// a transparent background, "<name>-cutout.png", the picture's full upright
// size. Offered only where the segmenter is available; files are handled one
// after another, cancellation checked before each, progress after each.
class RemoveBackgroundAction final : public actions::DeclaredAction {
public:
    RemoveBackgroundAction(actions::ActionDeclaration declaration,
                           std::shared_ptr<const ForegroundSegmenter> segmenter);

    // False without a segmenter; else only pictures this program reads,
    // PDF excluded.
    bool accepts(const actions::ActionInput &input) const override;
    // Throws ActionError::unsupportedInput without a segmenter, the
    // failures of cutOut and of reading and writing. A file without a
    // subject leaves no output; earlier outputs stay.
    actions::ActionResult run(const actions::ActionInput &input,
                              const actions::ActionOptions &options,
                              const actions::ActionContext &context) const override;

    // The cut-out of one upright picture: its pixels in 8-bit sRGB with the
    // subjects' mask as alpha (multiplied into any alpha it had). The mask
    // is made here; the cut-out's pixels are computed as they are read, so
    // a picture is never held twice. Throws ActionError::failed with the
    // localised "no subject" text when there is none,
    // ActionError::failed("mask") when the mask does not fit the picture,
    // and the segmenter's own failures.
    static image::Image cutOut(const image::Image &picture,
                               const ForegroundSegmenter &segmenter,
                               const foundation::CancellationToken &cancellation = {});

private:
    // The same, with the segmenter's view of the picture already made.
    static image::Image cutOut(const image::Image &picture,
                               const image::Image &proxy,
                               const ForegroundSegmenter &segmenter,
                               const foundation::CancellationToken &cancellation);

    std::shared_ptr<const ForegroundSegmenter> m_segmenter;
};

} // namespace ostrel::imageedit
