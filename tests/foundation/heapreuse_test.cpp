// Large blocks stay in the heap only while a run that reuses memory is alive.

#include "foundation/heapreuse.h"
#include "foundation/task.h"

#include <QThreadPool>

#include <gtest/gtest.h>

#include <cstdlib>
#include <malloc.h>
#include <optional>

using ostrel::foundation::HeapReuse;

namespace {

// Whether a block of 40 MiB (above the largest size glibc ever maps on its
// own accord, below the reused size) gets a mapping of its own.
bool largeBlockIsMapped()
{
    constexpr size_t size = size_t(40) << 20;
    const size_t before = ::mallinfo2().hblkhd;
    void *volatile block = std::malloc(size);
    const size_t during = ::mallinfo2().hblkhd;
    std::free(block);
    return during >= before + size;
}

} // namespace

TEST(HeapReuse, KeepsLargeBlocksInTheHeapWhileAnyRunIsAlive)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers bring an allocator of their own";
#endif
    EXPECT_TRUE(largeBlockIsMapped());
    std::optional<HeapReuse> first(std::in_place);
    EXPECT_FALSE(largeBlockIsMapped());
    {
        const HeapReuse second;
        first.reset();
        EXPECT_FALSE(largeBlockIsMapped()) << "the run still alive keeps reusing";
    }
    // The heap gives back what is free on the CPU pool, after the run.
    ASSERT_TRUE(ostrel::foundation::cpuPool().waitForDone(10000));
    EXPECT_TRUE(largeBlockIsMapped()) << "after the last run, glibc's own behaviour";
}
