// The encode workers' pool: every index of a run done once, by a worker the pool has, and done
// before run() returns, run after run.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include "server/app/WorkerPool.h"

namespace server {
namespace {

TEST(WorkerPool, EachIndexOnceByAKnownWorkerBeforeRunReturns) {
    for (unsigned workers : {1u, 4u}) {
        WorkerPool pool(workers);
        ASSERT_EQ(pool.size(), workers);
        // Fewer than a chunk, exactly one, one more, many; again and again so that a worker late to
        // one run would miss or repeat indices of the next.
        for (size_t count : {size_t{0}, size_t{1}, size_t{8}, size_t{9}, size_t{1000}}) {
            auto done = std::make_unique<std::atomic<int>[]>(count + 1);
            std::atomic<bool> strangeWorker{false};
            const WorkerPool::Job job = [&](unsigned worker, size_t i) {
                if (worker >= workers) strangeWorker = true;
                done[i].fetch_add(1);
            };
            constexpr int kRuns = 50;
            for (int r = 1; r <= kRuns; ++r) {
                pool.run(count, job);
                int wrong = 0;
                for (size_t i = 0; i < count; ++i) wrong += done[i].load() != r;
                ASSERT_EQ(wrong, 0) << workers << " workers, " << count << " indices, run " << r;
            }
            EXPECT_EQ(done[count].load(), 0);
            EXPECT_FALSE(strangeWorker);
        }
    }
}

}  // namespace
}  // namespace server
