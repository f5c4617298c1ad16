#pragma once

#include "cancellation.h"

#include <QObject>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

class QThreadPool;

namespace ostrel::foundation {

// The pool that runs jobs (one job per user request: an action, a
// classification, a conversion). Jobs may wait on processes and other jobs,
// so this pool is wider than the CPU pool below.
QThreadPool &jobPool();

// The pool for CPU-bound parallel work inside a job (pages, frames, files):
// one thread per core.
QThreadPool &cpuPool();

// The end of the process, after the event loop and before anything a job
// may use is destroyed: from here on no job started with runTask runs, every
// job still waiting or running is asked to stop (as TaskHandle::cancel), and
// both pools are waited for, up to `limit` in all. True when they emptied in
// time; false leaves a job running that must not see the process's objects
// destroyed under it. Main thread; once.
bool stopAllJobs(std::chrono::milliseconds limit);

// What a running job is given: its cancellation and a progress report that may
// be called from any thread, as often as it likes. Reports are coalesced: the
// receiver sees the latest fraction, at most once per turn of its event loop.
struct TaskControl {
    CancellationToken cancellation;
    std::function<void(double)> progress;
};

// A job's result: a value, or the exception it ended with.
template <typename R>
class TaskOutcome final {
public:
    explicit TaskOutcome(R value)
        : m_value(std::move(value))
    {
    }
    explicit TaskOutcome(std::exception_ptr error)
        : m_value(std::move(error))
    {
    }

    bool hasValue() const { return m_value.index() == 0; }
    R &value() { return std::get<0>(m_value); }
    const R &value() const { return std::get<0>(m_value); }
    std::exception_ptr error() const { return hasValue() ? nullptr : std::get<1>(m_value); }
    // Rethrows the job's exception, or returns its value.
    R &get()
    {
        if (!hasValue()) {
            std::rethrow_exception(std::get<1>(m_value));
        }
        return value();
    }
    // True when the job ended with CancelledError.
    bool wasCancelled() const;

private:
    std::variant<R, std::exception_ptr> m_value;
};

template <typename R>
bool TaskOutcome<R>::wasCancelled() const
{
    if (hasValue()) {
        return false;
    }
    try {
        std::rethrow_exception(std::get<1>(m_value));
    } catch (const CancelledError &) {
        return true;
    } catch (...) {
        return false;
    }
}

namespace detail {

// Shared between a job, its handles and the deliveries posted to the main
// thread. Deliveries hold the state alive; the receiver is checked on the main
// thread, so a receiver destroyed meanwhile simply gets nothing.
class TaskState final : public std::enable_shared_from_this<TaskState> {
public:
    explicit TaskState(QObject *receiver);
    ~TaskState();
    Q_DISABLE_COPY_MOVE(TaskState)

    CancellationSource cancellation;

    void setProgressHandler(std::function<void(double)> handler) { m_onProgress = std::move(handler); }
    // Puts `job` on `pool` (or nowhere, once every job has been stopped).
    // `job` does its work and its delivery; the state knows when it has
    // returned and everything it held is gone.
    void start(QThreadPool &pool, std::function<void()> job);
    // Discards the job and waits up to `limit` for it to be over: taken off
    // its pool's queue before it started, or returned. Main thread.
    bool stop(std::chrono::milliseconds limit);
    void reportProgress(double fraction);
    // Runs `finish` on the main thread unless the job was discarded or the
    // receiver is gone.
    void deliver(std::function<void()> finish);
    void discard();
    bool isFinished() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
    std::function<void(double)> m_onProgress;
};

} // namespace detail

// The caller's handle on a running job. Copyable; the job goes on when every
// handle is gone.
class TaskHandle final {
public:
    TaskHandle() = default;
    explicit TaskHandle(std::shared_ptr<detail::TaskState> state)
        : m_state(std::move(state))
    {
    }

    // Asks the job to stop. Its finish callback still runs, with the outcome
    // the job ends with (usually CancelledError).
    void cancel();
    // Asks the job to stop and drops whatever it ends with: no progress or
    // finish callback runs after this call. For results that went stale.
    void discard();
    // Discards the job and waits, up to `limit`, until it is over: taken off
    // the queue if it had not started, else returned, with everything its
    // work captured destroyed. For an owner whose job holds what must not
    // outlive it (an open document). Blocks the calling (main) thread: only
    // for work that stops promptly when cancelled. True when it is over.
    bool stop(std::chrono::milliseconds limit);
    bool isValid() const { return m_state != nullptr; }
    bool isFinished() const;
    CancellationToken token() const;

private:
    std::shared_ptr<detail::TaskState> m_state;
};

// Runs `work` on `pool` and reports on the main thread: progress through
// `onProgress`, the end through `onFinished`. Starting does no work on the
// caller's thread. `receiver` lives on the main thread; when it is destroyed
// first, nothing is reported. A null receiver always gets its reports. A job
// cancelled before its turn comes does no work and ends with CancelledError.
template <typename R>
TaskHandle runTask(QObject *receiver,
                   std::function<R(const TaskControl &)> work,
                   std::function<void(double)> onProgress,
                   std::function<void(TaskOutcome<R>)> onFinished,
                   QThreadPool *pool = nullptr)
{
    auto state = std::make_shared<detail::TaskState>(receiver);
    state->setProgressHandler(std::move(onProgress));
    auto job = [state, work = std::move(work), onFinished = std::move(onFinished)]() mutable {
        const TaskControl control { state->cancellation.token(),
                                    [weak = std::weak_ptr<detail::TaskState>(state)](double fraction) {
                                        if (auto s = weak.lock()) {
                                            s->reportProgress(fraction);
                                        }
                                    } };
        std::optional<TaskOutcome<R>> outcome;
        try {
            control.cancellation.throwIfCancelled();
            outcome.emplace(work(control));
        } catch (...) {
            outcome.emplace(std::current_exception());
        }
        // What the work captured goes here, on this thread, before the job
        // counts as over.
        work = nullptr;
        state->deliver([outcome = std::move(*outcome), onFinished = std::move(onFinished)]() mutable {
            if (onFinished) {
                onFinished(std::move(outcome));
            }
        });
    };
    state->start(pool ? *pool : jobPool(), std::move(job));
    return TaskHandle(std::move(state));
}

} // namespace ostrel::foundation
