#include "parallel.h"

#include "handover.h"
#include "task.h"

#include <QRunnable>
#include <QThreadPool>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

namespace ostrel::foundation {
namespace detail {
namespace {

// What the workers of one loop share. Lives on the caller's stack: the caller
// returns only after every started worker has finished and every queued one
// has been taken back from the pool.
struct Shared {
    qsizetype count = 0;
    const CancellationToken *cancellation = nullptr;
    const WorkerLoop *loop = nullptr;

    std::atomic<qsizetype> nextIndex { 0 };
    std::atomic<bool> stopped { false };

    std::mutex mutex;
    std::condition_variable finished;
    int running = 0;
    qsizetype failedIndex = -1;
    std::exception_ptr failure;

    // Hands out the next index and records it as the worker's `current`,
    // which a failure is blamed on.
    qsizetype take(qsizetype &current)
    {
        if (stopped.load(std::memory_order_acquire)) {
            return -1;
        }
        const qsizetype index = nextIndex.fetch_add(1, std::memory_order_relaxed);
        if (index >= count) {
            return -1;
        }
        current = index;
        cancellation->throwIfCancelled();
        return index;
    }

    void fail(std::exception_ptr error, qsizetype index)
    {
        stopped.store(true, std::memory_order_release);
        const qsizetype blamed = index >= 0 ? index : count;
        const std::lock_guard lock(mutex);
        if (!failure || blamed < failedIndex) {
            failure = std::move(error);
            failedIndex = blamed;
        }
    }

    void work()
    {
        qsizetype current = -1;
        try {
            (*loop)([this, &current] { return take(current); });
        } catch (...) {
            fail(std::current_exception(), current);
        }
    }
};

// A helper worker: owned by the loop, which takes it back if it has not
// started by the time the loop is done.
std::unique_ptr<QRunnable> helperFor(Shared &shared)
{
    std::unique_ptr<QRunnable> helper(handedOverRunnable([&shared] {
        shared.work();
        const std::lock_guard lock(shared.mutex);
        --shared.running;
        shared.finished.notify_all();
    }));
    helper->setAutoDelete(false);
    return helper;
}

} // namespace

void runWorkers(qsizetype count, const CancellationToken &cancellation, const WorkerLoop &loop, int maxWorkers)
{
    if (count <= 0) {
        return;
    }
    QThreadPool &pool = cpuPool();
    qsizetype width = maxWorkers > 0 ? maxWorkers : pool.maxThreadCount();
    width = std::max<qsizetype>(1, std::min(width, count));

    Shared shared;
    shared.count = count;
    shared.cancellation = &cancellation;
    shared.loop = &loop;

    // The caller is one of the workers; the pool supplies the others.
    std::vector<std::unique_ptr<QRunnable>> helpers;
    for (qsizetype i = 1; i < width; ++i) {
        helpers.push_back(helperFor(shared));
        {
            const std::lock_guard lock(shared.mutex);
            ++shared.running;
        }
        startOn(pool, helpers.back().get());
    }
    shared.work();
    for (auto &helper : helpers) {
        if (pool.tryTake(helper.get())) {
            const std::lock_guard lock(shared.mutex);
            --shared.running;
        }
    }
    {
        std::unique_lock lock(shared.mutex);
        shared.finished.wait(lock, [&] { return shared.running == 0; });
    }
    if (shared.failure) {
        std::rethrow_exception(shared.failure);
    }
}

} // namespace detail

void parallelFor(qsizetype count,
                 const CancellationToken &cancellation,
                 const std::function<void(qsizetype index)> &body,
                 int maxWorkers)
{
    detail::runWorkers(
        count,
        cancellation,
        [&](const std::function<qsizetype()> &next) {
            for (qsizetype index = next(); index >= 0; index = next()) {
                body(index);
            }
        },
        maxWorkers);
}

} // namespace ostrel::foundation
