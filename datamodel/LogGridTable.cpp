/*
 * Keeps logged lines in one vector and serves them both as the only table of a grid and as
 * exported text. Writers hold rowMutex_, add rows through appendLocked, which numbers them, and
 * call notifyChanged once the mutex is free again. The cell text, colour, sort and export methods
 * lock the same mutex themselves, so none of them may be called while it is held. Sorting reorders
 * the stored rows, and the exports follow that order.
 */
#include "datamodel/LogGridTable.h"

#include <fmt/format.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <ostream>

#include "foundation/ErrorReasons.h"
#include "foundation/ZVRErrorCode.h"
#include "logs/ILoggerAdvanced.h"

namespace Pelorvane {
namespace {

// The failure a stream reports, named by its state as the log's callers expect to read it.
[[noreturn]] void throwStreamFailure(const std::ios& stream) {
  // bad() is asked first because fail() is also true when badbit is set; the other way round, a
  // bad stream would be reported as failbit.
  const char* what = stream.bad()    ? "ios_base::badbit set"
                     : stream.fail() ? "ios_base::failbit set"
                                     : "ios_base::eofbit set";
  throw std::ios_base::failure(what);
}

}  // namespace

// The order of the addColumn calls fixes the column indexes: "Error" is column 4 when there is a
// level column and 3 when there is none.
LogGridTable::LogGridTable(bool keyed, bool withLevel)
    : Grid("Message Log"), GridTable("Logger", "Message Log", keyed), withLevel_(withLevel) {
  if (withLevel) addColumn("Level");
  for (const char* column : {"Line", "Time", "Result", "Error"}) addColumn(column);
}

// Lets const methods hand out a non-const table. shared_from_this throws std::bad_weak_ptr when no
// shared pointer owns the log.
std::shared_ptr<IGridTable> LogGridTable::self() const {
  return std::const_pointer_cast<IGridTable>(IGridTable::shared_from_this());
}

std::shared_ptr<IGridTable> LogGridTable::getTable(const std::string&) const { return self(); }

std::shared_ptr<IGridTable> LogGridTable::getTable(uint64_t) const { return self(); }

uint64_t LogGridTable::getRowCount() const {
  std::lock_guard lock(rowMutex_);
  return rows_.size();
}

std::string LogGridTable::getRowId(uint64_t row) const { return listRowId(row, getRowCount()); }

// The row is checked before the column, so a call with both wrong gets the row text. A caller that
// read the count before a clear gets that text too, not a stale row. "Level" on a log without
// levels falls through to the column text.
std::string LogGridTable::getCellText(uint64_t row, const std::string& column) const {
  std::lock_guard lock(rowMutex_);
  if (row >= rows_.size()) return "Row Out Of Range";
  const LogRow& r = rows_[row];
  if (withLevel_ && column == "Level") return std::to_string(r.level);
  if (column == "Line") return std::to_string(r.line);
  if (column == "Time") return r.time;
  if (column == "Result") return r.text;
  if (column == "Error") return errorReasonLine(r.code);
  return "Column Out Of Range";
}

std::string LogGridTable::getCellMetaData(uint64_t, uint64_t column) {
  if (column < getColumnCount()) return fmt::format("cellMetaData_{:02}", column);
  return "cellMetaDataErr";
}

int LogGridTable::rowColour(int32_t code) {
  static const int kColours[] = {0x0000FF, 0x8080FF, 0x00A5FF, 0x00FFFF, 0x00FF00, 0x00C000,
                                 0xFF0000, 0xEAD999, 0x2D52A0, 0x87B8DE, 0xA000A0, 0xC0C0C0};
  if (code < 0) return 0xAAAAFF;
  if (code == 0) return 0xCCFFCC;
  // The table has one colour for each code from 10 to 21: code 12 takes entry 2, 0x00A5FF. Other
  // positive codes, such as 5 or 22, share the colour below.
  if (code >= 10 && code <= 21) return kColours[code - 10];
  return 0xAACCFF;
}

int LogGridTable::getRowBackground(uint64_t row) const {
  std::lock_guard lock(rowMutex_);
  return row < rows_.size() ? rowColour(rows_[row].code) : 0xFFFFFF;
}

void LogGridTable::getContextMenu(std::vector<GridContextMenuItem>& items) const {
  items.push_back({kExportCommand, "Export log to File"});
  items.push_back({kClearCommand, "Clear log"});
}

bool LogGridTable::onContextCommand(int id) {
  if (id != kClearCommand) return false;
  clearRows();
  return true;
}

void LogGridTable::sortRows() {
  if (!isKeyed()) return;
  std::string column;
  // Takes the first name in the sort order that is listed here. "Level" is not, so an order of
  // "Level", "Line" sorts by line number.
  for (const std::string& name : getSortOrder()) {
    if (name == "Line" || name == "Time" || name == "Result" || name == "Error") {
      column = name;
      break;
    }
  }
  const bool ascending = isSortAscending();
  // The stored rows themselves are moved, so a row's index no longer equals its line number
  // afterwards, and rows logged later go to the end until the next sort.
  std::lock_guard lock(rowMutex_);
  if (column == "Line") {
    std::stable_sort(rows_.begin(), rows_.end(),
                     [](const LogRow& a, const LogRow& b) { return a.line < b.line; });
  } else if (column == "Time") {
    // Times compare as text, which is also clock order for HH:MM:SS within one day: "09:00:00"
    // comes before "10:00:01".
    std::stable_sort(rows_.begin(), rows_.end(),
                     [](const LogRow& a, const LogRow& b) { return a.time < b.time; });
  } else if (column == "Result") {
    std::stable_sort(rows_.begin(), rows_.end(),
                     [](const LogRow& a, const LogRow& b) { return a.text < b.text; });
  }
  if (!ascending) std::reverse(rows_.begin(), rows_.end());
}

std::string LogGridTable::formatText(const char* format, va_list args) {
  if (format == nullptr) return {};
  // The list is read twice (length, then text); each reading gets its own copy.
  va_list forLength;
  va_copy(forLength, args);
  const int length = std::vsnprintf(nullptr, 0, format, forLength);
  va_end(forLength);
  // A negative length is a formatting error and 0 an empty result; both give an empty text.
  if (length <= 0) return {};
  std::string text(static_cast<size_t>(length), '\0');
  va_list forText;
  va_copy(forText, args);
  // The size passed includes the terminator, which lands on the string's own closing null: a text
  // of 6 characters passes 7. Passing size() alone would cut off the last character.
  std::vsnprintf(text.data(), text.size() + 1, format, forText);
  va_end(forText);
  return text;
}

int32_t LogGridTable::logOutcome(ILogger& logger, bool passed) {
  if (passed) {
    logger.logf(0, "%s", "Passed");
    return 0;
  }
  logger.logf(ZVR_PROCEDURE_FAILED, "%s", "!!!!  Failed  !!!!");
  return ZVR_PROCEDURE_FAILED;
}

// localtime_r fills a local struct; plain localtime shares one buffer between threads, and several
// threads may log at once.
std::string LogGridTable::localTimeText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local) == nullptr) return {};
  return fmt::format("{:02}:{:02}:{:02}", local.tm_hour, local.tm_min, local.tm_sec);
}

