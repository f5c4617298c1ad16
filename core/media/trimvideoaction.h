#pragma once

#include "videorowaction.h"

namespace ostrel::media {

// The "Trim" tool for movies: keeps the span from "start" to "end" seconds
// (the same form as the sound trim) of each dropped movie in
// "<name>-trimmed.<ext>": MP4 and M4V sources keep their container, any
// other becomes a QuickTime movie. Streams the container carries unchanged
// are copied (the copy starts at the key frame at or before the start);
// otherwise the span is re-encoded.
class TrimVideoAction final : public VideoRowAction {
public:
    using VideoRowAction::VideoRowAction;

    // Fails with "tool.trim.badRange" before any file is opened when the end
    // does not come after the start, and for a movie that ends at or before
    // the start (or whose length is unknown), before its output is reserved.
    actions::ActionResult run(const actions::ActionInput &input,
                              const actions::ActionOptions &options,
                              const actions::ActionContext &context) const override;
};

} // namespace ostrel::media
