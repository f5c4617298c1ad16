#pragma once

#include "fileaction.h"

#include "foundation/task.h"

namespace ostrel::actions {

// One run of an action, as the runner and the command-line tool start it.
struct ActionRunRequest {
    ActionPtr action;
    ActionInput input;
    ActionOptions options; // already resolved
    OutputPlanner planner;
};

// Runs an action's `run` on the job pool with its context (planner, progress,
// cancellation) and reports on the main thread.
class ActionExecution final {
public:
    ActionExecution() = delete;

    static foundation::TaskHandle start(QObject *receiver,
                                        ActionRunRequest request,
                                        std::function<void(double)> onProgress,
                                        std::function<void(foundation::TaskOutcome<ActionResult>)> onFinished);
};

} // namespace ostrel::actions
