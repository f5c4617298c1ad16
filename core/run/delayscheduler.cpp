/*
 * Delays work with one-shot timers whose handles share a small state. Cancelling only sets a flag
 * there; the timer still expires, and `fire` then skips the work.
 */
#include "delayscheduler.h"

#include <QTimer>

namespace ostrel::run {

void DelayedCall::cancel()
{
    if (m_state) {
        m_state->cancelled = true;
    }
}

bool DelayedCall::isPending() const
{
    return m_state && !m_state->cancelled && !m_state->done;
}

DelayScheduler &DelayScheduler::mainLoop()
{
    // Never deleted, so its timer context is not torn down during static destruction.
    static TimerScheduler *scheduler = new TimerScheduler;
    return *scheduler;
}

DelayedCall DelayScheduler::makeCall()
{
    return DelayedCall(std::make_shared<DelayedCall::State>());
}

void DelayScheduler::fire(const DelayedCall &call, const std::function<void()> &work)
{
    if (!call.isPending()) {
        return;
    }
    // Marked before the work runs, so inside it the call is no longer pending.
    call.m_state->done = true;
    if (work) {
        work();
    }
}

DelayedCall TimerScheduler::schedule(std::chrono::milliseconds delay, std::function<void()> work)
{
    DelayedCall call = makeCall();
    QTimer::singleShot(delay, Qt::PreciseTimer, &m_context, [call, work = std::move(work)] { fire(call, work); });
    return call;
}

} // namespace ostrel::run
