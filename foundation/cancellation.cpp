/*
 * Tokens, sources and registrations share one reference-counted state: a flag that can be read
 * without locking, and a map of handlers guarded by a mutex. cancel() sets the flag under that
 * mutex, then takes the handlers out one by one and runs each with the mutex released. onCancel()
 * checks the flag under the same mutex, so a handler is either stored in time for cancel() to find
 * it or run at once by the caller. reset() takes a handler back, or waits while another thread
 * runs it.
 */
#include "cancellation.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace ostrel::foundation {
namespace detail {

struct CancellationState {
    std::atomic<bool> cancelled { false };
    std::mutex mutex;
    std::condition_variable handlerDone;
    std::map<unsigned long long, std::function<void()>> handlers;
    unsigned long long nextId = 1;
    // The id of the handler in progress, 0 between handlers. Ids start at 1, so 0 can also mark an
    // empty registration.
    unsigned long long runningId = 0;
    std::thread::id runningThread;
};

} // namespace detail

CancelRegistration::CancelRegistration(std::shared_ptr<detail::CancellationState> state, unsigned long long id)
    : m_state(std::move(state))
    , m_id(id)
{
}

CancelRegistration::CancelRegistration(CancelRegistration &&other) noexcept
    : m_state(std::move(other.m_state))
    , m_id(std::exchange(other.m_id, 0))
{
}

CancelRegistration &CancelRegistration::operator=(CancelRegistration &&other) noexcept
{
    if (this != &other) {
        reset();
        m_state = std::move(other.m_state);
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

CancelRegistration::~CancelRegistration()
{
    reset();
}

void CancelRegistration::reset()
{
    if (!m_state || m_id == 0) {
        m_state.reset();
        return;
    }
    std::unique_lock lock(m_state->mutex);
    // A failed erase means cancel() already took the handler out. A handler that drops its own
    // registration must not wait here, since it would wait for itself.
    if (m_state->handlers.erase(m_id) == 0 && m_state->runningId == m_id
        && m_state->runningThread != std::this_thread::get_id()) {
        m_state->handlerDone.wait(lock, [this] { return m_state->runningId != m_id; });
    }
    lock.unlock();
    m_state.reset();
    m_id = 0;
}

CancellationToken::CancellationToken(std::shared_ptr<detail::CancellationState> state)
    : m_state(std::move(state))
{
}

bool CancellationToken::isCancelled() const noexcept
{
    return m_state && m_state->cancelled.load(std::memory_order_acquire);
}

void CancellationToken::throwIfCancelled() const
{
    if (isCancelled()) {
        throw CancelledError();
    }
}

void CancellationToken::wait(std::chrono::milliseconds duration) const
{
    std::mutex mutex;
    std::condition_variable woken;
    bool cancelled = false;
    // Declared after the locals its handler captures, so it is destroyed first and waits for a
    // running handler before they go.
    const CancelRegistration registration = onCancel([&] {
        const std::lock_guard guard(mutex);
        cancelled = true;
        woken.notify_all();
    });
    {
        std::unique_lock lock(mutex);
        woken.wait_for(lock, duration, [&] { return cancelled; });
    }
    throwIfCancelled();
}

CancelRegistration CancellationToken::onCancel(std::function<void()> handler) const
{
    if (!m_state) {
        return {};
    }
    std::unique_lock lock(m_state->mutex);
    if (m_state->cancelled.load(std::memory_order_acquire)) {
        // The handler may use this token again, and the mutex is not recursive.
        lock.unlock();
        handler();
        return {};
    }
    const auto id = m_state->nextId++;
    m_state->handlers.emplace(id, std::move(handler));
    return CancelRegistration(m_state, id);
}

CancellationSource::CancellationSource()
    : m_state(std::make_shared<detail::CancellationState>())
{
}

CancellationToken CancellationSource::token() const
{
    return CancellationToken(m_state);
}

bool CancellationSource::isCancelled() const noexcept
{
    return m_state->cancelled.load(std::memory_order_acquire);
}

void CancellationSource::cancel()
{
    std::unique_lock lock(m_state->mutex);
    if (m_state->cancelled.exchange(true, std::memory_order_acq_rel)) {
        return;
    }
    while (!m_state->handlers.empty()) {
        // The lowest id goes first, so handlers run in order of registration. With 1, 2 and 3
        // stored, handler 1 can still reset registration 3, which then never runs.
        auto node = m_state->handlers.extract(m_state->handlers.begin());
        m_state->runningId = node.key();
        m_state->runningThread = std::this_thread::get_id();
        lock.unlock();
        node.mapped()();
        lock.lock();
        m_state->runningId = 0;
        m_state->handlerDone.notify_all();
    }
}

} // namespace ostrel::foundation
