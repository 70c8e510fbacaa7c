// The core's one thread pool: every task of a stage runs once, whichever
// thread takes it; a failure reaches the caller; and the thread count is
// one for work too small to share, never more than there is work.
#include "util/pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace vorlan::analysis {
namespace {

TEST(Pool, EveryTaskRunsOnce)
{
    for (const unsigned helpers : {0u, 1u, 7u}) {
        Pool pool(helpers);
        for (int round = 0; round < 50; ++round) {
            std::vector<std::atomic<int>> ran(97);
            pool.run(ran.size(), [&](std::size_t t) { ++ran[t]; });
            for (const auto& r : ran) ASSERT_EQ(r.load(), 1) << helpers;
        }
    }
}

TEST(Pool, AFailureReachesTheCaller)
{
    Pool pool(3);
    EXPECT_THROW(pool.run(10, [](std::size_t t) { if (t == 4) throw std::runtime_error("task 4"); }),
                 std::runtime_error);
}

TEST(Pool, ThreadsForTheWork)
{
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    EXPECT_EQ(threads_for(0, 0, 100), 1u);       // nothing to share
    EXPECT_EQ(threads_for(0, 150, 100), 1u);     // less than two shares
    EXPECT_EQ(threads_for(0, 300, 100), std::min(3u, cores));
    EXPECT_EQ(threads_for(0, 1u << 30, 1), cores);
    EXPECT_EQ(threads_for(8, 3, 1), 3u);         // never more than the work
    EXPECT_EQ(threads_for(2, 1u << 30, 1), 2u);  // as asked
}

}  // namespace
}  // namespace vorlan::analysis
