#pragma once

#include "outputplanner.h"

#include "foundation/cancellation.h"

#include <functional>

namespace ostrel::actions {

// What a run may use besides its input and options. Copyable; used from the
// run's own thread and any thread it fans out to.
struct ActionContext {
    OutputPlanner planner;
    // The fraction done, 0 to 1; may be called from any thread.
    std::function<void(double)> progress;
    foundation::CancellationToken cancellation;

    void reportProgress(double fraction) const
    {
        if (progress) {
            progress(fraction);
        }
    }
    // Throws CancelledError when the run was cancelled.
    void checkCancelled() const { cancellation.throwIfCancelled(); }
};

} // namespace ostrel::actions
