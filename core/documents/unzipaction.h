#pragma once

#include "archiveextractor.h"

#include "actions/fileaction.h"

#include <QSet>

namespace ostrel::documents {

// "Extract": unpacks each dropped archive into a new folder of its own beside
// it, named after the archive without its last extension. A damaged or
// hostile archive leaves nothing behind.
class UnzipAction final : public actions::DeclaredAction {
public:
    explicit UnzipAction(ExtractLimits limits = {});

    // The extensions accepted, lower case.
    static const QSet<QString> &archiveExtensions();

    // One or more items, every one an archive with an accepted extension.
    bool accepts(const actions::ActionInput &input) const override;
    actions::ActionResult run(const actions::ActionInput &input,
                              const actions::ActionOptions &options,
                              const actions::ActionContext &context) const override;

private:
    ExtractLimits m_limits;
};

} // namespace ostrel::documents
