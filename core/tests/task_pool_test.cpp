#include "core/task_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace wt {
namespace {

// Pictures, each of which runs work of its own on the pool and waits for
// it: every piece runs once, no more pictures are in flight than the pool
// has threads, and no thread but the pool's and the caller's does anything.
TEST(TaskPoolThreadsTest, PicturesAndTheirWorkShareThePoolsThreads) {
  for (const unsigned threads : {1u, 2u, 4u}) {
    TaskPool pool(threads);
    constexpr int kPictures = 24;
    constexpr int kPieces = 16;
    std::atomic<int> in_flight{0};
    std::atomic<int> most_in_flight{0};
    std::mutex seen_lock;
    std::set<std::thread::id> seen;
    const auto note_thread = [&] {
      const std::lock_guard<std::mutex> hold(seen_lock);
      seen.insert(std::this_thread::get_id());
    };
    std::vector<std::promise<int>> sums(kPictures);
    for (int p = 0; p < kPictures; ++p) {
      pool.PostPicture([&, p] {
        const int now = ++in_flight;
        for (int most = most_in_flight.load(); now > most;) {
          most_in_flight.compare_exchange_weak(most, now);
        }
        note_thread();
        std::atomic<int> sum{0};
        {
          TaskGroup group(&pool);
          EXPECT_TRUE(group.Parallel());
          for (int k = 1; k <= kPieces; ++k) {
            group.Run([&, k] {
              note_thread();
              sum += k;
            });
          }
          group.Wait();
        }
        --in_flight;
        sums[p].set_value(sum.load());
      });
    }
    for (auto& sum : sums) EXPECT_EQ(sum.get_future().get(), kPieces * (kPieces + 1) / 2);
    EXPECT_LE(most_in_flight.load(), static_cast<int>(threads));
    EXPECT_LE(seen.size(), threads);
    EXPECT_FALSE(seen.count(std::this_thread::get_id()));
  }
}

TEST(TaskPoolTest, WithoutAPoolWorkRunsAtOnceOnTheCaller) {
  for (TaskPool* pool : {static_cast<TaskPool*>(nullptr)}) {
    TaskGroup group(pool);
    EXPECT_FALSE(group.Parallel());
    std::thread::id ran_on;
    group.Run([&] { ran_on = std::this_thread::get_id(); });
    EXPECT_EQ(ran_on, std::this_thread::get_id());
  }
  TaskPool empty(0);
  TaskGroup group(&empty);
  EXPECT_FALSE(group.Parallel());
  int ran = 0;
  group.Run([&] { ++ran; });
  EXPECT_EQ(ran, 1);
}

}  // namespace
}  // namespace wt
