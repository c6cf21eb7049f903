/*
 * Checks the rules by which change reports become refreshes, without a window or a real timer. One
 * test covers which table readers get, one lets threads report and swap tables while the main
 * thread reads, one follows wake-ups and delays, and the last covers scrolling. Time is passed in
 * as made-up time points or left out, so no result depends on how fast the machine runs.
 */
#include "controls/GridRefreshState.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <thread>
#include <vector>

#include "datamodel/testing/ScriptedGridTable.h"

namespace WindowsLib {
namespace {

using Pelorvane::Testing::ScriptedGridTable;

TEST(GridRefreshStateTest, ShowsTheErrorPlaceholderUntilATableIsBound) {
  GridRefreshState state;
  const auto placeholder = state.currentTable();
  EXPECT_FALSE(state.hasTable());
  EXPECT_EQ(placeholder->getId(), "error");
  EXPECT_EQ(placeholder->getRowCount(), 1u);
  EXPECT_EQ(placeholder->getColumnCount(), 1u);
  EXPECT_EQ(state.currentTable(), placeholder) << "made once and kept";

  auto table = std::make_shared<ScriptedGridTable>(std::vector<std::string>{"A"}, 3);
  state.setTable(table);
  EXPECT_EQ(state.currentTable(), table);
  // Binding a table counts as a report in itself, with no call to requestRefresh.
  EXPECT_TRUE(state.takePendingRefresh());
  state.setTable(nullptr);
  EXPECT_EQ(state.currentTable(), placeholder);
}

// Three workers report changes and swap tables while the table grows; the timer's thread ticks
// and reads the table as a paint would. Every tick refreshes at most once, a quiet tick never,
// and no table is freed while a reader holds it (AddressSanitizer and ThreadSanitizer watch).
TEST(GridRefreshStateTest, ManyReportsFromWorkersCostAtMostOneRefreshPerTick) {
  GridRefreshState state;
  auto table = std::make_shared<ScriptedGridTable>(std::vector<std::string>{"A", "B"}, 10000);
  state.setTable(table);
  // Uses up the report made by setTable, so the refreshes counted below come from the workers.
  state.takePendingRefresh();

  std::atomic<bool> stop{false};
  // Holds the reading loop back until each of the three workers has started, so that reads and
  // swaps can overlap.
  std::latch started(3);
  std::vector<std::thread> workers;
  for (int w = 0; w < 3; ++w) {
    workers.emplace_back([&, w] {
      started.count_down();
      for (int i = 0; i < 3000; ++i) {
        if (w == 0) {
          // Reading and then writing the count loses no addition because only this worker changes
          // it: 10000 rows plus 3000 steps give the 13000 checked at the end.
          table->setRowCount(table->getRowCount() + 1);
          state.requestRefresh();
        } else if (w == 1) {
          // On even steps the state is given the only lasting handle to a new table, so the next
          // swap would free it under a reader that did not hold its own.
          state.setTable(i % 2 ? table
                               : std::make_shared<ScriptedGridTable>(
                                     std::vector<std::string>{"A", "B"}, 10000));
        } else {
          state.noteTableRefreshed();
          state.requestRefresh();
        }
      }
    });
  }
  started.wait();
  // The ticks are driven here, as the 250 ms timer would; no clock is involved.
  int ticks = 0, refreshes = 0;
  for (; ticks < 200; ++ticks) {
    if (state.takePendingRefresh()) {
      ++refreshes;
      const auto shown = state.currentTable();
      for (uint64_t row = 0; row < 40; ++row) shown->getCellText(row, "A");
      state.planRefresh(shown->getRowCount(), [] { return true; });
    }
    std::this_thread::yield();
  }
  for (auto& worker : workers) worker.join();
  EXPECT_LE(refreshes, ticks);
  EXPECT_EQ(table->getRowCount(), 13000u);
  // The workers may have reported after the last pass, so that leftover is taken before the quiet
  // checks.
  state.takePendingRefresh();
  for (int quiet = 0; quiet < 5; ++quiet) EXPECT_FALSE(state.takePendingRefresh());
  state.requestRefresh();
  state.requestRefresh();
  EXPECT_TRUE(state.takePendingRefresh());
  EXPECT_FALSE(state.takePendingRefresh());
}

// The control's timer ticks only when something was reported, and no sooner than a period after
// the previous refresh.
TEST(GridRefreshStateTest, ATickIsAskedForOnlyAfterAReportAndAtMostOncePerPeriod) {
  using namespace std::chrono_literals;
  GridRefreshState state;
  int wakes = 0;
  state.setWake([&] { ++wakes; });
  const GridRefreshState::Clock::time_point t0(std::chrono::hours(1));
  EXPECT_EQ(state.tickDelay(t0), 0ms) << "no refresh yet";

  state.requestRefresh();
  state.requestRefresh();
  // The third report of the burst; it finds a tick already scheduled and does not wake again.
  state.setTable(std::make_shared<ScriptedGridTable>(std::vector<std::string>{"A"}, 3));
  EXPECT_EQ(wakes, 1) << "one wake-up for a burst of reports";
  EXPECT_TRUE(state.tick(t0));

  state.requestRefresh();
  EXPECT_EQ(wakes, 2);
  // The last refresh was at t0, so the next is due at t0 + 250 ms, which is 150 ms away.
  EXPECT_EQ(state.tickDelay(t0 + 100ms), 150ms) << "the rest of the period";
  state.requestRefresh();
  EXPECT_EQ(wakes, 2) << "a tick is already asked for";
  EXPECT_TRUE(state.tick(t0 + 250ms));

  // An empty tick leaves the time of the last refresh at t0 + 250 ms, so the next one is due from
  // t0 + 500 ms and the delay asked for at t0 + 600 ms is zero.
  EXPECT_FALSE(state.tick(t0 + 600ms)) << "nothing reported";
  EXPECT_EQ(wakes, 2);
  state.requestRefresh();
  EXPECT_EQ(wakes, 3);
  EXPECT_EQ(state.tickDelay(t0 + 600ms), 0ms) << "a quiet period ago: at once";
  state.noteTableRefreshed();
  EXPECT_EQ(wakes, 3) << "a table refresh alone only marks the scroll";
}

TEST(GridRefreshStateTest, ScrollsToTheEndOnlyForAddedRowsAfterATableRefresh) {
  struct Case {
    bool autoScroll;
    bool tableRefreshed;
    uint64_t previousRows, rows;
    bool scrolls;
  };
  for (const Case& c : {Case{true, true, 10, 12, true}, Case{true, false, 10, 12, false},
                        Case{true, true, 12, 12, false}, Case{true, true, 12, 8, false},
                        Case{false, true, 10, 12, false}}) {
    GridRefreshState state;
    state.setAutoScroll(c.autoScroll);
    // Sets the previous row count. It cannot scroll, as no table refresh has been reported yet.
    state.planRefresh(c.previousRows, [] { return true; });
    if (c.tableRefreshed) state.noteTableRefreshed();
    bool asked = false;
    EXPECT_EQ(state.planRefresh(c.rows, [&] { return asked = true; }), c.scrolls);
    // The callback is the last condition tried, so it runs only when the others hold. Going from
    // 10 to 12 rows asks it; staying at 12 or dropping to 8 does not.
    EXPECT_EQ(asked, c.scrolls);
    EXPECT_EQ(state.lastRowCount(), c.rows);
    // Five more rows alone do not scroll: the call before used up the report, whether or not it
    // scrolled.
    EXPECT_FALSE(state.planRefresh(c.rows + 5, [] { return true; }))
        << "a refresh report is used once";
  }
}

}  // namespace
}  // namespace WindowsLib
