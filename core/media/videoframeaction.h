#pragma once

#include "videorowaction.h"

namespace ostrel::media {

// The "Frame" tool: saves the picture shown a tenth of the way into each
// dropped movie (at its start when its length is unknown) as
// "<name>-frame.png", upright and at the movie's full size. A movie without
// a picture fails as unreadable, before its output is reserved.
class VideoFrameAction final : public VideoRowAction {
public:
    using VideoRowAction::VideoRowAction;

    actions::ActionResult run(const actions::ActionInput &input,
                              const actions::ActionOptions &options,
                              const actions::ActionContext &context) const override;
};

} // namespace ostrel::media
