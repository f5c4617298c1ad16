/*
 * Starts jobs on pool threads and checks what comes back to the main thread: results, progress,
 * errors and cancellation, and also what must not come back once a job is discarded, stopped or
 * orphaned. Work lambdas signal through atomics, while the handlers write plain locals because
 * they are expected on the main thread. A test therefore waits with waitUntil for a flag or an
 * outcome before it acts or checks. The last test leaves jobs aside and follows the lifetime of
 * what postTo carries.
 */
#include "foundation/handover.h"
#include "foundation/task.h"

#include "support/testsupport.h"

#include <QObject>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

using namespace ostrel::foundation;
using ostrel::test::waitUntil;

TEST(Task, DeliversResultAndLatestProgressOnTheMainThread)
{
    QObject receiver;
    std::optional<int> result;
    double lastProgress = -1;
    // Stays null when no progress arrives before the end, which is allowed, so the checks on
    // progress below are conditional.
    QThread *progressThread = nullptr;
    runTask<int>(
        &receiver,
        [](const TaskControl &control) {
            for (int i = 1; i <= 100; ++i) {
                control.progress(i / 100.0);
            }
            return 42;
        },
        [&](double f) {
            lastProgress = f;
            progressThread = QThread::currentThread();
        },
        [&](TaskOutcome<int> outcome) { result = outcome.get(); });
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, 42);
    // Progress that arrives after the end is not delivered; what was delivered
    // came on the main thread.
    if (progressThread) {
        EXPECT_EQ(progressThread, QThread::currentThread());
        // The smallest value reported is 1 / 100.0 = 0.01, so whichever report came last is above
        // zero.
        EXPECT_GT(lastProgress, 0.0);
    }
}

TEST(Task, CancellationReachesTheWorkAndItsHandler)
{
    QObject receiver;
    std::atomic<bool> started { false };
    std::atomic<bool> handlerRan { false };
    // Empty means the job has not ended, which keeps that apart from an end without cancellation.
    std::optional<bool> cancelled;
    auto handle = runTask<int>(
        &receiver,
        [&](const TaskControl &control) {
            auto registration = control.cancellation.onCancel([&] { handlerRan = true; });
            // Set only after the handler is registered, so the cancel below cannot come before
            // there is a handler to run.
            started = true;
            while (true) {
                // The throw is the one way out of this loop; the return after it only gives the
                // lambda its int type.
                control.cancellation.throwIfCancelled();
                QThread::msleep(1);
            }
            return 0;
        },
        {},
        [&](TaskOutcome<int> outcome) { cancelled = outcome.wasCancelled(); });
    ASSERT_TRUE(waitUntil([&] { return started.load(); }));
    handle.cancel();
    ASSERT_TRUE(waitUntil([&] { return cancelled.has_value(); }));
    EXPECT_TRUE(*cancelled);
    EXPECT_TRUE(handlerRan);
}

TEST(Task, ErrorsAreCarriedToTheReceiver)
{
    QObject receiver;
    std::optional<std::string> message;
    // The work only throws, so its lambda names int as return type; it would otherwise be deduced
    // as void.
    runTask<int>(
        &receiver,
        [](const TaskControl &) -> int { throw std::runtime_error("boom"); },
        {},
        [&](TaskOutcome<int> outcome) {
            try {
                // The work's exception comes out of get() here, in the receiver's handler, and not
                // on the thread that threw it.
                outcome.get();
            } catch (const std::exception &e) {
                message = e.what();
            }
        });
    ASSERT_TRUE(waitUntil([&] { return message.has_value(); }));
    EXPECT_EQ(*message, "boom");
}

