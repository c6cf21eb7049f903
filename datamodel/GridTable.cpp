/*
 * Holds what tables have in common and tells observers about changes. Column names and sort order
 * sit behind `columnsMutex_`, the observer list and the record of running calls behind `mutex_`;
 * neither lock is held while a virtual method or an observer runs, so both may call back into the
 * table. The notify methods all go through forEachObserver, which records each call while it runs.
 * removeObserver and clearObservers unlist first and then wait on those records.
 */
#include "datamodel/GridTable.h"

#include <fmt/format.h>

#include <algorithm>

#include "datamodel/IGrid.h"
#include "datamodel/IGridObserver.h"

namespace Pelorvane {

GridTable::GridTable(std::string name, std::string id, bool keyed)
    : name_(std::move(name)), id_(std::move(id)), keyed_(keyed) {}

uint64_t GridTable::getColumnCount() const {
  std::lock_guard lock(columnsMutex_);
  return columns_.size();
}

// The number is padded to at least two digits, not cut to two: row 7 gives "ROW_07", row 123 gives
// "ROW_123".
std::string GridTable::getRowId(uint64_t row) const {
  if (row < getRowCount()) return fmt::format("ROW_{:02}", row);
  return "Row Id Error";
}

// Row 0 is answered before the count is looked at, so it gives "row" even when `rowCount` is 0.
// With a count of 3, row 2 gives "ROW_02" and row 3 "ROW Error".
std::string GridTable::listRowId(uint64_t row, uint64_t rowCount) {
  if (row == 0) return "row";
  if (row < rowCount) return fmt::format("ROW_{:02}", row);
  return "ROW Error";
}

std::string GridTable::getColumnName(uint64_t column) const {
  std::lock_guard lock(columnsMutex_);
  // The bounds check and the read share one lock, because setColumns may shorten the list between
  // two separate calls.
  return column < columns_.size() ? columns_[column] : std::string();
}

bool GridTable::getCellCheck(uint64_t, const std::string&, int*) const { return false; }

std::string GridTable::getCellMetaData(uint64_t, uint64_t) { return {}; }

void GridTable::setCellMetaData(int, int, const std::string&) {}

void GridTable::setCellText(uint64_t, const std::string&, const std::string&) {}

// Answers 0 for every key, so from this default a 0 does not mean that row 0 matched.
uint64_t GridTable::findRow(const std::string&) const { return 0; }

int GridTable::getRowBackground(uint64_t) const { return -1; }

int GridTable::getRowForeground(uint64_t) const { return 0; }

void GridTable::getContextMenu(std::vector<GridContextMenuItem>&) const {}

bool GridTable::onContextCommand(int) { return false; }

bool GridTable::sortByColumn(const std::string& column, bool ascending) {
  // The direction is stored and the rows are sorted even when the column is unknown; only the
  // order of the names then stays as it was.
  sortAscending_.store(ascending);
  {
    std::lock_guard lock(columnsMutex_);
    if (std::find(sortOrder_.begin(), sortOrder_.end(), column) != sortOrder_.end()) {
      // Takes out every entry of that name and puts one back: A, B, C sorted by C becomes C, A, B.
      std::erase(sortOrder_, column);
      sortOrder_.insert(sortOrder_.begin(), column);
    }
  }
  // Runs after the lock is released, since an override may call getSortOrder, which takes the same
  // non-recursive mutex. The selection follows the sort because it has to match the new row order.
  sortRows();
  syncSelection();
  return true;
}

std::string GridTable::getColumnEditSettings(uint64_t) const { return {}; }

std::vector<std::string> GridTable::getColumnChoices(int) const { return {}; }

void GridTable::addObserver(IGridObserver* observer) {
  std::lock_guard lock(mutex_);
  // A second registration is dropped, so an observer hears each notification once. A null pointer
  // is accepted here and skipped in forEachObserver.
  if (std::find(observers_.begin(), observers_.end(), observer) == observers_.end()) {
    observers_.push_back(observer);
  }
}

void GridTable::removeObserver(IGridObserver* observer) {
  std::unique_lock lock(mutex_);
  // Unlisting comes before waiting: from here no new call to this observer can start, so the wait
  // only has to outlast those already running.
  std::erase(observers_, observer);
  waitForCallsTo(lock, observer);
}

void GridTable::clearObservers() {
  std::unique_lock lock(mutex_);
  observers_.clear();
  waitForCallsTo(lock, nullptr);
}

// nullptr waits for calls to any observer.
void GridTable::waitForCallsTo(std::unique_lock<std::mutex>& lock, const IGridObserver* observer) {
  const std::thread::id self = std::this_thread::get_id();
  callEnded_.wait(lock, [&] {
    return std::none_of(activeCalls_.begin(), activeCalls_.end(), [&](const ActiveCall& c) {
      return c.thread != self && (observer == nullptr || c.observer == observer);
    });
  });
}

template <typename Call>
void GridTable::forEachObserver(const Call& call) {
  const std::thread::id self = std::this_thread::get_id();
  // Walks a copy, so observers may add or remove others during a call. One added meanwhile is
  // first told by the next pass.
  for (IGridObserver* observer : copyObservers()) {
    if (observer == nullptr) continue;
    {
      std::lock_guard lock(mutex_);
      // The check and the record are made under one lock. A remover therefore either unlists
      // first, and the observer is skipped, or finds the record and waits.
      if (std::find(observers_.begin(), observers_.end(), observer) == observers_.end()) continue;
      activeCalls_.push_back({self, observer});
    }
    // The record is removed in a destructor so that it also goes when the observer throws; a
    // leftover one would keep removers waiting forever.
    struct EndCall {
      GridTable& table;
      ActiveCall call;
      ~EndCall() {
        {
          std::lock_guard lock(table.mutex_);
          // Removes a single match only: a nested notification can leave two equal records, and
          // the outer call is still running.
          auto it = std::find_if(table.activeCalls_.begin(), table.activeCalls_.end(),
                                 [&](const ActiveCall& c) {
                                   return c.thread == call.thread && c.observer == call.observer;
                                 });
          if (it != table.activeCalls_.end()) table.activeCalls_.erase(it);
        }
        table.callEnded_.notify_all();
      }
    } end{*this, {self, observer}};
    call(*observer);
  }
}

std::vector<IGridObserver*> GridTable::copyObservers() const {
  std::lock_guard lock(mutex_);
  return observers_;
}

void GridTable::setRefreshOnChange(bool refresh) {
  std::lock_guard lock(mutex_);
  refreshOnChange_ = refresh;
}

void GridTable::toJson(nlohmann::json& out) const {
  out["table_name"] = id_;
  nlohmann::json rows = nlohmann::json::array();
  const uint64_t count = getRowCount();
  for (uint64_t row = 0; row < count; ++row) {
    nlohmann::json element;
    // An element starts as null and stays null unless the table overrides rowToJson, so there is
    // still one entry per row.
    rowToJson(row, element);
    rows.push_back(std::move(element));
  }
  out["rows"] = std::move(rows);
}

void GridTable::fromJson(const nlohmann::json& rows) {
  if (rows.is_null()) return;
  // Iterating an object yields its member values without their keys: {"a": 1, "b": 2} hands over 1
  // and then 2. A plain value counts as a single row.
  if (rows.is_structured()) {
    for (const auto& element : rows) rowFromJson(element);
  } else {
    rowFromJson(rows);
  }
}

void GridTable::rowToJson(uint64_t, nlohmann::json&) const {}

void GridTable::rowFromJson(const nlohmann::json&) {}

void GridTable::notifyGridChanged(const std::shared_ptr<IGrid>& grid) {
  if (!grid) return;
  bool refresh;
  {
    std::lock_guard lock(mutex_);
    // Read once before any observer runs, so a change made during onGridChanged takes effect with
    // the next notification.
    refresh = refreshOnChange_;
  }
  forEachObserver([&](IGridObserver& o) { o.onGridChanged(grid); });
  if (!refresh) return;
  forEachObserver([](IGridObserver& o) { o.onTableRefreshed(); });
}

void GridTable::notifyTablesChanged(const std::shared_ptr<IGrid>& grid) {
  if (!grid) return;
  forEachObserver([&](IGridObserver& o) {
    for (uint64_t i = 0; i < grid->getTableCount(); ++i) o.onTableChanged(grid->getTable(i));
  });
}

void GridTable::notifyRowSelected(uint64_t row) {
  forEachObserver([&](IGridObserver& o) { o.onRowSelected(static_cast<int>(row)); });
}

void GridTable::notifySelectionCleared() {
  forEachObserver([](IGridObserver& o) { o.onSelectionCleared(); });
}

void GridTable::addColumn(const std::string& name) {
  std::lock_guard lock(columnsMutex_);
  columns_.push_back(name);
  sortOrder_.push_back(name);
}

void GridTable::setColumns(const std::vector<std::string>& names) {
  std::lock_guard lock(columnsMutex_);
  // The comparison includes the order: going from A, B to B, A counts as a new list and resets the
  // sort order.
  if (names == columns_) return;
  columns_ = names;
  sortOrder_ = names;
}

std::vector<std::string> GridTable::getColumns() const {
  std::lock_guard lock(columnsMutex_);
  return columns_;
}

std::vector<std::string> GridTable::getSortOrder() const {
  std::lock_guard lock(columnsMutex_);
  return sortOrder_;
}

std::string GridTable::getSortColumn() const {
  std::lock_guard lock(columnsMutex_);
  return sortOrder_.empty() ? std::string() : sortOrder_.front();
}

}  // namespace Pelorvane
