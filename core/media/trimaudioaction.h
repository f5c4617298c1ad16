#pragma once

#include "actions/fileaction.h"

namespace ostrel::media {

// The "Trim" tool for sounds: writes the chosen span of every dropped sound
// as "<name>-trimmed" in the source's own table format (M4A for any other).
class TrimAudioAction final : public actions::DeclaredAction {
public:
    TrimAudioAction();

    actions::ActionInteraction interaction() const override;
    bool accepts(const actions::ActionInput &input) const override;
    actions::ActionResult run(const actions::ActionInput &input,
                              const actions::ActionOptions &options,
                              const actions::ActionContext &context) const override;
};

} // namespace ostrel::media
