// What the two message logs share: their rows, and their face as a one-table grid ("Message Log")
// whose only table is the log itself ("Logger"): row texts, colours by result code, the context
// menu, sorting and the text exports. Must be owned by a shared pointer. Any thread may append;
// every read of the rows holds the row lock, and observers are told after it is released.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <iosfwd>
#include <mutex>
#include <string>
#include <vector>

#include "datamodel/Grid.h"
#include "datamodel/GridTable.h"
#include "foundation/ILogger.h"

namespace Pelorvane {

// One logged line. The plain log leaves the level at 0.
struct LogRow {
  uint8_t level = 0;
  uint64_t line = 0;
  std::string time;
  std::string text;
  int32_t code = 0;
};

class LogGridTable : public Grid, public GridTable {
 public:
  static constexpr int kExportCommand = 12000;  // carried out by the view that shows the table
  static constexpr int kClearCommand = 12001;

  uint64_t getTableCount() const override { return 1; }
  std::shared_ptr<IGridTable> getTable(const std::string& name) const override;
  std::shared_ptr<IGridTable> getTable(uint64_t index) const override;

  uint64_t getRowCount() const override;
  // "row" for row 0, ROW_nn below the count, "ROW Error" beyond.
  std::string getRowId(uint64_t row) const override;
  bool getCellTraits(uint64_t, const std::string&, GridCellTraits&) const override { return false; }
  // "Row Out Of Range" or "Column Out Of Range" for bad arguments; "Error" gives the reason of a
  // failed line with its code, empty for a line that is no failure.
  std::string getCellText(uint64_t row, const std::string& column) const override;
  // Plain texts: "cellMetaData_{column:02}", or "cellMetaDataErr" past the last column.
  std::string getCellMetaData(uint64_t row, uint64_t column) override;
  // 0x00BBGGRR by the row's result code; 0xFFFFFF out of range.
  int getRowBackground(uint64_t row) const override;
  void getContextMenu(std::vector<GridContextMenuItem>& items) const override;
  bool onContextCommand(int id) override;
  // Ascending by the first sort column it knows ("Line", "Time", "Result", "Error"), reversed
  // when descending. Rows that compare equal keep their order.
  void sortRows() override;

  // The background colour of a result code.
  static int rowColour(int32_t code);

 protected:
  LogGridTable(bool keyed, bool withLevel);

  // printf-style formatting that reads the argument list twice through a copy.
  static std::string formatText(const char* format, va_list args);
  // Logs "Passed" (0) or "!!!!  Failed  !!!!" (-2199) through `logger` and returns that code.
  static int32_t logOutcome(ILogger& logger, bool passed);
  // The local time as HH:MM:SS; empty when it cannot be had.
  static std::string localTimeText();

  // Appends under the held row lock; returns the row's line number.
  uint64_t appendLocked(uint8_t level, int32_t code, const std::string& text, std::string time);
  // Empties the rows and restarts the line numbers; tells the observers.
  void clearRows();
  void notifyChanged();

  // Writes the column titles (with details), the matching rows and an empty line.
  void writeRows(std::ostream& out, uint32_t levelMask, bool withDetails);
  void writeReportRows(std::ostream& out, uint32_t levelMask, const std::string& title,
                       bool withDetails);
  void appendMessages(uint32_t levelMask, std::vector<std::string>& out);
  // Replaces the file at `path` with writeRows, first making its missing folders when asked; throws
  // std::ios_base::failure when it cannot be opened, written or closed.
  void saveRows(const std::string& path, uint32_t levelMask, bool withDetails, bool makeFolders);

  mutable std::mutex rowMutex_;  // rows_ and nextLine_; subclasses may guard their state with it

 private:
  std::shared_ptr<IGridTable> self() const;

  const bool withLevel_;
  std::vector<LogRow> rows_;
  uint64_t nextLine_ = 0;
};

}  // namespace Pelorvane
