#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <memory>

namespace ostrel::foundation {

// Thrown by work that stops because it was asked to. Callers treat it like a
// cancelled action: nothing is shown to the user.
class CancelledError final : public std::exception {
public:
    const char *what() const noexcept override { return "cancelled"; }
};

namespace detail {
struct CancellationState;
}

// Unregisters a cancel handler when destroyed. When the handler is running on
// another thread at that moment, destruction waits for it to return, so the
// handler never outlives what it captured.
class CancelRegistration final {
public:
    CancelRegistration() = default;
    CancelRegistration(std::shared_ptr<detail::CancellationState> state, unsigned long long id);
    CancelRegistration(CancelRegistration &&other) noexcept;
    CancelRegistration &operator=(CancelRegistration &&other) noexcept;
    CancelRegistration(const CancelRegistration &) = delete;
    CancelRegistration &operator=(const CancelRegistration &) = delete;
    ~CancelRegistration();

    void reset();

private:
    std::shared_ptr<detail::CancellationState> m_state;
    unsigned long long m_id = 0;
};

// A cheap, copyable view of one cancellation request. Safe from any thread.
// A default-constructed token is never cancelled.
class CancellationToken final {
public:
    CancellationToken() = default;

    bool isCancelled() const noexcept;
    void throwIfCancelled() const;
    // Waits `duration` on the calling thread unless cancellation comes
    // first, which throws CancelledError at once (as does one requested
    // before the call).
    void wait(std::chrono::milliseconds duration) const;

    // Runs `handler` once, on the thread that requests cancellation, or at
    // once on this thread when cancellation was already requested. This is how
    // cancellation reaches into libraries: set a kill flag, stop a process.
    [[nodiscard]] CancelRegistration onCancel(std::function<void()> handler) const;

private:
    friend class CancellationSource;
    explicit CancellationToken(std::shared_ptr<detail::CancellationState> state);
    std::shared_ptr<detail::CancellationState> m_state;
};

class CancellationSource final {
public:
    CancellationSource();

    CancellationToken token() const;
    // Idempotent; runs the registered handlers the first time.
    void cancel();
    bool isCancelled() const noexcept;

private:
    std::shared_ptr<detail::CancellationState> m_state;
};

} // namespace ostrel::foundation
