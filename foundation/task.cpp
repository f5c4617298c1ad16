#include "task.h"

#include "handover.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QRunnable>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace ostrel::foundation {

QThreadPool &jobPool()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(std::max(8, QThread::idealThreadCount() * 2));
        p->setObjectName(QStringLiteral("ostrel-jobs"));
        return p;
    }();
    return *pool;
}

QThreadPool &cpuPool()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
        p->setObjectName(QStringLiteral("ostrel-cpu"));
        return p;
    }();
    return *pool;
}

namespace detail {
namespace {

void postToMainThread(std::function<void()> call)
{
    postTo(QCoreApplication::instance(), std::move(call));
}

// Every job put on a pool and not yet destroyed, so that the end of the
// process can stop them all. Never destroyed: states may outlive statics.
struct LiveJobs {
    std::mutex mutex;
    bool stopped = false;
    std::unordered_map<const TaskState *, std::weak_ptr<TaskState>> states;
};

LiveJobs &liveJobs()
{
    static auto *jobs = new LiveJobs;
    return *jobs;
}

} // namespace

struct TaskState::Private {
    QPointer<QObject> receiver; // read on the main thread only
    bool hasReceiver = false;
    std::atomic<bool> discarded { false };
    std::atomic<bool> finished { false };
    std::atomic<double> latest { 0.0 };
    std::atomic<bool> progressPending { false };

    // Where the job is; `runnable` is alive while it is queued or running.
    std::mutex mutex;
    std::condition_variable over;
    QThreadPool *pool = nullptr;
    QRunnable *runnable = nullptr;
    bool started = false;
    bool ended = false;

    bool receiverAlive() const { return !hasReceiver || receiver; }
};

TaskState::TaskState(QObject *receiver)
    : d(std::make_unique<Private>())
{
    Q_ASSERT(QCoreApplication::instance());
    Q_ASSERT(!receiver || receiver->thread() == QCoreApplication::instance()->thread());
    d->receiver = receiver;
    d->hasReceiver = receiver != nullptr;
}

TaskState::~TaskState()
{
    LiveJobs &jobs = liveJobs();
    const std::lock_guard lock(jobs.mutex);
    jobs.states.erase(this);
}

void TaskState::start(QThreadPool &pool, std::function<void()> job)
{
    {
        LiveJobs &jobs = liveJobs();
        const std::lock_guard lock(jobs.mutex);
        if (!jobs.stopped) {
            jobs.states.emplace(this, weak_from_this());
        } else {
            // The process is ending: the job never runs.
            cancellation.cancel();
            const std::lock_guard own(d->mutex);
            d->ended = true;
            return;
        }
    }
    QRunnable *runnable = handedOverRunnable([self = shared_from_this(), job = std::move(job)]() mutable {
        {
            const std::lock_guard lock(self->d->mutex);
            self->d->started = true;
        }
        job();
        job = nullptr;
        {
            const std::lock_guard lock(self->d->mutex);
            self->d->ended = true;
            self->d->runnable = nullptr;
        }
        self->d->over.notify_all();
    });
    {
        const std::lock_guard lock(d->mutex);
        d->pool = &pool;
        d->runnable = runnable;
    }
    startOn(pool, runnable);
}

bool TaskState::stop(std::chrono::milliseconds limit)
{
    discard();
    std::unique_lock lock(d->mutex);
    // Not started: the runnable is still queued, or taken by a pool thread
    // that waits for this lock before it runs; either way it is alive.
    if (!d->started && d->runnable && d->pool->tryTake(d->runnable)) {
        QRunnable *taken = std::exchange(d->runnable, nullptr);
        d->ended = true;
        lock.unlock();
        // Ours now: the job and what it captured go here.
        delete taken;
        return true;
    }
    return d->over.wait_for(lock, limit, [this] { return d->ended; });
}

void TaskState::reportProgress(double fraction)
{
    d->latest.store(fraction, std::memory_order_relaxed);
    if (d->discarded.load() || d->progressPending.exchange(true)) {
        return;
    }
    postToMainThread([self = shared_from_this()] {
        Private &p = *self->d;
        p.progressPending.store(false);
        if (!p.discarded.load() && !p.finished.load() && p.receiverAlive() && self->m_onProgress) {
            self->m_onProgress(p.latest.load(std::memory_order_relaxed));
        }
    });
}

void TaskState::deliver(std::function<void()> finish)
{
    postToMainThread([self = shared_from_this(), finish = std::move(finish)] {
        Private &p = *self->d;
        p.finished.store(true);
        if (!p.discarded.load() && p.receiverAlive()) {
            finish();
        }
        // No progress follows the end: let go of what the handler holds, which
        // may well hold the job's own handle.
        self->m_onProgress = {};
    });
}

void TaskState::discard()
{
    d->discarded.store(true);
    cancellation.cancel();
}

bool TaskState::isFinished() const
{
    return d->finished.load();
}

} // namespace detail

bool stopAllJobs(std::chrono::milliseconds limit)
{
    const QDeadlineTimer deadline(limit);
    std::vector<std::shared_ptr<detail::TaskState>> live;
    {
        detail::LiveJobs &jobs = detail::liveJobs();
        const std::lock_guard lock(jobs.mutex);
        jobs.stopped = true;
        for (const auto &[key, state] : jobs.states) {
            if (auto held = state.lock()) {
                live.push_back(std::move(held));
            }
        }
    }
    // Outside the lock: cancel handlers may end jobs, whose states leave the list.
    for (const auto &state : live) {
        state->cancellation.cancel();
    }
    live.clear();
    const bool jobsDone = jobPool().waitForDone(int(std::max<qint64>(0, deadline.remainingTime())));
    return cpuPool().waitForDone(int(std::max<qint64>(0, deadline.remainingTime()))) && jobsDone;
}

void TaskHandle::cancel()
{
    if (m_state) {
        m_state->cancellation.cancel();
    }
}

void TaskHandle::discard()
{
    if (m_state) {
        m_state->discard();
    }
}

bool TaskHandle::stop(std::chrono::milliseconds limit)
{
    return !m_state || m_state->stop(limit);
}

bool TaskHandle::isFinished() const
{
    return m_state && m_state->isFinished();
}

CancellationToken TaskHandle::token() const
{
    return m_state ? m_state->cancellation.token() : CancellationToken();
}

} // namespace ostrel::foundation