TEST(Task, DiscardedOrOrphanedJobsReportNothing)
{
    bool delivered = false;
    auto receiver = std::make_unique<QObject>();
    auto work = [](const TaskControl &) {
        QThread::msleep(20);
        return 1;
    };
    auto discarded = runTask<int>(nullptr, work, {}, [&](TaskOutcome<int>) { delivered = true; });
    discarded.discard();
    auto orphaned = runTask<int>(receiver.get(), work, {}, [&](TaskOutcome<int>) { delivered = true; });
    // The work sleeps for 20 ms so that the receiver normally dies while the job is still under
    // way.
    receiver.reset();
    // The orphan's end reaches the main thread, and goes no further.
    ASSERT_TRUE(waitUntil([&] { return orphaned.isFinished(); }));
    ASSERT_TRUE(discarded.stop(std::chrono::seconds(10)));
    // The condition is never true, so this spends the full 50 ms giving a stray delivery time to
    // show itself. Its result is expected to be false and is ignored.
    waitUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_FALSE(delivered);
}

// Stopping takes a job that has not started off its queue at once, and waits
// for a running one to return; either way nothing its work captured is left.
TEST(Task, StopTakesAQueuedJobOffTheQueueAndWaitsForARunningOne)
{
    QThreadPool pool;
    // With a single thread, the first job keeps the second in the queue for as long as it runs.
    pool.setMaxThreadCount(1);
    QObject receiver;
    std::atomic<bool> started { false };
    std::atomic<bool> queuedRan { false };
    auto held = std::make_shared<int>(1);
    // The weak pointer watches the captured value without keeping it alive, so it expires once the
    // last copy of the work is gone.
    const std::weak_ptr<int> runningHeld = held;
    auto running = runTask<int>(
        &receiver,
        [&started, held](const TaskControl &control) {
            started = true;
            // Ends early on cancellation; otherwise the stop below, limited to ten seconds, could
            // not succeed.
            control.cancellation.wait(std::chrono::hours(1));
            return 0;
        },
        {},
        {},
        &pool);
    // Reassigning drops the test's own reference to the first value, leaving it to the running
    // job's work. The reset further down does the same for the second.
    held = std::make_shared<int>(2);
    const std::weak_ptr<int> queuedHeld = held;
    auto queued = runTask<int>(
        &receiver,
        [&queuedRan, held](const TaskControl &) {
            queuedRan = true;
            return 0;
        },
        {},
        {},
        &pool);
    held.reset();
    ASSERT_TRUE(waitUntil([&] { return started.load(); }));

    // The queued job is stopped first, while the pool's only thread is still taken. Stopping the
    // running one first would free that thread and let the queued job start.
    EXPECT_TRUE(queued.stop(std::chrono::milliseconds(0)));
    EXPECT_TRUE(queuedHeld.expired());
    EXPECT_TRUE(running.stop(std::chrono::seconds(10)));
    EXPECT_TRUE(runningHeld.expired());
    // Lets anything still in the pool finish before the flag is read, so a late start would be
    // seen.
    pool.waitForDone();
    EXPECT_FALSE(queuedRan);
}

TEST(Task, AJobCancelledBeforeItsTurnDoesNoWorkAndEndsCancelled)
{
    QThreadPool pool;
    pool.setMaxThreadCount(1);
    QObject receiver;
    std::atomic<bool> started { false };
    auto blocker = runTask<int>(
        &receiver,
        [&started](const TaskControl &control) {
            started = true;
            control.cancellation.wait(std::chrono::hours(1));
            return 0;
        },
        {},
        {},
        &pool);
    std::atomic<bool> worked { false };
    std::optional<bool> cancelled;
    auto waiting = runTask<int>(
        &receiver,
        [&worked](const TaskControl &) {
            worked = true;
            return 1;
        },
        {},
        [&cancelled](TaskOutcome<int> outcome) { cancelled = outcome.wasCancelled(); },
        &pool);
    ASSERT_TRUE(waitUntil([&] { return started.load(); }));
    // Cancelled ahead of the blocker, for the same thread would otherwise be free to begin this
    // work before the cancellation reached it.
    waiting.cancel();
    blocker.cancel();
    ASSERT_TRUE(waitUntil([&] { return cancelled.has_value(); }));
    EXPECT_TRUE(*cancelled);
    EXPECT_FALSE(worked);
}

