#pragma once

#include "foundation/cancellation.h"

#include <QtGlobal>

#include <condition_variable>
#include <list>
#include <mutex>

namespace ostrel::image {

// How much memory the pictures being worked on may hold at once. Each
// picture's work is admitted with its charge (PictureCharge: its decoded
// pixels, the working copies its edit makes and what its encoder keeps) and
// keeps that share until it ends; a request waits while its share does not
// fit beside those already admitted (by any run or editor), so large
// pictures are handled one after another while small ones still go side by
// side.
//
// Requests are served in arrival order: one that does not fit holds back
// every request behind it, however small, so a large picture is never kept
// waiting by a stream of small ones from other runs. A request larger than
// the whole budget is admitted once nothing else is held; the picture
// actions refuse such a picture before asking (PictureBatch), the editor's
// preview waits for it.
//
// Safe from any thread.
class MemoryBudget final {
public:
    // Holds `bytes` of the budget until released or destroyed. Movable; a
    // default or moved-from lease holds nothing.
    class Lease final {
    public:
        Lease() = default;
        Lease(Lease &&other) noexcept;
        Lease &operator=(Lease &&other) noexcept;
        Lease(const Lease &) = delete;
        Lease &operator=(const Lease &) = delete;
        ~Lease();

        // Gives the share back; later calls do nothing.
        void release();
        // Gives back the part of the share above `bytes` (the work now holds
        // less); a larger `bytes` changes nothing.
        void reduceTo(qint64 bytes);
        qint64 bytes() const { return m_bytes; }

    private:
        friend class MemoryBudget;
        Lease(MemoryBudget *budget, qint64 bytes);

        MemoryBudget *m_budget = nullptr;
        qint64 m_bytes = 0;
    };

    // The share of physical memory the shared budget gets. Charges count
    // everything a picture's work holds, so the pictures in flight stay
    // within half of the memory and leave the rest to the program, the
    // desktop and the page cache.
    static constexpr int physicalMemoryShare = 2;

    explicit MemoryBudget(qint64 bytes);
    Q_DISABLE_COPY_MOVE(MemoryBudget)

    // The process's budget: physicalMemory() ÷ physicalMemoryShare.
    static MemoryBudget &shared();
    // The machine's physical memory in bytes, or the memory limit of the
    // process's control group when that is lower.
    static qint64 physicalMemory();

    qint64 total() const { return m_total; }
    bool fits(qint64 bytes) const { return bytes <= m_total; }

    // Waits until every earlier request has been served and `bytes` fit
    // beside what is admitted (or nothing else is admitted), and takes them.
    // Throws foundation::CancelledError when `cancellation` fires while
    // waiting; the requests behind go on. A share that can be had at once is
    // taken even when cancelled.
    Lease acquire(qint64 bytes, const foundation::CancellationToken &cancellation = {});

    // What is admitted now, and how many requests are waiting to be.
    qint64 admitted() const;
    int waiting() const;

private:
    // Takes `bytes` back from a holder; `last`: the holder holds nothing
    // more.
    void give(qint64 bytes, bool last);

    const qint64 m_total;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    // The tickets of the waiting requests in arrival order; each waiter
    // removes its own.
    std::list<quint64> m_queue;
    quint64 m_nextTicket = 0;
    qint64 m_admitted = 0;
    int m_holders = 0;
};

} // namespace ostrel::image
