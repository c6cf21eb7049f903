// A grid table for view tests: columns, rows and every answer set by the test, and every call a
// view makes to change the table recorded in order ("text 3 Rx 1", "tag 3", "meta 3 0 {..}",
// "sort Name up", "command 12001"). Cell texts are "r<row> <column>" unless a cell is set; reads
// are counted so a test can see which rows a view asked for. Any thread; the records and the
// answers that tests change while views read them are under one lock.
#pragma once

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "datamodel/GridTable.h"

namespace Pelorvane::Testing {

// Answers a view's reads from maps that the test fills through the setters, and from a fixed
// default where the test set nothing. Calls that would change the table add a line to calls_ and
// leave the scripted answers alone, except that setCellText flips a scripted tick. Sorting and
// tagging are recorded here first and then passed on to GridTable, which the constructor also
// gives the columns and the row count. The read counters are atomics outside the lock.
class ScriptedGridTable : public GridTable {
 public:
  ScriptedGridTable(std::vector<std::string> columns, uint64_t rows, bool keyed = true,
                    std::string name = "fields", std::string id = "Scripted")
      : GridTable(std::move(name), std::move(id), keyed) {
    setColumns(columns);
    setRowCount(rows);
  }

  // --- answers ---
  void setCell(uint64_t row, const std::string& column, std::string text) {
    std::lock_guard lock(mutex_);
    // An empty text counts as set: getCellText then returns "" and not the default.
    cells_[{row, column}] = std::move(text);
  }
  void setColumnTraits(const std::string& column, int ctrl, int align = GridCellTraits::kLeft) {
    std::lock_guard lock(mutex_);
    // Starts from default traits, so a second call for the same column keeps nothing of the first.
    // The traits hold for the whole column, as getCellTraits ignores the row.
    GridCellTraits traits;
    traits.ctrl = ctrl;
    traits.align = align;
    traits_[column] = traits;
  }
  // Also makes the cell one whose tick setCellText flips; a cell never set here reads as 0 and
  // stays so.
  void setCheck(uint64_t row, const std::string& column, bool ticked) {
    std::lock_guard lock(mutex_);
    checks_[{row, column}] = ticked;
  }
  void setMetaData(uint64_t row, uint64_t column, std::string text) {
    std::lock_guard lock(mutex_);
    metaData_[{row, column}] = std::move(text);
  }
  void setColumnChoices(int column, std::vector<std::string> choices) {
    std::lock_guard lock(mutex_);
    columnChoices_[column] = std::move(choices);
  }
  // Independent of setColumnChoices: a cell without its own list gets an empty one, not the
  // column's.
  void setCellChoices(uint64_t row, int column, std::vector<std::string> choices) {
    std::lock_guard lock(mutex_);
    cellChoices_[{row, column}] = std::move(choices);
  }
  void setEditSettings(std::string json) {
    std::lock_guard lock(mutex_);
    editSettings_ = std::move(json);
  }
  void setRowColours(uint64_t row, int background, int foreground) {
    std::lock_guard lock(mutex_);
    colours_[row] = {background, foreground};
  }
  // Replaces the earlier menu. `accept` is the answer to any command id, whether or not the menu
  // holds it.
  void setContextMenu(std::vector<GridContextMenuItem> items, bool accept) {
    std::lock_guard lock(mutex_);
    menu_ = std::move(items);
    acceptCommands_ = accept;
  }
  // Every setCellMetaData throws std::runtime_error(message) while set.
  void failWrites(std::string message) {
    std::lock_guard lock(mutex_);
    // An empty message ends the failing, because setCellMetaData takes an empty text as no error.
    writeError_ = std::move(message);
  }

  // --- records ---
  std::vector<std::string> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  void clearCalls() {
    std::lock_guard lock(mutex_);
    calls_.clear();
  }
  uint64_t textReads() const { return textReads_.load(); }
  // 0 means either that no text was read or that only row 0 was; textReads() tells the two apart.
  uint64_t highestRowRead() const { return highestRow_.load(); }
  // The two stores are separate steps, so the numbers are exact only if no view reads meanwhile.
  void resetReads() {
    textReads_ = 0;
    highestRow_ = 0;
  }

