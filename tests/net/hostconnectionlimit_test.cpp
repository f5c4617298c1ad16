/*
 * Checks that connection slots are counted per host string, that a released slot can be taken
 * again, and that a blocked acquire() ends with a slot or with cancellation.
 */
#include "foundation/cancellation.h"
#include "net/hostconnectionlimit.h"

#include <future>
#include <gtest/gtest.h>

using ostrel::foundation::CancellationSource;
using ostrel::net::HostConnectionLimit;

TEST(HostConnectionLimit, HostsAreCountedApartAndSlotsComeBack)
{
    HostConnectionLimit limit(2);
    auto a1 = limit.tryAcquire(QStringLiteral("http://a:80"));
    auto a2 = limit.tryAcquire(QStringLiteral("http://a:80"));
    ASSERT_TRUE(a1 && a2);
    EXPECT_FALSE(limit.tryAcquire(QStringLiteral("http://a:80")));
    EXPECT_TRUE(limit.tryAcquire(QStringLiteral("http://b:80")));
    a1.reset();
    auto a3 = limit.tryAcquire(QStringLiteral("http://a:80"));
    EXPECT_TRUE(a3);
    // A moved slot is released once, by its new owner.
    HostConnectionLimit::Slot moved = std::move(*a3);
    // After the move a3 still contains a Slot, only an emptied one. Destroying it must not free
    // the place that moved holds, or the next tryAcquire would succeed.
    a3.reset();
    EXPECT_FALSE(limit.tryAcquire(QStringLiteral("http://a:80")));
}

TEST(HostConnectionLimit, WaiterGetsTheFreedSlotOrStopsWhenCancelled)
{
    HostConnectionLimit limit(1);
    auto first = limit.tryAcquire(QStringLiteral("h"));
    ASSERT_TRUE(first);

    CancellationSource never;
    // The waiter may start before or after the reset below; it must get the slot either way.
    auto waiter
        = std::async(std::launch::async, [&] { return limit.acquire(QStringLiteral("h"), never.token()).has_value(); });
    first.reset();
    EXPECT_TRUE(waiter.get());

    auto again = limit.tryAcquire(QStringLiteral("h"));
    ASSERT_TRUE(again);
    CancellationSource cancel;
    // Here again keeps the only slot throughout, so cancellation alone can end the wait.
    auto cancelled = std::async(
        std::launch::async, [&] { return limit.acquire(QStringLiteral("h"), cancel.token()).has_value(); });
    cancel.cancel();
    EXPECT_FALSE(cancelled.get());
}