// The end of the process: what runs is cancelled and waited for, and a job
// started afterwards never runs. It ends every job of the process, so it runs
// alone (as foundation.stopAllJobs).
TEST(Task, StoppingAllJobsCancelsWhatRunsAndStartsNothingMore)
{
    if (!qEnvironmentVariableIsSet("OSTREL_TEST_STOP_ALL_JOBS")) {
        GTEST_SKIP() << "runs as foundation.stopAllJobs";
    }
    QObject receiver;
    std::atomic<int> running { 0 };
    // Sized up front and never resized, because each job's handler keeps a reference to its
    // element.
    std::vector<std::optional<bool>> cancelled(3);
    std::vector<TaskHandle> jobs;
    for (auto &each : cancelled) {
        jobs.push_back(runTask<int>(
            &receiver,
            [&running](const TaskControl &control) {
                ++running;
                control.cancellation.wait(std::chrono::hours(1));
                return 0;
            },
            {},
            [&each](TaskOutcome<int> outcome) { each = outcome.wasCancelled(); }));
    }
    // All three must be inside their work, or the stop would meet jobs that are merely queued.
    ASSERT_TRUE(waitUntil([&] { return running.load() == 3; }));

    EXPECT_TRUE(stopAllJobs(std::chrono::seconds(30)));
    // The outcomes are handled on this thread, so they may still be on their way when stopAllJobs
    // returns.
    ASSERT_TRUE(waitUntil([&] { return std::all_of(cancelled.begin(), cancelled.end(), [](auto c) { return c.has_value(); }); }));
    for (const auto &each : cancelled) {
        EXPECT_TRUE(*each);
    }
    std::atomic<bool> later { false };
    auto after = runTask<int>(
        &receiver,
        [&later](const TaskControl &) {
            later = true;
            return 0;
        },
        {},
        {});
    EXPECT_TRUE(after.stop(std::chrono::milliseconds(0)));
    EXPECT_TRUE(after.token().isCancelled());
    jobPool().waitForDone();
    EXPECT_FALSE(later);
}

// What a job hands to the main thread is destroyed there, after the call,
// also when the main thread ran the call before the job's thread had let go
// of its hand-over (a result holding a document must never be dropped on a
// pool thread).
TEST(Task, WhatIsHandedToTheMainThreadIsDestroyedThere)
{
    // Records the thread its destructor runs on. It shares ownership of the list, so the list is
    // there to write to whenever that happens.
    struct Marker {
        std::shared_ptr<std::vector<QThread *>> destroyedOn;
        explicit Marker(std::shared_ptr<std::vector<QThread *>> list)
            : destroyedOn(std::move(list))
        {
        }
        Marker(const Marker &) = default;
        ~Marker()
        {
            if (destroyedOn) {
                destroyedOn->push_back(QThread::currentThread());
            }
        }
    };
    QObject receiver;
    constexpr int posts = 1000;
    std::atomic<int> called = 0;
    // One list for each post, so destructors running on different threads would not write to the
    // same vector.
    std::vector<std::shared_ptr<std::vector<QThread *>>> lists;
    for (int i = 0; i < posts; ++i) {
        lists.push_back(std::make_shared<std::vector<QThread *>>());
    }
    std::atomic<bool> posted = false;
    QThread *poster = QThread::create([&] {
        for (int i = 0; i < posts; ++i) {
            auto marker = std::make_shared<Marker>(lists[size_t(i)]);
            // Moving the pointer into the call leaves the posting loop without a reference, so
            // only the hand-over decides where the marker dies.
            postTo(&receiver, [marker = std::move(marker), &called] { ++called; });
        }
        posted = true;
    });
    poster->start();
    // The main thread answers while the posts still arrive.
    ASSERT_TRUE(waitUntil([&] { return posted && called == posts; }, std::chrono::seconds(30)));
    // After the wait the posting thread has let go of everything, so the lists can be read without
    // a lock. The thread object may be deleted only once it has finished.
    poster->wait();
    delete poster;
    for (int i = 0; i < posts; ++i) {
        // Destroyed once (the last holder), on the main thread.
        ASSERT_EQ(lists[size_t(i)]->size(), 1u) << i;
        EXPECT_EQ(lists[size_t(i)]->front(), QThread::currentThread()) << i;
    }
}
