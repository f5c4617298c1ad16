/*
 * Checks how a cancel reaches the handlers, checks and waits that use a source's token. A handler
 * stays in place only as long as its registration object, so the tests keep that object in a
 * variable. Where a second thread cancels, it is joined before the source goes out of scope.
 */
#include "foundation/cancellation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace ostrel::foundation;

TEST(Cancellation, HandlersRunOnceAndLateRegistrationRunsAtOnce)
{
    CancellationSource source;
    int calls = 0;
    auto registration = source.token().onCancel([&] { ++calls; });
    EXPECT_FALSE(source.token().isCancelled());
    source.cancel();
    source.cancel();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(source.token().isCancelled());
    EXPECT_THROW(source.token().throwIfCancelled(), CancelledError);

    int late = 0;
    auto lateRegistration = source.token().onCancel([&] { ++late; });
    // The handler ran inside onCancel itself, with no further cancel needed.
    EXPECT_EQ(late, 1);
}

TEST(Cancellation, UnregisteredHandlerNeverRunsAndDefaultTokenIsNeverCancelled)
{
    CancellationSource source;
    bool ran = false;
    {
        auto registration = source.token().onCancel([&] { ran = true; });
    }
    source.cancel();
    EXPECT_FALSE(ran);
    CancellationToken none;
    EXPECT_FALSE(none.isCancelled());
    EXPECT_NO_THROW(none.throwIfCancelled());
}

TEST(Cancellation, UnregisteringWaitsForARunningHandler)
{
    CancellationSource source;
    std::atomic<bool> entered { false };
    std::atomic<bool> finished { false };
    auto registration = source.token().onCancel([&] {
        entered = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        finished = true;
    });
    std::thread canceller([&] { source.cancel(); });
    // The reset must come while the handler is running. Any earlier, it would just remove the
    // handler, and finished would stay false.
    while (!entered) {
        std::this_thread::yield();
    }
    registration.reset();
    EXPECT_TRUE(finished);
    canceller.join();
}

TEST(Cancellation, AWaitEndsWithItsTimeOrWithTheCancellation)
{
    CancellationSource source;
    EXPECT_NO_THROW(source.token().wait(std::chrono::milliseconds(1)));

    // A cancellation from another thread ends a long wait at once.
    std::thread canceller([&] { source.cancel(); });
    // The cancel may come before the wait begins or during it; both ways it throws, so the test
    // does not depend on timing.
    EXPECT_THROW(source.token().wait(std::chrono::hours(1)), CancelledError);
    canceller.join();
    EXPECT_THROW(source.token().wait(std::chrono::hours(1)), CancelledError);
}
