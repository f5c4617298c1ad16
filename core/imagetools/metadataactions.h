#pragma once

#include "actions/fileaction.h"
#include "image/chargedaction.h"

namespace ostrel::imagetools {

// "Metadata": a copy of every dropped picture and PDF without its location,
// camera and other hidden data, named "<name>-clean.<its own extension>".
class StripMetadataAction final : public actions::DeclaredAction, public image::ChargedAction {
public:
    explicit StripMetadataAction(actions::ActionDeclaration declaration);

    bool accepts(const actions::ActionInput &input) const override;
    // One file after another, progress (i + 1) ÷ n after each; the first
    // failure ends the run keeping earlier outputs. Note
    // "tool.stripMetadata.done". A picture that is decoded to be written
    // again is admitted by image::MemoryBudget::shared() with its charge
    // (image::PictureBatch); one that cannot fit it alone fails the run
    // with a text that says so.
    actions::ActionResult run(const actions::ActionInput &input,
                              const actions::ActionOptions &options,
                              const actions::ActionContext &context) const override;
    actions::ActionResult run(const actions::ActionInput &input,
                              const actions::ActionOptions &options,
                              const actions::ActionContext &context,
                              image::MemoryBudget &budget) const override;
    // MetadataTools::stripCharge.
    qint64 charge(const QUrl &source, const actions::ActionOptions &options) const override;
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
