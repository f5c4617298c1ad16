#pragma once

#include "videorowaction.h"

namespace ostrel::media {

// The "Audio" tool for movies: writes the sound of each dropped movie as
// "<name>.m4a" (AAC). Fails with "tool.extractAudio.none" for a movie
// without sound, before its output is reserved.
class ExtractAudioAction : public VideoRowAction {
public:
    using VideoRowAction::VideoRowAction;

    actions::ActionResult run(const actions::ActionInput &input,
                              const actions::ActionOptions &options,
                              const actions::ActionContext &context) const override;
};

// The "M4A" convert petal for movies: the sound extraction under the convert
// mode's declaration; output, messages and progress are the same.
class VideoToAudioConvertAction final : public ExtractAudioAction {
public:
    using ExtractAudioAction::ExtractAudioAction;
};

} // namespace ostrel::media
