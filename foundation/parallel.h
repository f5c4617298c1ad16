#pragma once

#include "cancellation.h"

#include <QtGlobal>

#include <functional>
#include <mutex>

namespace ostrel::foundation {

// Runs `body(index)` for every index from 0 to count - 1 on the CPU pool,
// handing out indices in ascending order to at most `maxWorkers` workers (0:
// one per thread of the pool). The calling thread works too, so the loop makes
// progress even when the pool is busy (or when it is called from the pool).
//
// Before each index the token is checked; the first failure (an exception of
// `body`, or CancelledError) stops the hand-out, and once every worker has
// returned, the exception of the lowest failed index is rethrown. `body` runs
// on several threads at once and must only share what is safe to share.
void parallelFor(qsizetype count,
                 const CancellationToken &cancellation,
                 const std::function<void(qsizetype index)> &body,
                 int maxWorkers = 0);

// The same, with one state per worker made by `makeState` on the worker's own
// thread before its first index (an open document, a decoder), for work whose
// library objects must not be shared between threads. The state lives until
// that worker returns.
template <typename State>
void parallelForWithState(qsizetype count,
                          const CancellationToken &cancellation,
                          const std::function<State()> &makeState,
                          const std::function<void(State &state, qsizetype index)> &body,
                          int maxWorkers = 0);

// Counts finished items of a parallel loop and reports the fraction done,
// never going backwards however the workers' reports interleave.
class ProgressCounter final {
public:
    ProgressCounter(qint64 total, std::function<void(double)> report)
        : m_total(std::max<qint64>(1, total))
        , m_report(std::move(report))
    {
    }

    // One more item is finished; reports done / total.
    void step()
    {
        const std::lock_guard lock(m_mutex);
        ++m_done;
        if (m_report) {
            m_report(static_cast<double>(m_done) / static_cast<double>(m_total));
        }
    }

private:
    const qint64 m_total;
    const std::function<void(double)> m_report;
    std::mutex m_mutex;
    qint64 m_done = 0;
};

namespace detail {
// One worker's loop: `next` hands out the next index or -1.
using WorkerLoop = std::function<void(const std::function<qsizetype()> &next)>;
void runWorkers(qsizetype count, const CancellationToken &cancellation, const WorkerLoop &loop, int maxWorkers);
} // namespace detail

template <typename State>
void parallelForWithState(qsizetype count,
                          const CancellationToken &cancellation,
                          const std::function<State()> &makeState,
                          const std::function<void(State &state, qsizetype index)> &body,
                          int maxWorkers)
{
    detail::runWorkers(
        count,
        cancellation,
        [&](const std::function<qsizetype()> &next) {
            qsizetype index = next();
            if (index < 0) {
                return;
            }
            State state = makeState();
            for (; index >= 0; index = next()) {
                body(state, index);
            }
        },
        maxWorkers);
}

} // namespace ostrel::foundation