  // --- IGridTable ---
  bool getCellTraits(uint64_t, const std::string& column, GridCellTraits& traits) const override {
    std::lock_guard lock(mutex_);
    auto found = traits_.find(column);
    // On false the caller's `traits` stay as they were.
    if (found == traits_.end()) return false;
    traits = found->second;
    return true;
  }
  std::string getCellText(uint64_t row, const std::string& column) const override {
    ++textReads_;
    uint64_t highest = highestRow_.load();
    // Raises the maximum without the lock. A failed exchange reloads `highest`, so the loop ends
    // once this row is stored or another thread has stored one at least as high. With 3 stored and
    // rows 5 and 9 racing, if 9 lands first the read of row 5 sees 9 and stops.
    while (row > highest && !highestRow_.compare_exchange_weak(highest, row)) {
    }
    std::lock_guard lock(mutex_);
    auto found = cells_.find({row, column});
    if (found != cells_.end()) return found->second;
    return "r" + std::to_string(row) + " " + column;
  }
  // Returns true even for a cell without a scripted tick, and writes through `value`
  // unconditionally, so it must not be null.
  bool getCellCheck(uint64_t row, const std::string& column, int* value) const override {
    std::lock_guard lock(mutex_);
    auto found = checks_.find({row, column});
    *value = found != checks_.end() && found->second ? 1 : 0;
    return true;
  }
  std::string getCellMetaData(uint64_t row, uint64_t column) override {
    std::lock_guard lock(mutex_);
    auto found = metaData_.find({row, column});
    // The default names only the row: every unset column of row 3 gives "md 3".
    return found == metaData_.end() ? "md " + std::to_string(row) : found->second;
  }
  void setCellMetaData(int row, int column, const std::string& text) override {
    std::lock_guard lock(mutex_);
    // Recorded before the throw, so a refused write is in the list too. The text is not stored,
    // and getCellMetaData keeps giving the scripted one.
    calls_.push_back("meta " + std::to_string(row) + " " + std::to_string(column) + " " + text);
    if (!writeError_.empty()) throw std::runtime_error(writeError_);
  }
  void setCellText(uint64_t row, const std::string& column, const std::string& text) override {
    std::lock_guard lock(mutex_);
    calls_.push_back("text " + std::to_string(row) + " " + column + " " + text);
    // Acts like a click on a tick box: the text written does not matter. After setCheck(2, "On",
    // true), one write to that cell makes getCellCheck give 0, and a second write of the same text
    // gives 1 again.
    auto check = checks_.find({row, column});
    if (check != checks_.end()) check->second = !check->second;
  }
  int getRowBackground(uint64_t row) const override {
    std::lock_guard lock(mutex_);
    auto found = colours_.find(row);
    // A row without scripted colours answers -1 here but 0 in getRowForeground.
    return found == colours_.end() ? -1 : found->second.first;
  }
  int getRowForeground(uint64_t row) const override {
    std::lock_guard lock(mutex_);
    auto found = colours_.find(row);
    return found == colours_.end() ? 0 : found->second.second;
  }
  void getContextMenu(std::vector<GridContextMenuItem>& items) const override {
    std::lock_guard lock(mutex_);
    // Appends, so items the caller already holds stay in front.
    items.insert(items.end(), menu_.begin(), menu_.end());
  }
  bool onContextCommand(int id) override {
    std::lock_guard lock(mutex_);
    calls_.push_back("command " + std::to_string(id));
    return acceptCommands_;
  }
  bool sortByColumn(const std::string& column, bool ascending) override {
    {
      // The lock ends before GridTable sorts. mutex_ is not recursive, so a base call that led
      // back into an override of this class would block forever if it were still held. setTag
      // keeps the same order.
      std::lock_guard lock(mutex_);
      calls_.push_back("sort " + column + (ascending ? " up" : " down"));
    }
    return GridTable::sortByColumn(column, ascending);
  }
  std::string getColumnEditSettings(uint64_t) const override {
    std::lock_guard lock(mutex_);
    return editSettings_;
  }
  std::vector<std::string> getColumnChoices(int column) const override {
    std::lock_guard lock(mutex_);
    auto found = columnChoices_.find(column);
    return found == columnChoices_.end() ? std::vector<std::string>{} : found->second;
  }
  std::vector<std::string> getCellChoices(uint64_t row, int column) const override {
    std::lock_guard lock(mutex_);
    auto found = cellChoices_.find({row, column});
    return found == cellChoices_.end() ? std::vector<std::string>{} : found->second;
  }
  void setTag(uint64_t tag) override {
    {
      std::lock_guard lock(mutex_);
      calls_.push_back("tag " + std::to_string(tag));
    }
    GridTable::setTag(tag);
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::pair<uint64_t, std::string>, std::string> cells_;
  std::map<std::string, GridCellTraits> traits_;
  std::map<std::pair<uint64_t, std::string>, bool> checks_;
  std::map<std::pair<uint64_t, uint64_t>, std::string> metaData_;
  std::map<int, std::vector<std::string>> columnChoices_;
  std::map<std::pair<uint64_t, int>, std::vector<std::string>> cellChoices_;
  std::string editSettings_;
  // Background first, foreground second.
  std::map<uint64_t, std::pair<int, int>> colours_;
  std::vector<GridContextMenuItem> menu_;
  bool acceptCommands_ = false;
  std::string writeError_;
  std::vector<std::string> calls_;
  mutable std::atomic<uint64_t> textReads_{0};
  mutable std::atomic<uint64_t> highestRow_{0};
};

}  // namespace Pelorvane::Testing
