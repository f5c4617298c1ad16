#include "orderedbatch.h"

#include "foundation/handover.h"
#include "foundation/task.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>

namespace ostrel::image {

OrderedBatch::OrderedBatch(const foundation::CancellationToken &cancellation, int width)
    // A batch started from a pool thread runs its items on that thread: the
    // pool's threads may all be waiting for items that could never start.
    : m_width(foundation::cpuPool().contains(QThread::currentThread()) ? 1 : std::max(1, width))
{
    m_forward = cancellation.onCancel([stop = m_stop]() mutable { stop.cancel(); });
}

OrderedBatch::~OrderedBatch()
{
    m_forward.reset();
    if (m_running.empty()) {
        return;
    }
    m_stop.cancel();
    bool failed = false;
    for (Slot &slot : m_running) {
        try {
            slot.done.get();
            if (failed && slot.item.discard) {
                slot.item.discard();
            }
        } catch (...) {
            failed = true;
        }
    }
}

void OrderedBatch::add(Item item)
{
    try {
        takeEnded();
        for (;;) {
            // Room once fewer than `width` still run; the items that ended
            // wait for their turn to be taken.
            std::unique_lock lock(m_ends->mutex);
            m_ends->changed.wait(lock, [&] { return m_ends->failure || m_started - m_ends->count < m_width; });
            const bool failure = m_ends->failure;
            lock.unlock();
            if (failure && !m_running.empty()) {
                takeOldest(); // in input order, up to the failure, which it throws
                continue;
            }
            takeEnded();
            break;
        }
    } catch (...) {
        // An earlier item failed: this one comes after it, and what the
        // caller prepared for it (a reserved output) is undone too.
        if (item.discard) {
            item.discard();
        }
        throw;
    }
    if (m_width == 1) {
        // One at a time: no thread hop.
        std::promise<void> promise;
        try {
            item.work(m_stop.token());
            promise.set_value();
        } catch (...) {
            promise.set_exception(std::current_exception());
        }
        m_running.push_back({ std::move(item), promise.get_future() });
        takeOldest();
        return;
    }
    auto promise = std::make_shared<std::promise<void>>();
    std::future<void> done = promise->get_future();
    ++m_started;
    foundation::startOn(foundation::cpuPool(), [work = item.work, token = m_stop.token(), promise, ends = m_ends] {
        bool failed = false;
        try {
            work(token);
            promise->set_value();
        } catch (...) {
            failed = true;
            promise->set_exception(std::current_exception());
        }
        const std::lock_guard lock(ends->mutex);
        ++ends->count;
        ends->failure = ends->failure || failed;
        ends->changed.notify_all();
    });
    m_running.push_back({ std::move(item), std::move(done) });
}

void OrderedBatch::takeEnded()
{
    while (!m_running.empty() && m_running.front().done.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
        takeOldest();
    }
}

void OrderedBatch::takeOldest()
{
    Slot slot = std::move(m_running.front());
    m_running.pop_front();
    try {
        slot.done.get();
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        stopAll();
        std::rethrow_exception(error);
    }
    if (slot.item.finished) {
        slot.item.finished();
    }
}

void OrderedBatch::stopAll()
{
    m_stop.cancel();
    while (!m_running.empty()) {
        Slot slot = std::move(m_running.front());
        m_running.pop_front();
        try {
            slot.done.get();
            if (slot.item.discard) {
                slot.item.discard();
            }
        } catch (...) {
            // Stopped, or failed on its own: its output is already gone.
        }
    }
}

void OrderedBatch::finish()
{
    while (!m_running.empty()) {
        takeOldest();
    }
}

void OrderedBatch::fail(std::exception_ptr error)
{
    finish();
    std::rethrow_exception(error);
}

} // namespace ostrel::image
