#pragma once

#include "actions/fileaction.h"

namespace ostrel::ocr {

// "OCR": writes the text of every dropped picture or PDF to
// "<name>-text.txt" (UTF-8, no byte-order mark) in the file's output folder.
class OCRToTextAction final : public actions::DeclaredAction {
public:
    using DeclaredAction::DeclaredAction;

    bool accepts(const actions::ActionInput &input) const override;
    // Outputs in input order, no note. A file without text fails the run with
    // the localised "No text was found." and leaves no file; earlier outputs
    // stay.
    actions::ActionResult run(const actions::ActionInput &input,
                              const actions::ActionOptions &options,
                              const actions::ActionContext &context) const override;
};

} // namespace ostrel::ocr
