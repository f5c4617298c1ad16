#pragma once

#include <chrono>
#include <mutex>
#include <optional>

namespace ostrel::downloads
{

// One token bucket shared by every transfer of the engine: the global speed
// limit. It holds at most one second's worth of bytes and may go into debt;
// a chunk that overdraws it makes its transfer wait until the debt is paid.
// Its lock is its own and is never taken while the engine's lock is held.
class SpeedLimiter final
{
public:
    using Clock = std::chrono::steady_clock;

    // The bucket starts empty at `start`.
    explicit SpeedLimiter(Clock::time_point start = Clock::now());

    // Takes `bytes` out of the bucket refilled at `rate` bytes per second up
    // to `now`; the time to wait, in seconds, when the bucket is in debt.
    std::optional<double> consume(double bytes, double rate, Clock::time_point now = Clock::now());

private:
    std::mutex m_mutex;
    double m_tokens = 0;
    Clock::time_point m_last;
};

} // namespace ostrel::downloads
