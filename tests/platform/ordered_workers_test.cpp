#include "platform/ordered_workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <tuple>

namespace tivrano {
namespace {

struct WorkCase {
  int threads;
  int32_t chunk, window, count;
};

class OrderedWork : public ::testing::TestWithParam<WorkCase> {};

// Every item comes once, in order, with what its own producer made; no worker runs further
// ahead of the taker than the window, even while the taker is slow.
TEST_P(OrderedWork, TakesEveryItemInOrderWithinTheWindow) {
  const WorkCase& c = GetParam();
  std::atomic<int32_t> taken{0}, furthest{0};
  std::atomic<int32_t> produced{0};
  OrderedWorkers<int64_t, int> workers(
      c.count, {c.threads, c.chunk, c.window}, [&](int32_t i, int& scratch, int64_t& out) {
        ++scratch;  // each thread's own
        const int32_t ahead = i - taken.load();
        int32_t f = furthest.load();
        while (ahead > f && !furthest.compare_exchange_weak(f, ahead)) {
        }
        out = int64_t{i} * i;
        ++produced;
      });
  for (int32_t i = 0; i < c.count; ++i) {
    if (i % 97 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
    ASSERT_EQ(workers.Take(i), int64_t{i} * i);
    taken = i;
  }
  workers.Finish();
  EXPECT_EQ(produced.load(), c.count);
  // The chunk being taken, and window chunks after it.
  EXPECT_LT(furthest.load(), (c.window + 1) * c.chunk + c.chunk);
}

INSTANTIATE_TEST_SUITE_P(Platform, OrderedWork,
                         ::testing::Values(WorkCase{0, 1, 1, 50}, WorkCase{1, 1, 4, 500},
                                           WorkCase{4, 8, 8, 1001}, WorkCase{16, 3, 2, 777},
                                           WorkCase{3, 5, 4, 0}, WorkCase{8, 64, 2, 10}));

// A taker that stops early leaves the workers to end by themselves.
TEST(OrderedWork, StopsWhenTheTakerStops) {
  std::atomic<int32_t> produced{0};
  {
    OrderedWorkers<int, int> workers(100000, {4, 2, 4},
                                     [&](int32_t i, int&, int& out) { out = i, ++produced; });
    EXPECT_EQ(workers.Take(0), 0);
    EXPECT_EQ(workers.Take(1), 1);
    EXPECT_EQ(workers.Take(2), 2);
    workers.Cancel();
  }
  EXPECT_LE(produced.load(), 2 * (4 + 2) + 4 * 2);
}

}  // namespace
}  // namespace tivrano
