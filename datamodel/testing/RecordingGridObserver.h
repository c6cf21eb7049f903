// An observer that records every call it gets, in order, for tests of tables that notify.
// Any thread may notify; the record is read under the same lock.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "datamodel/IGrid.h"
#include "datamodel/IGridObserver.h"
#include "datamodel/IGridTable.h"

namespace Pelorvane::Testing {

class RecordingGridObserver : public IGridObserver {
 public:
  void onGridChanged(std::shared_ptr<IGrid> grid) override {
    std::lock_guard lock(mutex_);
    calls_.push_back("grid");
    grids_.push_back(std::move(grid));
    if (onGrid) onGrid();
    changed_.notify_all();
  }
  void onTableChanged(std::shared_ptr<IGridTable> table) override {
    add("table:" + (table ? table->getId() : std::string("null")));
  }
  void onDataChanged() override { add("data"); }
  void onSelectionCleared() override { add("cleared"); }
  void onRowsReset() override { add("reset"); }
  void onTableRefreshed() override { add("refreshed"); }
  void onRowSelected(int row) override { add("selected:" + std::to_string(row)); }

  std::vector<std::string> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  std::vector<std::shared_ptr<IGrid>> grids() const {
    std::lock_guard lock(mutex_);
    return grids_;
  }
  // Waits until at least `count` grid changes were seen; false on time-out.
  bool waitForGrids(size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return grids_.size() >= count; });
  }
  // Called under the record's lock at each grid change (set before observing).
  std::function<void()> onGrid;

  void reset() {
    std::lock_guard lock(mutex_);
    calls_.clear();
    grids_.clear();
  }

 private:
  void add(std::string call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
  }

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<std::string> calls_;
  std::vector<std::shared_ptr<IGrid>> grids_;
};

}  // namespace Pelorvane::Testing
