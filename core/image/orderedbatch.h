#pragma once

#include "foundation/cancellation.h"

#include <QtGlobal>

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>

namespace ostrel::image {

// Works through the files of one run on several cores while keeping the
// outcome of handling them one after another, in input order:
//   - items start in the order they are added, at most `width` at a time,
//     on foundation::cpuPool() (with a width of 1, on the caller's thread);
//     a new one starts as soon as any running one ends, whatever its place;
//   - each success is taken in input order: its `finished` runs on the
//     caller's thread (collect the output, report progress);
//   - the first failure in input order ends the batch with its error:
//     items after it are stopped through their cancellation token and those
//     that succeeded anyway, or never started, are undone (`discard`: remove
//     their output);
//     items before it keep their outcome.
// Used from one thread. From a thread of the CPU pool itself the items run
// one at a time on that thread.
class OrderedBatch final {
public:
    struct Item {
        // Runs on a pool thread. The token fires when the run is cancelled or
        // an earlier item failed.
        std::function<void(const foundation::CancellationToken &)> work;
        std::function<void()> finished;
        std::function<void()> discard;
    };

    OrderedBatch(const foundation::CancellationToken &cancellation, int width);
    // Stops the items still running, waits for them, keeps the successes
    // before the first failure and undoes those after it.
    ~OrderedBatch();
    Q_DISABLE_COPY_MOVE(OrderedBatch)

    // Starts `item`, first waiting while `width` are running. Throws the
    // first failure, as described above.
    void add(Item item);
    // Waits for every item. Throws the first failure.
    void finish();
    // Ends the batch with `error`, which happened after the items added so
    // far: an earlier failure among them wins.
    [[noreturn]] void fail(std::exception_ptr error);

private:
    struct Slot {
        Item item;
        std::future<void> done;
    };

    // What the pool's threads report back: how many items ended, whether
    // one failed.
    struct Ends {
        std::mutex mutex;
        std::condition_variable changed;
        qint64 count = 0;
        bool failure = false;
    };

    void takeOldest();
    // Takes the oldest items while they have ended.
    void takeEnded();
    void stopAll();

    foundation::CancellationSource m_stop;
    foundation::CancelRegistration m_forward;
    int m_width;
    std::deque<Slot> m_running;
    std::shared_ptr<Ends> m_ends = std::make_shared<Ends>();
    qint64 m_started = 0;
};

} // namespace ostrel::image
