#pragma once

#include "actions/fileaction.h"

namespace ostrel::pdf {

// The tools petal that joins two or more dropped PDFs and pictures, in drop
// order, into one new PDF named after the first PDF ("report-merged.pdf").
class MergePDFAction final : public actions::DeclaredAction {
public:
    explicit MergePDFAction(actions::ActionDeclaration declaration);

    bool accepts(const actions::ActionInput &input) const override;
    actions::ActionResult run(const actions::ActionInput &input,
                              const actions::ActionOptions &options,
                              const actions::ActionContext &context) const override;
};

} // namespace ostrel::pdf
