#pragma once

#include "videorowaction.h"

namespace ostrel::media {

// The "Mute" tool: copies each dropped movie's first video track, unchanged
// and with its rotation, into "<name>-muted.mp4" (MP4 sources) or
// "<name>-muted.mov" (any other); every other track is left out. Never
// re-encodes. A file without a video track fails as unreadable.
class MuteVideoAction final : public VideoRowAction {
public:
    using VideoRowAction::VideoRowAction;

    actions::ActionResult run(const actions::ActionInput &input,
                              const actions::ActionOptions &options,
                              const actions::ActionContext &context) const override;
};

} // namespace ostrel::media