// Neither locks nor notifies: the caller must hold rowMutex_ and tell the observers after
// releasing it. Line numbers start at 0 and are not reused until clearRows restarts them.
uint64_t LogGridTable::appendLocked(uint8_t level, int32_t code, const std::string& text,
                                    std::string time) {
  const uint64_t line = nextLine_++;
  rows_.push_back({level, line, std::move(time), text, code});
  return line;
}

void LogGridTable::clearRows() {
  {
    std::lock_guard lock(rowMutex_);
    rows_.clear();
    nextLine_ = 0;
  }
  // Called after the block has released rowMutex_, because an observer that reads rows locks it
  // again and would deadlock.
  notifyChanged();
}

// Locks a weak pointer because shared_from_this would throw when no shared pointer owns the log;
// the grid passed on is null in that case.
void LogGridTable::notifyChanged() { notifyGridChanged(IGrid::weak_from_this().lock()); }

void LogGridTable::writeRows(std::ostream& out, uint32_t levelMask, bool withDetails) {
  if (withDetails) {
    out << (withLevel_ ? "Level, " : "") << "Line, Time, Result, Error" << std::endl;
  }
  std::lock_guard lock(rowMutex_);
  for (const LogRow& r : rows_) {
    // The mask counts only for a log with levels; a plain log writes every row. Mask 6, for
    // example, takes levels 2 and 3.
    if (withLevel_ && !logLevelMatches(levelMask, r.level)) continue;
    if (!withDetails) {
      out << r.text << std::endl;
      continue;
    }
    // Without the cast the uint8_t would be written as a character, not as a number.
    if (withLevel_) out << static_cast<int>(r.level) << ", ";
    // A code without a reason leaves its place empty, so code 4 gives "Slow reply,  (4)" with two
    // spaces.
    out << r.line << ", " << r.time << ", " << r.text << ", "
        << errorReasonText(r.code)
        << " (" << r.code << ")" << std::endl;
  }
  out << std::endl;
}

void LogGridTable::writeReportRows(std::ostream& out, uint32_t levelMask, const std::string& title,
                                   bool withDetails) {
  out << title << std::endl;
  std::lock_guard lock(rowMutex_);
  for (const LogRow& r : rows_) {
    // Unlike writeRows, this applies the mask even to a log without levels, whose rows have level
    // 0. The result code ends every line, with or without details, and no reason text is added.
    if (!logLevelMatches(levelMask, r.level)) continue;
    if (withDetails) {
      out << static_cast<int>(r.level) << ", " << r.line << ", " << r.time << ", ";
    }
    out << r.text << ", " << r.code << std::endl;
  }
  out << std::endl;
}

// Adds to what `out` already holds, so a caller that reuses the vector clears it first. A row
// reads like "Write failed [-2990]".
void LogGridTable::appendMessages(uint32_t levelMask, std::vector<std::string>& out) {
  std::lock_guard lock(rowMutex_);
  for (const LogRow& r : rows_) {
    if (logLevelMatches(levelMask, r.level)) out.push_back(fmt::format("{} [{}]", r.text, r.code));
  }
}

void LogGridTable::saveRows(const std::string& path, uint32_t levelMask, bool withDetails,
                            bool makeFolders) {
  if (makeFolders) {
    std::error_code ignored;  // a folder that cannot be made shows as a file that cannot be opened
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent, ignored);
  }
  std::ofstream file(path, std::ios::out | std::ios::trunc);
  if (!file) throwStreamFailure(file);
  writeRows(file, levelMask, withDetails);
  // A failed write leaves the stream in its failed state and later output is dropped, so one check
  // after the last row covers them all.
  if (!file) throwStreamFailure(file);
  file.close();
  // close() can fail by itself when it writes out what is still buffered, so the state is checked
  // once more.
  if (!file) throwStreamFailure(file);
}

}  // namespace Pelorvane
