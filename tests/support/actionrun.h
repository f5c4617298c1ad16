#pragma once

#include "actions/actionerror.h"
#include "actions/fileaction.h"
#include "foundation/cancellation.h"

#include <QList>
#include <QUrl>

#include <exception>
#include <functional>
#include <mutex>
#include <optional>

namespace ostrel::test {

// What one synchronous run of an action ended with.
struct RunOutcome {
    std::optional<actions::ActionResult> result;
    std::exception_ptr error;
    QList<double> progress;

    // The ActionError it failed with, if that is how it failed.
    std::optional<actions::ActionError> actionError() const { return actions::actionErrorOf(error); }
    bool wasCancelled() const { return error && actions::isCancellation(error); }
};

struct RunSetup {
    actions::ActionOptions options;
    // The planner's custom folder; none: outputs go beside their sources.
    std::optional<QUrl> outputFolder;
    // Asked after every progress report (one report at a time); cancels the run when it says yes.
    std::function<bool(double fraction)> cancelWhen;
};

// Runs `action` on this thread with its options resolved as the runner does.
inline RunOutcome runAction(const actions::FileAction &action, const QList<QUrl> &urls, const RunSetup &setup = {})
{
    RunOutcome outcome;
    foundation::CancellationSource cancellation;
    std::mutex mutex; // progress may be reported from several threads
    actions::ActionContext context {
        actions::OutputPlanner(setup.outputFolder, actions::OutputPlanner::standardFallbackFolder()),
        [&](double fraction) {
            const std::lock_guard lock(mutex);
            outcome.progress.append(fraction);
            if (setup.cancelWhen && setup.cancelWhen(fraction)) {
                cancellation.cancel();
            }
        },
        cancellation.token(),
    };
    try {
        outcome.result = action.run(actions::ActionInput(urls), action.resolvedOptions(setup.options), context);
    } catch (...) {
        outcome.error = std::current_exception();
    }
    return outcome;
}

} // namespace ostrel::test
