/*
 * Moves the request into a job, so the run does not lean on the caller's copy. The context is put
 * together inside the job, from the request's planner and the job's own progress and cancellation.
 */
#include "actionexecution.h"

namespace ostrel::actions {

foundation::TaskHandle ActionExecution::start(QObject *receiver,
                                              ActionRunRequest request,
                                              std::function<void(double)> onProgress,
                                              std::function<void(foundation::TaskOutcome<ActionResult>)> onFinished)
{
    return foundation::runTask<ActionResult>(
        receiver,
        [request = std::move(request)](const foundation::TaskControl &control) {
            ActionContext context { request.planner, control.progress, control.cancellation };
            // A run cancelled before its job began ends here, before the action touches anything.
            control.cancellation.throwIfCancelled();
            return request.action->run(request.input, request.options, context);
        },
        std::move(onProgress),
        std::move(onFinished));
}

} // namespace ostrel::actions
