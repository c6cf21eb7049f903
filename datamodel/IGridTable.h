// A table as every view sees it: counts, texts, traits, metadata and the write path back into the
// data. Views never hold a table's data; they ask for it and learn of changes as IGridObservers.
// Tables are shared between threads; each implementation states which calls it guards. Bad row
// or column arguments answer with texts or defaults, never with an exception, unless a table says
// otherwise.
#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "datamodel/GridCellTraits.h"
#include "datamodel/MultipleInheritableEnableSharedFromThis.h"

namespace Pelorvane {

class IGrid;
class IGridObserver;

class IGridTable : public inheritable_enable_shared_from_this<IGridTable> {
 public:
  virtual std::string getName() const = 0;
  virtual std::string getId() const = 0;
  virtual uint64_t getRowCount() const = 0;
  virtual uint64_t getColumnCount() const = 0;
  // "ROW_{:02}" for a row in range, else "Row Id Error" (the GridTable default).
  virtual std::string getRowId(uint64_t row) const = 0;
  // Empty text for a column out of range.
  virtual std::string getColumnName(uint64_t column) const = 0;
  // Fills `traits` (which holds the defaults) and answers true when the cell has traits of its own.
  virtual bool getCellTraits(uint64_t row, const std::string& column,
                             GridCellTraits& traits) const = 0;
  virtual std::string getCellText(uint64_t row, const std::string& column) const = 0;
  // The row's stable key.
  virtual std::string getRowKey(uint64_t row) const {
    (void)row;
    return {};
  }
  // Writes the value of a check-box cell and answers true.
  virtual bool getCellCheck(uint64_t row, const std::string& column, int* value) const = 0;
  // The cell metadata (a JSON object as text, see CellMetaData); some tables treat the request as
  // selecting the row.
  virtual std::string getCellMetaData(uint64_t row, uint64_t column) = 0;
  // The write path of an edited value; may throw std::runtime_error whose message the view shows.
  virtual void setCellMetaData(int row, int column, const std::string& text) = 0;
  // Edits a cell (a check-box toggle, a choice).
  virtual void setCellText(uint64_t row, const std::string& column, const std::string& text) = 0;
  virtual uint64_t findRow(const std::string& key) const = 0;
  // 0x00BBGGRR colours; -1 (background) and 0 (foreground) mean none.
  virtual int getRowBackground(uint64_t row) const = 0;
  virtual int getRowForeground(uint64_t row) const = 0;
  // Appends the table's own context-menu commands.
  virtual void getContextMenu(std::vector<GridContextMenuItem>& items) const = 0;
  virtual bool onContextCommand(int id) = 0;
  virtual bool sortByColumn(const std::string& column, bool ascending) = 0;
  // Numeric edit settings of the column (a JSON object as text, see NumericEditSettings).
  virtual std::string getColumnEditSettings(uint64_t column) const = 0;
  virtual std::vector<std::string> getColumnChoices(int column) const = 0;
  virtual std::vector<std::string> getCellChoices(uint64_t row, int column) const {
    (void)row, (void)column;
    return {};
  }
  // Observers are not owned and must be removed before they die.
  virtual void addObserver(IGridObserver* observer) = 0;
  virtual void removeObserver(IGridObserver* observer) = 0;
  // out becomes {"table_name": id, "rows": [...]}; rows come from rowToJson.
  virtual void toJson(nlohmann::json& out) const = 0;
  // Applies every element of `rows` (array elements, object members, or the value itself).
  virtual void fromJson(const nlohmann::json& rows) = 0;
  virtual void notifyGridChanged(const std::shared_ptr<IGrid>& grid) = 0;
  virtual void notifyTablesChanged(const std::shared_ptr<IGrid>& grid) = 0;
  // A value kept for the table's owner.
  virtual void setTag(uint64_t tag) = 0;
  // True when a property view should update its value cells in place rather than rebuild.
  virtual bool hasLiveValues() const = 0;
  virtual bool isSortAscending() const = 0;
  virtual bool isKeyed() const = 0;
  // A table-level text; only tables that describe themselves fill it.
  virtual std::string getTableMetaData() const = 0;
  // Orders the rows by the sort order and direction.
  virtual void sortRows() = 0;
  // Re-finds the selected row after a change and tells the observers.
  virtual void syncSelection() = 0;
  // The key of the row a table that keeps the choice itself holds chosen (empty: none), which its
  // views show chosen wherever that row has moved; nullopt for a table that leaves the choice to
  // its views.
  virtual std::optional<std::string> getChosenKey() const { return std::nullopt; }
  // The key of a chosen row's device that has left such a table and is chosen again when it comes
  // back (empty: none): its views show it as gone. A choice that was cleared awaits nothing.
  virtual std::string getAwaitedKey() const { return {}; }
  // The device key of the one device whose properties a table shows (empty: it is of no one
  // device), so that a view can tell one device's properties from another's.
  virtual std::string getDeviceKey() const { return {}; }
  virtual void rowToJson(uint64_t row, nlohmann::json& out) const = 0;
  virtual void rowFromJson(const nlohmann::json& row) = 0;
  virtual void clearObservers() = 0;
  // Marks the contents for a rebuild.
  virtual void invalidate() = 0;
};

}  // namespace Pelorvane
