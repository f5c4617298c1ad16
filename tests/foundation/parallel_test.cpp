/*
 * Checks the loops that spread indexes over the CPU pool: that none is missed or repeated, which
 * error comes out, how a cancel ends them and how workers get their state. Bodies may run on
 * several threads at once, so they count with atomics or under a mutex, and totals are read after
 * the call has returned.
 */
#include "foundation/parallel.h"
#include "foundation/task.h"

#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace ostrel::foundation;

TEST(Parallel, VisitsEveryIndexOnce)
{
    // With a count of zero, visits is empty, so a body called even once would index out of bounds.
    for (const qsizetype count : { 0, 1, 7, 1000 }) {
        std::vector<std::atomic<int>> visits(static_cast<size_t>(count));
        parallelFor(count, {}, [&](qsizetype i) { visits[static_cast<size_t>(i)].fetch_add(1); });
        for (const auto &v : visits) {
            EXPECT_EQ(v.load(), 1);
        }
    }
}

TEST(Parallel, ReportsTheLowestFailedIndex)
{
    // Every index from 10 on fails; whichever worker fails first, index 10's
    // error is the one passed on.
    for (int round = 0; round < 20; ++round) {
        try {
            parallelFor(200, {}, [](qsizetype i) {
                if (i >= 10) {
                    throw std::runtime_error(std::to_string(i));
                }
            });
            // Without this, a loop that swallowed the error would pass the test.
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error &e) {
            EXPECT_STREQ(e.what(), "10");
        }
    }
}

TEST(Parallel, CancellationStopsTheHandOut)
{
    CancellationSource source;
    std::atomic<int> started { 0 };
    EXPECT_THROW(parallelFor(10000,
                             source.token(),
                             [&](qsizetype) {
                                 // fetch_add returns the value before the addition, so exactly one
                                 // call, the sixth to start, cancels.
                                 if (started.fetch_add(1) == 5) {
                                     source.cancel();
                                 }
                             }),
                 CancelledError);
    // Bodies on other threads may start before the cancel is seen, so no exact number can be
    // expected.
    EXPECT_LT(started.load(), 10000);
}

TEST(Parallel, OneStatePerWorkerOnItsOwnThread)
{
    std::mutex mutex;
    std::set<std::thread::id> stateThreads;
    std::atomic<int> states { 0 };
    std::atomic<int> mismatches { 0 };
    parallelForWithState<std::thread::id>(
        500,
        {},
        [&] {
            states.fetch_add(1);
            const std::lock_guard lock(mutex);
            stateThreads.insert(std::this_thread::get_id());
            return std::this_thread::get_id();
        },
        [&](std::thread::id &owner, qsizetype) {
            if (owner != std::this_thread::get_id()) {
                mismatches.fetch_add(1);
            }
        });
    EXPECT_EQ(mismatches.load(), 0);
    // The set drops duplicates, so a thread that made two states would leave it smaller than the
    // counter.
    EXPECT_EQ(static_cast<size_t>(states.load()), stateThreads.size());
    EXPECT_LE(states.load(), std::max(1, cpuPool().maxThreadCount()));
}

TEST(Parallel, NestedLoopsOnTheCPUPoolFinish)
{
    // Every pool thread may be busy in an outer loop; the inner loops still
    // finish because their callers work too.
    std::atomic<int> total { 0 };
    // Twice as many outer indexes as threads keeps the pool full: with 8 threads, 16 outer loops
    // of 50 make 800.
    parallelFor(cpuPool().maxThreadCount() * 2, {}, [&](qsizetype) {
        parallelFor(50, {}, [&](qsizetype) { total.fetch_add(1); });
    });
    EXPECT_EQ(total.load(), cpuPool().maxThreadCount() * 2 * 50);

    // An outer failure is still blamed on its own index after inner loops ran.
    try {
        // The inner loop has indexes 3 and 4 of its own, which must not be mixed up with the outer
        // index that fails.
        parallelFor(40, {}, [](qsizetype i) {
            parallelFor(5, {}, [](qsizetype) {});
            if (i >= 3) {
                throw std::runtime_error(std::to_string(i));
            }
        });
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "3");
    }
}
