/*
 * Counts running transfers per host under one mutex and makes callers wait while a host is full. A
 * successful acquire or tryAcquire raises the host's count and returns a Slot; destroying or
 * overwriting that Slot lowers it and wakes the waiters. Moving a Slot hands over the duty to
 * release, so a count is given back once.
 */
#include "hostconnectionlimit.h"

#include "foundation/cancellation.h"

#include <algorithm>
#include <utility>

namespace ostrel::net
{

HostConnectionLimit::Slot::Slot(HostConnectionLimit *owner, QString host)
    : m_owner(owner)
    , m_host(std::move(host))
{
}

HostConnectionLimit::Slot::Slot(Slot &&other) noexcept
    : m_owner(std::exchange(other.m_owner, nullptr))
    , m_host(std::move(other.m_host))
{
}

HostConnectionLimit::Slot &HostConnectionLimit::Slot::operator=(Slot &&other) noexcept
{
    if (this != &other) {
        // Without this the slot held so far would be forgotten and its host's count would stay
        // raised.
        release();
        m_owner = std::exchange(other.m_owner, nullptr);
        m_host = std::move(other.m_host);
    }
    return *this;
}

HostConnectionLimit::Slot::~Slot()
{
    release();
}

void HostConnectionLimit::Slot::release()
{
    if (m_owner) {
        std::exchange(m_owner, nullptr)->release(m_host);
    }
}

HostConnectionLimit::HostConnectionLimit(int perHost)
    : m_perHost(std::max(1, perHost))
{
}

std::optional<HostConnectionLimit::Slot> HostConnectionLimit::acquire(
    const QString &host, const foundation::CancellationToken &cancel)
{
    // The handler takes the mutex so that a cancellation cannot slip in
    // between the waiter's check and its wait.
    const auto registration = cancel.onCancel([this] {
        const std::lock_guard lock(m_mutex);
        m_freed.notify_all();
    });
    // Locked after registering, so on return it unlocks first: ending the registration waits for a
    // running handler, which needs this mutex.
    std::unique_lock lock(m_mutex);
    m_freed.wait(lock, [&] { return cancel.isCancelled() || m_inUse[host] < m_perHost; });
    if (cancel.isCancelled()) {
        return std::nullopt;
    }
    ++m_inUse[host];
    return Slot(this, host);
}

std::optional<HostConnectionLimit::Slot> HostConnectionLimit::tryAcquire(const QString &host)
{
    const std::lock_guard lock(m_mutex);
    if (m_inUse[host] >= m_perHost) {
        return std::nullopt;
    }
    ++m_inUse[host];
    return Slot(this, host);
}

void HostConnectionLimit::release(const QString &host)
{
    {
        const std::lock_guard lock(m_mutex);
        if (--m_inUse[host] <= 0) {
            m_inUse.erase(host);
        }
    }
    // Waiters for different hosts share m_freed, so waking just one could pick a waiter whose host
    // is still full.
    m_freed.notify_all();
}

} // namespace ostrel::net
