#pragma once

#include "archiveextractor.h"

#include "actions/fileaction.h"

#include <QSet>

namespace ostrel::documents {

// "Extract": unpacks each dropped archive into a new folder of its own beside
// it, named after the archive without its last extension. The folder fills
// hidden and takes its name only when complete, so a run that is stopped or
// dies never leaves a partial folder in sight. A damaged or hostile archive,
// or one that fails to be written, leaves nothing behind: damage or an empty
// archive is ActionError::cannotRead, a refused entry or a bomb
// unsafeArchive, a full disk (or one that would be left with less than its
// free share) diskFull, all naming the archive; a refused folder
// cannotWriteFolder. Symbolic links that lead outside the new folder are left
// out, and the result's note says so.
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
