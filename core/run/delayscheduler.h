#pragma once

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

namespace ostrel::run {

// A pending call made by a DelayScheduler. Cancelling it, or any copy of it,
// means the call never runs. Main thread only.
class DelayedCall final {
public:
    DelayedCall() = default;

    void cancel();
    // Neither run nor cancelled yet.
    bool isPending() const;

private:
    friend class DelayScheduler;
    struct State {
        bool cancelled = false;
        bool done = false;
    };
    explicit DelayedCall(std::shared_ptr<State> state)
        : m_state(std::move(state))
    {
    }
    std::shared_ptr<State> m_state;
};

// Runs work on the main thread after a delay: the toast's timed hides and the
// runner's late working toast. Tests substitute a clock they move by hand.
class DelayScheduler {
public:
    virtual ~DelayScheduler() = default;

    // Runs `work` on the main thread `delay` from now, unless the returned
    // call is cancelled first.
    virtual DelayedCall schedule(std::chrono::milliseconds delay, std::function<void()> work) = 0;

    // The main event loop's timers.
    static DelayScheduler &mainLoop();

protected:
    DelayScheduler() = default;
    DelayScheduler(const DelayScheduler &) = default;
    DelayScheduler &operator=(const DelayScheduler &) = default;

    // For implementations: a new pending call, and the step that runs `work`
    // when that call is still pending (marking it done).
    static DelayedCall makeCall();
    static void fire(const DelayedCall &call, const std::function<void()> &work);
};

// DelayScheduler over single-shot QTimers on the main thread.
class TimerScheduler final : public DelayScheduler {
public:
    TimerScheduler() = default;
    Q_DISABLE_COPY_MOVE(TimerScheduler)

    DelayedCall schedule(std::chrono::milliseconds delay, std::function<void()> work) override;

private:
    // The timers' context: destroying the scheduler drops its pending calls.
    QObject m_context;
};

} // namespace ostrel::run
