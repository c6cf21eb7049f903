// The base of every table: name, id, columns, sort order and direction, row count, tag, keyed
// flag and the observer list, with the default body of every operation. Concrete tables override
// getCellTraits, getCellText and whatever else they show, and guard their own row data.
// Any thread may call; the observer list and the column lists are guarded here, and every
// notification calls the observers on the calling thread after the lock is released. Once
// removeObserver has returned, that observer is not called again and no call to it is still
// running on another thread, so it may be destroyed (an observer removing itself from inside a
// call is not waited for).
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "datamodel/IGridTable.h"

namespace Pelorvane {

class GridTable : public IGridTable {
 public:
  GridTable(std::string name, std::string id, bool keyed);

  std::string getName() const override { return name_; }
  std::string getId() const override { return id_; }
  uint64_t getRowCount() const override { return rowCount_.load(); }
  uint64_t getColumnCount() const override;
  std::string getRowId(uint64_t row) const override;
  std::string getColumnName(uint64_t column) const override;
  bool getCellCheck(uint64_t row, const std::string& column, int* value) const override;
  std::string getCellMetaData(uint64_t row, uint64_t column) override;
  void setCellMetaData(int row, int column, const std::string& text) override;
  void setCellText(uint64_t row, const std::string& column, const std::string& text) override;
  uint64_t findRow(const std::string& key) const override;
  int getRowBackground(uint64_t row) const override;
  int getRowForeground(uint64_t row) const override;
  void getContextMenu(std::vector<GridContextMenuItem>& items) const override;
  bool onContextCommand(int id) override;
  // Moves a known column to the front of the sort order, stores the direction, then sorts the
  // rows and re-syncs the selection. Always answers true.
  bool sortByColumn(const std::string& column, bool ascending) override;
  std::string getColumnEditSettings(uint64_t column) const override;
  std::vector<std::string> getColumnChoices(int column) const override;
  void addObserver(IGridObserver* observer) override;
  void removeObserver(IGridObserver* observer) override;
  void toJson(nlohmann::json& out) const override;
  void fromJson(const nlohmann::json& rows) override;
  // Calls onGridChanged on every observer, then onTableRefreshed unless refresh-on-change is off.
  // Nothing for an empty grid pointer.
  void notifyGridChanged(const std::shared_ptr<IGrid>& grid) override;
  // Calls onTableChanged once per table of the grid on every observer.
  void notifyTablesChanged(const std::shared_ptr<IGrid>& grid) override;
  void setTag(uint64_t tag) override { tag_.store(tag); }
  bool hasLiveValues() const override { return false; }
  bool isSortAscending() const override { return sortAscending_.load(); }
  bool isKeyed() const override { return keyed_; }
  std::string getTableMetaData() const override { return {}; }
  void sortRows() override {}
  void syncSelection() override {}
  void rowToJson(uint64_t row, nlohmann::json& out) const override;
  void rowFromJson(const nlohmann::json& row) override;
  void clearObservers() override;
  void invalidate() override {}

  // Appends the column and the same name at the end of the sort order.
  void addColumn(const std::string& name);
  // Replaces the columns and resets the sort order to them, unless the list is unchanged.
  void setColumns(const std::vector<std::string>& names);
  void setRowCount(uint64_t count) { rowCount_.store(count); }
  uint64_t getTag() const { return tag_.load(); }
  void notifyRowSelected(uint64_t row);
  void notifySelectionCleared();

  // The row ids of the list tables: "row" for row 0, "ROW_nn" below `rowCount`, else "ROW Error".
  static std::string listRowId(uint64_t row, uint64_t rowCount);

  std::vector<std::string> getColumns() const;
  std::vector<std::string> getSortOrder() const;
  // The primary sort column, empty when there is none.
  std::string getSortColumn() const;

 protected:
  void setRefreshOnChange(bool refresh);
  std::vector<IGridObserver*> copyObservers() const;

 private:
  // Calls each listed observer that is still listed when its turn comes.
  template <typename Call>
  void forEachObserver(const Call& call);
  void waitForCallsTo(std::unique_lock<std::mutex>& lock, const IGridObserver* observer);

 private:
  const std::string name_;
  const std::string id_;
  std::atomic<uint64_t> rowCount_{1};
  // Columns and sort order change while views read them (a live table's columns follow its first
  // row), so they have a lock of their own, never held while anything else is called.
  mutable std::mutex columnsMutex_;
  std::vector<std::string> columns_;
  std::vector<std::string> sortOrder_;
  std::atomic<uint64_t> tag_{0};
  mutable std::mutex mutex_;  // the observer list and refreshOnChange_
  std::vector<IGridObserver*> observers_;
  struct ActiveCall {
    std::thread::id thread;
    IGridObserver* observer;
  };
  std::vector<ActiveCall> activeCalls_;  // under mutex_
  std::condition_variable callEnded_;
  bool refreshOnChange_ = true;
  std::atomic<bool> sortAscending_{true};
  const bool keyed_;
};

}  // namespace Pelorvane
