// What a grid list control shares with the threads that change its table: the bound table handle
// (swapped under a lock that is held only to copy or replace the handle, never while the table is
// called), the placeholder shown while no table is bound, and the flags that coalesce change
// reports into at most one refresh per timer tick.
//
// Observer calls (setTable, requestRefresh, noteTableRefreshed) come from any thread. The tick
// and refresh planning belong to the user-interface thread. Every reader gets its own shared
// handle, so a table swapped out while it is being read stays alive until that read ends.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace Pelorvane {
class IGridTable;
}

namespace WindowsLib {

class GridRefreshState {
 public:
  // The refresh timer's period.
  static constexpr int kRefreshPeriodMs = 250;

  // Any thread.
  void setTable(std::shared_ptr<Pelorvane::IGridTable> table);
  void requestRefresh() { refreshPending_.store(true); }
  // The table reported a refresh: the next refresh may scroll to its newest row.
  void noteTableRefreshed();
  // The bound table, or while none is bound the placeholder ("null"/"error", one row and one
  // column, made on first need and kept).
  std::shared_ptr<Pelorvane::IGridTable> currentTable();
  bool hasTable();

  void setAutoScroll(bool on) { autoScroll_.store(on); }
  bool autoScroll() const { return autoScroll_.load(); }

  // Timer tick: true when a change was reported since the last tick (the report is consumed).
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
  std::atomic<bool> refreshPending_{false};
  std::atomic<bool> scrollPending_{false};
  std::atomic<bool> autoScroll_{true};
  uint64_t lastRowCount_ = 0;  // user-interface thread
};

}  // namespace WindowsLib
