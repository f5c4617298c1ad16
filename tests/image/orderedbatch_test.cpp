#include "image/orderedbatch.h"

#include "actions/actionerror.h"
#include "foundation/cancellation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

using namespace ostrel::image;
using ostrel::actions::ActionError;
using ostrel::foundation::CancellationToken;

namespace {

// A flag one thread raises and another waits for, with a time-out.
class Signal final {
public:
    void raise()
    {
        const std::lock_guard lock(m_mutex);
        m_raised = true;
        m_changed.notify_all();
    }
    bool wait(std::chrono::seconds limit = std::chrono::seconds(30))
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, limit, [&] { return m_raised; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_raised = false;
};

} // namespace

// A slow first item does not hold up the others: while it runs, the items
// after it finish and new ones start in their place; the outcomes are still
// taken in input order.
TEST(OrderedBatch, StartsTheNextItemWhenAnyEnds)
{
    Signal thirdStarted;
    std::atomic<bool> firstSawThird { false };
    std::vector<int> taken;
    {
        OrderedBatch batch({}, 2);
        batch.add({ [&](const CancellationToken &) { firstSawThird = thirdStarted.wait(); },
                    [&] { taken.push_back(0); },
                    {} });
        batch.add({ [](const CancellationToken &) {}, [&] { taken.push_back(1); }, {} });
        batch.add({ [&](const CancellationToken &) { thirdStarted.raise(); }, [&] { taken.push_back(2); }, {} });
        batch.add({ [](const CancellationToken &) {}, [&] { taken.push_back(3); }, {} });
        batch.finish();
    }
    EXPECT_TRUE(firstSawThird);
    EXPECT_EQ(taken, (std::vector<int> { 0, 1, 2, 3 }));
}

// The first failure in input order ends the batch with its error: earlier
// items keep their outcome, later ones that succeeded anyway or never started
// are undone, and the failure of a later item does not hide an earlier one.
TEST(OrderedBatch, EndsWithTheFirstFailureInInputOrder)
{
    Signal laterFailed;
    std::vector<int> taken;
    std::vector<int> undone;
    std::exception_ptr outcome;
    try {
        OrderedBatch batch({}, 3);
        batch.add({ [](const CancellationToken &) {}, [&] { taken.push_back(0); }, [&] { undone.push_back(0); } });
        batch.add({ [&](const CancellationToken &) {
                       laterFailed.wait();
                       throw ActionError::cannotRead(QStringLiteral("first.jpg"));
                   },
                    [&] { taken.push_back(1); },
                    [&] { undone.push_back(1); } });
        batch.add({ [&](const CancellationToken &) {}, [&] { taken.push_back(2); }, [&] { undone.push_back(2); } });
        batch.add({ [&](const CancellationToken &) {
                       laterFailed.raise();
                       throw ActionError::cannotRead(QStringLiteral("later.jpg"));
                   },
                    [&] { taken.push_back(3); },
                    [&] { undone.push_back(3); } });
        batch.add({ [](const CancellationToken &) {}, [&] { taken.push_back(4); }, [&] { undone.push_back(4); } });
        batch.finish();
    } catch (...) {
        outcome = std::current_exception();
    }
    ASSERT_TRUE(outcome);
    EXPECT_EQ(ostrel::actions::actionErrorOf(outcome), ActionError::cannotRead(QStringLiteral("first.jpg")));
    EXPECT_EQ(taken, (std::vector<int> { 0 }));
    for (int index : undone) {
        EXPECT_GE(index, 2);
    }
    EXPECT_NE(std::find(undone.begin(), undone.end(), 4), undone.end());
}
