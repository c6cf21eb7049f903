/*
 * Checks the receive byte counter through its whole cycle: adds raise a running total, a closing
 * update turns what arrived since the last one into the period's delta, and the load is that delta
 * against a given capacity. The second test runs the same calls from three threads at once.
 */
#include "link/DataStats.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace Pelorvane {
namespace {

TEST(DataStats, PeriodsAndLoad) {
  DataStats stats;
  stats.rxBytes().add(1000);
  stats.update(false);
  EXPECT_EQ(stats.rxBytes().lastDelta(), 0u) << "only a closing update closes a period";
  stats.update(true);
  EXPECT_EQ(stats.rxBytes().lastDelta(), 1000u);
  // 1000 of 115200 is about 0.87 percent and reads as 1, so a small load does not vanish to 0.
  EXPECT_EQ(stats.rxLoadPercent(115200), 1);
  stats.rxBytes().add(600);
  EXPECT_EQ(stats.rxBytes().total(), 1600u);
  stats.update(true);
  // The period just closed holds only the 600: 600 of 1000 is 60, and against 500 the 120 percent
  // is capped at 100.
  EXPECT_EQ(stats.rxLoadPercent(1000), 60);
  EXPECT_EQ(stats.rxLoadPercent(500), 100);
  EXPECT_EQ(stats.rxLoadPercent(0), 0);
  stats.reset();
  EXPECT_EQ(stats.rxBytes().total(), 0u);
  EXPECT_EQ(stats.rxBytes().lastDelta(), 0u);
}

// The port's threads count while others close periods and read totals: nothing is lost or
// counted twice, and the sanitizers see no race.
TEST(DataStats, CountingClosingAndReadingAtOnce) {
  DataStats stats;
  constexpr int kAdds = 100000;
  std::atomic<bool> done{false};
  std::thread counter([&] {
    for (int i = 0; i < kAdds; ++i) stats.rxBytes().add(1);
    done = true;
  });
  std::thread closer([&] {
    while (!done) stats.update(true);
  });
  uint64_t last = 0;
  // Stays true only while no total is smaller than the one read before it.
  bool neverBack = true;
  while (!done) {
    const uint64_t total = stats.rxBytes().total();
    neverBack &= total >= last;
    last = total;
    (void)stats.rxLoadPercent(115200);
  }
  counter.join();
  closer.join();
  EXPECT_TRUE(neverBack);
  EXPECT_EQ(stats.rxBytes().total(), static_cast<uint64_t>(kAdds));
}

}  // namespace
}  // namespace Pelorvane
