#include "handover.h"

#include <QMetaObject>
#include <QObject>
#include <QRunnable>
#include <QThread>
#include <QThreadPool>

#include <utility>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace ostrel::foundation {

namespace {

// The giving thread marks what it hands over; the receiving thread marks it
// taken before touching it. Only the thread sanitizer sees these marks.
void given([[maybe_unused]] const void *what)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_release(const_cast<void *>(what));
#endif
}

void taken([[maybe_unused]] const void *what)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(const_cast<void *>(what));
#endif
}

class Runnable final : public QRunnable {
public:
    explicit Runnable(std::function<void()> job)
        : m_job(std::move(job))
    {
    }

    // Nothing of the runnable is touched after the job: an owner that keeps
    // it may delete it as soon as the job said it is done.
    void run() override
    {
        taken(this);
        m_job();
    }

private:
    std::function<void()> m_job;
};

// The queued call as Qt holds it. Qt moves it into its own event on the
// giving thread; each move marks the new place given, and the receiving
// thread marks it taken before it reads it.
class Delivery final {
public:
    explicit Delivery(std::function<void()> call)
        : m_call(std::move(call))
    {
    }
    Delivery(Delivery &&other) noexcept
        : m_call(std::move(other.m_call))
    {
        given(this);
    }
    Delivery &operator=(Delivery &&) = delete;
    Delivery(const Delivery &) = delete;
    Delivery &operator=(const Delivery &) = delete;
    ~Delivery()
    {
        // Also when dropped unused with its receiver: what the call holds is
        // destroyed here.
        taken(this);
    }

    void operator()()
    {
        taken(this);
        // What the call holds goes here, on the receiving thread: Qt may
        // destroy the delivery itself afterwards on the giving thread.
        if (const std::function<void()> call = std::exchange(m_call, nullptr)) {
            call();
        }
        given(this);
    }

private:
    std::function<void()> m_call;
};

} // namespace

void postTo(QObject *receiver, std::function<void()> call)
{
    QMetaObject::invokeMethod(receiver, Delivery(std::move(call)), Qt::QueuedConnection);
}

QRunnable *handedOverRunnable(std::function<void()> job)
{
    return new Runnable(std::move(job));
}

void startOn(QThreadPool &pool, QRunnable *runnable)
{
    given(runnable);
    pool.start(runnable);
}

void startOn(QThreadPool &pool, std::function<void()> job)
{
    startOn(pool, handedOverRunnable(std::move(job)));
}

bool callOn(QObject *receiver, const std::function<void()> &call)
{
    if (QThread::currentThread() == receiver->thread()) {
        call();
        return true;
    }
    // The call and all it reaches are the waiting thread's; they cross over
    // and come back through Qt's semaphore.
    const void *mark = &call;
    given(mark);
    const bool called = QMetaObject::invokeMethod(
        receiver,
        [&call, mark] {
            taken(mark);
            call();
            given(mark);
        },
        Qt::BlockingQueuedConnection);
    taken(mark);
    return called;
}

void markGiven(const void *state)
{
    given(state);
}

void markTaken(const void *state)
{
    taken(state);
}

} // namespace ostrel::foundation
