#pragma once

#include <atomic>

namespace ostrel::image {

// What reading one file's picture data has shown so far: nothing yet, its data
// whole to the end of the picture, or damaged. Every decode of one opened file
// (an ImageSource and its copies) reports here as it reads, on whichever
// thread it runs, so the work that read the file knows afterwards, without a
// second pass, whether what it read was the picture. Damage, once seen, stays.
class DataCheck final {
public:
    enum class Finding { none, whole, damaged };

    Finding finding() const { return m_finding.load(std::memory_order_acquire); }
    bool isDamaged() const { return finding() == Finding::damaged; }

    // A decode read the data through to the picture's end without damage.
    void foundWhole()
    {
        Finding expected = Finding::none;
        m_finding.compare_exchange_strong(expected, Finding::whole, std::memory_order_acq_rel);
    }
    void foundDamaged() { m_finding.store(Finding::damaged, std::memory_order_release); }

private:
    std::atomic<Finding> m_finding { Finding::none };
};

} // namespace ostrel::image
