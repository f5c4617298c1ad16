#pragma once

#include "actions/fileaction.h"

namespace ostrel::imagetools {

// "Metadata": a copy of every dropped picture and PDF without its location,
// camera and other hidden data, named "<name>-clean.<its own extension>".
class StripMetadataAction final : public actions::DeclaredAction {
public:
    explicit StripMetadataAction(actions::ActionDeclaration declaration);

    bool accepts(const actions::ActionInput &input) const override;
    // One file after another, progress (i + 1) ÷ n after each; the first
    // failure ends the run keeping earlier outputs. Note
    // "tool.stripMetadata.done".
    actions::ActionResult run(const actions::ActionInput &input,
                              const actions::ActionOptions &options,
                              const actions::ActionContext &context) const override;
};

// "Tags": a copy of every dropped picture and PDF with a title, author,
// copyright and keywords added, named "<name>-tagged.<its own extension>".
class EditMetadataAction final : public actions::DeclaredAction {
public:
    explicit EditMetadataAction(actions::ActionDeclaration declaration);

    actions::ActionInteraction interaction() const override;
    bool accepts(const actions::ActionInput &input) const override;
    // ActionError::nothingToDo before any file when every field is empty;
    // otherwise as StripMetadataAction, without a note.
    actions::ActionResult run(const actions::ActionInput &input,
                              const actions::ActionOptions &options,
                              const actions::ActionContext &context) const override;
};

} // namespace ostrel::imagetools
