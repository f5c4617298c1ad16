/*
 * Starts jobs on shared thread pools and brings their progress and results back to the main
 * thread. The state behind a task queues lambdas on the application's event loop, and these test
 * the discard flag and the receiver there before a handler runs. Each queued lambda shares
 * ownership of the state, so it outlives a dropped handle. TaskHandle forwards to that state and
 * tolerates having none.
 */
#include "task.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>

namespace ostrel::foundation {

QThreadPool &jobPool()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        // Twice the core count but at least 8: 2 cores give 8 threads, 6 cores give 12. The pool
        // is never deleted, so no static destructor waits for its jobs.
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
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(call), Qt::QueuedConnection);
}

} // namespace

struct TaskState::Private {
    QPointer<QObject> receiver; // read on the main thread only
    // Tells "no receiver was given" from "the receiver was destroyed"; the QPointer is null in
    // both cases.
    bool hasReceiver = false;
    std::atomic<bool> discarded { false };
    std::atomic<bool> finished { false };
    std::atomic<double> latest { 0.0 };
    std::atomic<bool> progressPending { false };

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

TaskState::~TaskState() = default;

void TaskState::reportProgress(double fraction)
{
    d->latest.store(fraction, std::memory_order_relaxed);
    // At most one progress call waits in the event queue; reports made meanwhile only replace
    // `latest`.
    if (d->discarded.load() || d->progressPending.exchange(true)) {
        return;
    }
    postToMainThread([self = shared_from_this()] {
        Private &p = *self->d;
        // Cleared before `latest` is read, so a report that comes during the handler queues
        // another call.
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
        // Set even when the result is dropped, and before finish(), which therefore already sees
        // the task as finished.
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

void startOnPool(QThreadPool &pool, std::function<void()> job)
{
    pool.start(std::move(job));
}

} // namespace detail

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

bool TaskHandle::isFinished() const
{
    return m_state && m_state->isFinished();
}

CancellationToken TaskHandle::token() const
{
    return m_state ? m_state->cancellation.token() : CancellationToken();
}

} // namespace ostrel::foundation
