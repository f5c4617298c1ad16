#include "heapreuse.h"

#include "handover.h"
#include "task.h"

#include <malloc.h>
#include <mutex>

namespace ostrel::foundation {
namespace {

constexpr int reusedBlock = 64 << 20;
constexpr int keptFree = 256 << 20;
// glibc's own starting values.
constexpr int defaultMappedBlock = 128 << 10;
constexpr int defaultKeptFree = 128 << 10;

std::mutex &countLock()
{
    static std::mutex lock;
    return lock;
}

int alive = 0;

} // namespace

HeapReuse::HeapReuse()
{
    const std::lock_guard lock(countLock());
    if (alive++ == 0) {
        ::mallopt(M_MMAP_THRESHOLD, reusedBlock);
        ::mallopt(M_TRIM_THRESHOLD, keptFree);
    }
}

HeapReuse::~HeapReuse()
{
    const std::lock_guard lock(countLock());
    if (--alive == 0) {
        ::mallopt(M_MMAP_THRESHOLD, defaultMappedBlock);
        ::mallopt(M_TRIM_THRESHOLD, defaultKeptFree);
        // Handing every free page back takes a while: not on the run's time.
        startOn(cpuPool(), [] { ::malloc_trim(0); });
    }
}

} // namespace ostrel::foundation
