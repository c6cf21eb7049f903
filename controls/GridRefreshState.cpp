#include "controls/GridRefreshState.h"

#include "datamodel/MockGridTable.h"

namespace WindowsLib {

void GridRefreshState::setTable(std::shared_ptr<Pelorvane::IGridTable> table) {
  std::shared_ptr<Pelorvane::IGridTable> previous;
  {
    std::lock_guard lock(mutex_);
    previous = std::exchange(table_, std::move(table));
  }
  refreshPending_.store(true);
  // `previous` may be the last handle: it is released here, outside the lock.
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
