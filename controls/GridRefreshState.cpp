#include "controls/GridRefreshState.h"

#include "datamodel/MockGridTable.h"

namespace WindowsLib {

void GridRefreshState::setTable(std::shared_ptr<Pelorvane::IGridTable> table) {
  std::shared_ptr<Pelorvane::IGridTable> previous;
  {
    std::lock_guard lock(mutex_);
    previous = std::exchange(table_, std::move(table));
  }
  requestRefresh();
  // `previous` may be the last handle: it is released here, outside the lock.
}

void GridRefreshState::requestRefresh() {
  refreshPending_.store(true);
  // Only the first report of a quiet spell wakes the user-interface thread.
  if (!tickScheduled_.exchange(true) && wake_) wake_();
}

GridRefreshState::Clock::duration GridRefreshState::tickDelay(Clock::time_point now) const {
  if (!lastRefresh_) return Clock::duration::zero();
  const Clock::time_point due = *lastRefresh_ + std::chrono::milliseconds(kRefreshPeriodMs);
  return due > now ? due - now : Clock::duration::zero();
}

bool GridRefreshState::tick(Clock::time_point now) {
  // Cleared before the report is taken: a report in between schedules another tick rather than
  // being lost.
  tickScheduled_.store(false);
  if (!refreshPending_.exchange(false)) return false;
  lastRefresh_ = now;
  return true;
}

void GridRefreshState::noteTableRefreshed() {
  if (autoScroll_.load()) scrollPending_.store(true);
}

std::shared_ptr<Pelorvane::IGridTable> GridRefreshState::currentTable() {
  std::lock_guard lock(mutex_);
  if (table_) return table_;
  if (!placeholder_)
    placeholder_ = std::make_shared<Pelorvane::MockGridTable>(1, 1, "null", "error");
  return placeholder_;
}

bool GridRefreshState::hasTable() {
  std::lock_guard lock(mutex_);
  return table_ != nullptr;
}

}  // namespace WindowsLib
