#pragma once

#include "run/delayscheduler.h"

#include <algorithm>
#include <vector>

namespace ostrel::test {

// A DelayScheduler over a clock the test moves by hand: nothing runs until
// `advance`, which runs what falls due in order of due time.
class ManualScheduler final : public run::DelayScheduler {
public:
    run::DelayedCall schedule(std::chrono::milliseconds delay, std::function<void()> work) override
    {
        run::DelayedCall call = makeCall();
        m_pending.push_back({ m_now + delay, m_sequence++, call, std::move(work) });
        return call;
    }

    std::chrono::milliseconds now() const { return m_now; }

    // Moves the clock forward, running every call that falls due on the way.
    void advance(std::chrono::milliseconds by)
    {
        const auto until = m_now + by;
        for (;;) {
            auto next = std::min_element(m_pending.begin(), m_pending.end(), [](const Entry &a, const Entry &b) {
                return a.due != b.due ? a.due < b.due : a.sequence < b.sequence;
            });
            if (next == m_pending.end() || next->due > until) {
                break;
            }
            Entry entry = std::move(*next);
            m_pending.erase(next);
            m_now = entry.due;
            fire(entry.call, entry.work);
        }
        m_now = until;
    }

    // Calls still waiting (cancelled ones included until they fall due).
    int pendingCount() const
    {
        return static_cast<int>(std::count_if(
            m_pending.begin(), m_pending.end(), [](const Entry &entry) { return entry.call.isPending(); }));
    }

private:
    struct Entry {
        std::chrono::milliseconds due;
        quint64 sequence;
        run::DelayedCall call;
        std::function<void()> work;
    };
    std::chrono::milliseconds m_now { 0 };
    quint64 m_sequence = 0;
    std::vector<Entry> m_pending;
};

} // namespace ostrel::test
