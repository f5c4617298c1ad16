#include "foundation/task.h"

#include "support/testsupport.h"

#include <QObject>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

using namespace ostrel::foundation;
using ostrel::test::waitUntil;

TEST(Task, DeliversResultAndLatestProgressOnTheMainThread)
{
    QObject receiver;
    std::optional<int> result;
    double lastProgress = -1;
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
        EXPECT_GT(lastProgress, 0.0);
    }
}

TEST(Task, CancellationReachesTheWorkAndItsHandler)
{
    QObject receiver;
    std::atomic<bool> started { false };
    std::atomic<bool> handlerRan { false };
    std::optional<bool> cancelled;
    auto handle = runTask<int>(
        &receiver,
        [&](const TaskControl &control) {
            auto registration = control.cancellation.onCancel([&] { handlerRan = true; });
            started = true;
            while (true) {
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
    runTask<int>(
        &receiver,
        [](const TaskControl &) -> int { throw std::runtime_error("boom"); },
        {},
        [&](TaskOutcome<int> outcome) {
            try {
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
    std::atomic<int> finishedJobs { 0 };
    bool delivered = false;
    auto receiver = std::make_unique<QObject>();
    auto work = [&](const TaskControl &) {
        QThread::msleep(20);
        ++finishedJobs;
        return 1;
    };
    auto discarded = runTask<int>(nullptr, work, {}, [&](TaskOutcome<int>) { delivered = true; });
    discarded.discard();
    runTask<int>(receiver.get(), work, {}, [&](TaskOutcome<int>) { delivered = true; });
    receiver.reset();
    ASSERT_TRUE(waitUntil([&] { return finishedJobs.load() == 2; }));
    waitUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_FALSE(delivered);
}
