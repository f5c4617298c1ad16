#pragma once

#include <functional>

namespace ostrel::media {

// Passes progress on only when it moves forward: clamped to 0…1, never
// smaller than what was already reported, and thinned to steps of at least
// `step` (the engines report per packet), except that 1 always gets through
// once. Nothing is reported after 1. Used from one thread at a time.
class MonotoneProgress final {
public:
    explicit MonotoneProgress(std::function<void(double)> sink, double step = 0.001)
        : m_sink(std::move(sink))
        , m_step(step)
    {
    }

    void report(double fraction)
    {
        if (!m_sink || !(fraction == fraction) || m_last >= 1.0) {
            return; // no receiver, NaN, or already complete
        }
        fraction = fraction < 0 ? 0 : (fraction > 1 ? 1 : fraction);
        if (fraction >= 1.0 || fraction >= m_last + m_step || (m_last < 0 && fraction >= 0)) {
            m_last = fraction;
            m_sink(fraction);
        }
    }
    void complete() { report(1.0); }

private:
    std::function<void(double)> m_sink;
    double m_step;
    double m_last = -1;
};

} // namespace ostrel::media
