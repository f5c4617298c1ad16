#pragma once

#include "actions/fileaction.h"

namespace ostrel::documents {

// "Zip": packs the dropped items into one ZIP archive beside the first item.
// One folder keeps itself as the archive's top folder; several items sit side
// by side at the top, a name used twice becoming "<position>-<name>".
class ZipAction final : public actions::DeclaredAction {
public:
    ZipAction();

    // One item that is not an archive, or two or more items of any kinds.
    bool accepts(const actions::ActionInput &input) const override;
    actions::ActionResult run(const actions::ActionInput &input,
                              const actions::ActionOptions &options,
                              const actions::ActionContext &context) const override;
};

} // namespace ostrel::documents
