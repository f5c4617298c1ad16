/*
 * Does only the sums of the speed limit under its mutex; the waiting is left to the caller.
 */
#include "speedlimiter.h"

#include <algorithm>

namespace ostrel::downloads
{

SpeedLimiter::SpeedLimiter(Clock::time_point start)
    : m_last(start)
{
}

std::optional<double> SpeedLimiter::consume(double bytes, double rate, Clock::time_point now)
{
    double tokens = 0;
    {
        const std::lock_guard lock(m_mutex);
        const double elapsed = std::chrono::duration<double>(now - m_last).count();
        m_tokens = std::min(m_tokens + elapsed * rate, rate);
        m_last = now;
        m_tokens -= bytes;
        tokens = m_tokens;
    }
    if (tokens < 0) {
        // At 1000 bytes per second, 1500 bytes taken from a full bucket leave −500, a wait of 0.5
        // s.
        return -tokens / rate;
    }
    return std::nullopt;
}

} // namespace ostrel::downloads
