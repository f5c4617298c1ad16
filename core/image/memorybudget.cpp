/*
 * Admits memory charges first come, first served. A request queues a ticket in acquire() and
 * sleeps until it is at the front and its bytes fit; the Lease it gets hands them back through
 * give(), which wakes the sleepers to check again. Queue, sum and holder count are guarded by one
 * mutex. A Lease keeps a plain pointer to its budget, so the budget must outlive it.
 */
#include "memorybudget.h"

#include <QFile>

#include <algorithm>
#include <unistd.h>
#include <utility>

namespace ostrel::image {

MemoryBudget::Lease::Lease(MemoryBudget *budget, qint64 bytes)
    : m_budget(budget)
    , m_bytes(bytes)
{
}

MemoryBudget::Lease::Lease(Lease &&other) noexcept
    : m_budget(std::exchange(other.m_budget, nullptr))
    , m_bytes(std::exchange(other.m_bytes, 0))
{
}

MemoryBudget::Lease &MemoryBudget::Lease::operator=(Lease &&other) noexcept
{
    if (this != &other) {
        // The share held so far goes back first; overwritten, it would stay admitted for good.
        release();
        m_budget = std::exchange(other.m_budget, nullptr);
        m_bytes = std::exchange(other.m_bytes, 0);
    }
    return *this;
}

MemoryBudget::Lease::~Lease()
{
    release();
}

void MemoryBudget::Lease::release()
{
    if (MemoryBudget *budget = std::exchange(m_budget, nullptr)) {
        budget->give(std::exchange(m_bytes, 0), true);
    }
}

void MemoryBudget::Lease::reduceTo(qint64 bytes)
{
    bytes = std::max<qint64>(0, bytes);
    if (m_budget && bytes < m_bytes) {
        // Even at 0 bytes the lease still counts as a holder until release().
        m_budget->give(m_bytes - bytes, false);
        m_bytes = bytes;
    }
}

MemoryBudget::MemoryBudget(qint64 bytes)
    : m_total(std::max<qint64>(1, bytes))
{
}

MemoryBudget &MemoryBudget::shared()
{
    // With 8 GiB of memory the budget is 4 GiB; with the 2 GiB fallback, 1 GiB.
    static MemoryBudget budget(physicalMemory() / physicalMemoryShare);
    return budget;
}

qint64 MemoryBudget::physicalMemory()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    // Without an answer, a small machine's memory: large pictures then go
    // one at a time.
    qint64 memory = pages > 0 && pageSize > 0 ? qint64(pages) * pageSize : qint64(2) << 30;
    // Inside a container the control group may allow less ("max": no limit).
    QFile limit(QStringLiteral("/sys/fs/cgroup/memory.max"));
    if (limit.open(QIODevice::ReadOnly)) {
        bool number = false;
        const qint64 bytes = limit.readAll().trimmed().toLongLong(&number);
        if (number && bytes > 0) {
            memory = std::min(memory, bytes);
        }
    }
    return memory;
}

MemoryBudget::Lease MemoryBudget::acquire(qint64 bytes, const foundation::CancellationToken &cancellation)
{
    bytes = std::max<qint64>(0, bytes);
    // Registered before the lock below, as the callback takes the same mutex. Taking it keeps the
    // wake-up from falling between a waiter's check and its sleep.
    const foundation::CancelRegistration wake = cancellation.onCancel([this] {
        const std::lock_guard lock(m_mutex);
        m_changed.notify_all();
    });
    std::unique_lock lock(m_mutex);
    const quint64 ticket = m_nextTicket++;
    const auto place = m_queue.insert(m_queue.end(), ticket);
    // With a total of 100 and 60 admitted, a request for 50 waits, and so does one for 30 behind
    // it.
    const auto admits = [&] { return m_queue.front() == ticket && (m_holders == 0 || m_admitted + bytes <= m_total); };
    if (!admits()) {
        m_changed.wait(lock, [&] { return cancellation.isCancelled() || admits(); });
    }
    // Checked again so that a share that fits wins over a cancellation.
    const bool admitted = admits();
    m_queue.erase(place);
    // The next in line may fit now too, or may now be the one to wait.
    m_changed.notify_all();
    if (!admitted) {
        throw foundation::CancelledError();
    }
    m_admitted += bytes;
    ++m_holders;
    return Lease(this, bytes);
}

qint64 MemoryBudget::admitted() const
{
    const std::lock_guard lock(m_mutex);
    return m_admitted;
}

int MemoryBudget::waiting() const
{
    const std::lock_guard lock(m_mutex);
    // A request admitted at once never shows here: its ticket comes and goes under one lock.
    return int(m_queue.size());
}

void MemoryBudget::give(qint64 bytes, bool last)
{
    const std::lock_guard lock(m_mutex);
    m_admitted -= bytes;
    if (last) {
        --m_holders;
    }
    m_changed.notify_all();
}

} // namespace ostrel::image
