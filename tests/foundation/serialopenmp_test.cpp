// OpenMP regions on a serial thread run there, whole and once; everywhere
// else the runtime keeps its teams.

#include "foundation/serialopenmp.h"

#include <gtest/gtest.h>

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

using ostrel::foundation::SerialOpenMP;

namespace {

constexpr int items = 100;

// What the regions of one pass saw.
struct Seen {
    std::mutex lock;
    std::set<std::thread::id> threads;
    std::vector<int> visits = std::vector<int>(items, 0);
    std::vector<int> sections;
    int largestTeam = 0;

    void note(int teamSize)
    {
        const std::lock_guard guard(lock);
        threads.insert(std::this_thread::get_id());
        largestTeam = std::max(largestTeam, teamSize);
    }
    void visit(int i)
    {
        note(omp_get_num_threads());
        const std::lock_guard guard(lock);
        ++visits[size_t(i)];
    }
    void section(int n)
    {
        note(omp_get_num_threads());
        const std::lock_guard guard(lock);
        sections.push_back(n);
    }
};

// A region, a loop shared out, sections opened with their region, and
// sections opened inside a region with a nested region in one of them: the
// constructs a library's compiled code reaches the runtime through.
void runConstructs(Seen &seen)
{
#pragma omp parallel num_threads(4)
    seen.note(omp_get_num_threads());

#pragma omp parallel for num_threads(4)
    for (int i = 0; i < items; ++i) {
        seen.visit(i);
    }

#pragma omp parallel sections num_threads(4)
    {
#pragma omp section
        seen.section(1);
#pragma omp section
        seen.section(2);
#pragma omp section
        seen.section(3);
    }

#pragma omp parallel num_threads(2)
    {
#pragma omp sections
        {
#pragma omp section
            seen.section(4);
#pragma omp section
            {
#pragma omp parallel sections num_threads(2)
                {
#pragma omp section
                    seen.section(5);
#pragma omp section
                    seen.section(6);
                }
            }
        }
    }
}

// The runtime's teams hand work over through its own futexes, which the
// thread sanitizer does not see: every hand-over would read as a race.
#if defined(__SANITIZE_THREAD__)
#define SKIP_RUNTIME_TEAMS() GTEST_SKIP() << "the OpenMP runtime is not built for the thread sanitizer"
#else
#define SKIP_RUNTIME_TEAMS() static_cast<void>(0)
#endif

} // namespace

TEST(SerialOpenMP, RunsEveryConstructOnTheCallingThreadWholeAndInOrder)
{
    Seen seen;
    {
        const SerialOpenMP serial;
        EXPECT_TRUE(SerialOpenMP::active());
        runConstructs(seen);
    }
    EXPECT_FALSE(SerialOpenMP::active());
    EXPECT_EQ(seen.threads, std::set<std::thread::id> { std::this_thread::get_id() });
    EXPECT_EQ(seen.largestTeam, 1);
    EXPECT_EQ(seen.visits, std::vector<int>(items, 1));
    EXPECT_EQ(seen.sections, (std::vector<int> { 1, 2, 3, 4, 5, 6 }));
}

TEST(SerialOpenMP, LeavesTheRuntimeItsTeamsElsewhere)
{
    SKIP_RUNTIME_TEAMS();
    const auto expectTeams = [](Seen &seen, const char *where) {
        EXPECT_GT(seen.largestTeam, 1) << where;
        EXPECT_EQ(seen.visits, std::vector<int>(items, 1)) << where;
        std::sort(seen.sections.begin(), seen.sections.end());
        EXPECT_EQ(seen.sections, (std::vector<int> { 1, 2, 3, 4, 5, 6 })) << where;
    };
    {
        const SerialOpenMP serial;
        Seen seen;
        std::thread([&] { runConstructs(seen); }).join();
        expectTeams(seen, "another thread while this one is serial");
    }
    Seen seen;
    runConstructs(seen);
    expectTeams(seen, "this thread once it is no longer serial");
}

TEST(SerialOpenMP, AThreadOfARuntimeTeamStaysWithTheRuntime)
{
    // The region's code would otherwise read the team's thread number and
    // count and do only this thread's share of a loop.
    SKIP_RUNTIME_TEAMS();
    std::atomic<int> visits { 0 };
#pragma omp parallel num_threads(3)
    {
        const SerialOpenMP serial;
        EXPECT_FALSE(SerialOpenMP::active());
#pragma omp parallel for num_threads(2)
        for (int i = 0; i < items; ++i) {
            visits.fetch_add(1);
        }
    }
    EXPECT_EQ(visits.load(), 3 * items);
}
