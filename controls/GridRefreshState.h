// What a grid list control shares with the threads that change its table: the bound table handle
// (swapped under a lock that is held only to copy or replace the handle, never while the table is
// called), the placeholder shown while no table is bound, and the flags that coalesce change
// reports into at most one refresh per refresh period.
//
// The control's timer runs only while a refresh is due, so a list whose table does not change
// wakes nobody: the first report after a quiet spell calls the wake function (on the reporting
// thread), and the control then asks tickDelay on its own thread when to tick: at once when the
// previous refresh is a period ago, else when it will be.
//
// Observer calls (setTable, requestRefresh, noteTableRefreshed) come from any thread. The tick,
// its scheduling and refresh planning belong to the user-interface thread. Every reader gets its
// own shared handle, so a table swapped out while it is being read stays alive until that read
// ends.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace Pelorvane {
class IGridTable;
}

namespace WindowsLib {

class GridRefreshState {
 public:
  // The refresh timer's period.
  static constexpr int kRefreshPeriodMs = 250;
  using Clock = std::chrono::steady_clock;

  // Called when a report finds no tick scheduled; set before reports come. It runs on the
  // reporting thread and only posts to the user-interface thread.
  void setWake(std::function<void()> wake) { wake_ = std::move(wake); }

  // Any thread.
  void setTable(std::shared_ptr<Pelorvane::IGridTable> table);
  void requestRefresh();
  // The table reported a refresh: the next refresh may scroll to its newest row.
  void noteTableRefreshed();
  // The bound table, or while none is bound the placeholder ("null"/"error", one row and one
  // column, made on first need and kept).
  std::shared_ptr<Pelorvane::IGridTable> currentTable();
  bool hasTable();

  void setAutoScroll(bool on) { autoScroll_.store(on); }
  bool autoScroll() const { return autoScroll_.load(); }

  // How long after `now` the scheduled tick should come: zero when the previous refresh is a
  // period ago (or there was none).
  Clock::duration tickDelay(Clock::time_point now) const;
  // The scheduled tick at `now`: true when a change was reported since the last tick (the report
  // is consumed and the refresh counts from `now`). A report after this asks for a new tick.
  bool tick(Clock::time_point now);
  // True when a change was reported since the last tick, which is consumed; schedules nothing.
  bool takePendingRefresh() { return refreshPending_.exchange(false); }
  void clearPendingRefresh() { refreshPending_.store(false); }
  bool refreshPending() const { return refreshPending_.load(); }

  // One refresh showing `rowCount` rows: whether to scroll to the newest row, asked of
  // `shouldScrollToEnd` only when auto-scroll is on, rows were added since the previous refresh
  // and the table reported a refresh in between. The refresh report is consumed in every case.
  template <typename ShouldScroll>
  bool planRefresh(uint64_t rowCount, ShouldScroll shouldScrollToEnd) {
    const bool scrollReported = scrollPending_.exchange(false);
    const bool scroll =
        autoScroll_.load() && scrollReported && rowCount > lastRowCount_ && shouldScrollToEnd();
    lastRowCount_ = rowCount;
    return scroll;
  }
  uint64_t lastRowCount() const { return lastRowCount_; }

 private:
  std::mutex mutex_;  // table_ and placeholder_
  std::shared_ptr<Pelorvane::IGridTable> table_;
  std::shared_ptr<Pelorvane::IGridTable> placeholder_;
  std::function<void()> wake_;
  std::atomic<bool> refreshPending_{false};
  std::atomic<bool> tickScheduled_{false};
  std::atomic<bool> scrollPending_{false};
  std::optional<Clock::time_point> lastRefresh_;  // user-interface thread
  std::atomic<bool> autoScroll_{true};
  uint64_t lastRowCount_ = 0;  // user-interface thread
};

}  // namespace WindowsLib
