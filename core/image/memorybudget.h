#pragma once

#include "foundation/cancellation.h"

#include <QtGlobal>

#include <condition_variable>
#include <mutex>

namespace ostrel::image {

class ImageSource;

// How much decoded picture the process holds at once. Each file of a run is
// admitted with the size of its decoded pixels and keeps its share until its
// work ends; a file waits while its share does not fit beside those already
// admitted (by any run), so large pictures are handled one after another
// while small ones still go side by side. A file that is alone is admitted
// whenever it fits the whole budget at all; one that does not fit it alone
// can never be, and callers refuse it up front (`fits`).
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

    private:
        friend class MemoryBudget;
        Lease(MemoryBudget *budget, qint64 bytes);

        MemoryBudget *m_budget = nullptr;
        qint64 m_bytes = 0;
    };

    // The share of physical memory the shared budget gets: the admitted size
    // counts the decoded source only, and an edit may hold a full-size
    // working copy beside it, so the files in flight stay within about half
    // of the memory.
    static constexpr int physicalMemoryShare = 4; // a quarter

    explicit MemoryBudget(qint64 bytes);
    Q_DISABLE_COPY_MOVE(MemoryBudget)

    // The process's budget: physicalMemory() ÷ physicalMemoryShare.
    static MemoryBudget &shared();
    // The machine's physical memory in bytes, or the memory limit of the
    // process's control group when that is lower.
    static qint64 physicalMemory();
    // The bytes picture 0 of `source` holds once decoded: width × height ×
    // bands × bytes per sample, from the header alone. 0 when the header
    // cannot be read (the work then fails reading it).
    static qint64 decodedSize(const ImageSource &source);

    qint64 total() const { return m_total; }
    bool fits(qint64 bytes) const { return bytes <= m_total; }

    // Waits until `bytes` fit beside what is admitted, or until nothing else
    // is, and takes them. A size above total() is taken only when nothing
    // else is admitted. Throws foundation::CancelledError when `cancellation`
    // fires while waiting (a share that can be had at once is taken).
    Lease acquire(qint64 bytes, const foundation::CancellationToken &cancellation = {});

    // What is admitted now, and how many callers are waiting to be.
    qint64 admitted() const;
    int waiting() const;

private:
    void give(qint64 bytes);

    const qint64 m_total;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    qint64 m_admitted = 0;
    int m_holders = 0;
    int m_waiting = 0;
};

} // namespace ostrel::image
