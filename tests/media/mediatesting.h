#pragma once

#include "actions/actionerror.h"
#include "actions/fileaction.h"
#include "foundation/cancellation.h"

#include "support/testsupport.h"

#include <functional>
#include <optional>
#include <vector>

namespace ostrel::test {

// One synchronous run of an action, the way the runner calls it: outputs go
// beside the sources (the temporary folder is the fallback).
struct ActionRun {
    std::optional<actions::ActionResult> result;
    std::exception_ptr error;
    std::vector<double> progress;

    // The ActionError the run ended with, if it ended with one.
    std::optional<actions::ActionError> actionError() const;
    bool cancelled() const { return actions::isCancellation(error); }
};

// Runs `action` on `files` (paths), completing `options` with the action's
// defaults. `onProgress` is called after each report is recorded (tests
// cancel from there).
ActionRun runAction(const actions::FileAction &action,
                    const QStringList &files,
                    const actions::ActionOptions &options = {},
                    foundation::CancellationSource *cancellation = nullptr,
                    const std::function<void(double)> &onProgress = {});

// True when the values never go down.
bool isMonotone(const std::vector<double> &values);
// The names in `folder`, hidden ones (scratch files) included, sorted.
QStringList folderEntries(const QString &folder);

} // namespace ostrel::test
