/*
 * Turns a stream of messages into a table with one row per message key, beside a bounded history
 * of the latest messages. onMessage only queues; flush takes the queue, merges it into history_
 * and keyMap_, brings rows_ up to date, sorts them and tells the observers. Asking for a row's
 * cell metadata selects its key, and a flush that brings a new message for that key sends the
 * listeners a fresh detail grid. The queue, the map with the history, the rows, the selection and
 * the listeners each have a mutex, and grid observers are notified with none of them held.
 */
#include "datamodel/MessageContainer.h"

#include <algorithm>
#include <charconv>
#include <unordered_map>
#include <unordered_set>

#include "datamodel/IGridObserver.h"
#include "datamodel/MessageGridAdapters.h"
#include "foundation/HexDisplayFlag.h"

namespace Pelorvane {
namespace {

// These columns are compared as numbers; as text, "100" would come before "20".
bool isNumericColumn(const std::string& column) {
  for (const char* name : {"Src", "Dest", "Pri", "PGN", "Size", "Line"}) {
    if (column == name) return true;
  }
  return false;
}

// The number from the first '-' or digit on, hexadecimal after "0x"; 0 when there is none or it
// does not fit 32 signed bits.
int64_t sortNumber(const std::string& text) {
  const size_t start = text.find_first_of("-0123456789");
  if (start == std::string::npos) return 0;
  const char* begin = text.data() + start;
  const char* end = text.data() + text.size();
  int base = 10;
  // The prefix counts only if something follows it: "0x1F" is read from "1F" in base 16 and gives
  // 31, while a bare "0x" stays decimal and gives 0.
  if (end - begin > 2 && begin[0] == '0' && (begin[1] == 'x' || begin[1] == 'X')) {
    begin += 2;
    base = 16;
  }
  int64_t value = 0;
  // from_chars stops at the first character that is no digit, so text behind the number is
  // ignored. It reads 64 bits, and the range check below then turns 0x80000000, one above
  // INT32_MAX, into 0.
  const auto [last, error] = std::from_chars(begin, end, value, base);
  if (error != std::errc() || value < INT32_MIN || value > INT32_MAX) return 0;
  return value;
}

}  // namespace

// historyCapacity limits the history only. A key keeps its newest message and its row after that
// message has left the history, until clearAll.
MessageContainer::MessageContainer(const std::string& tableName, const std::string& gridName,
                                   uint64_t historyCapacity)
    : Grid(gridName), GridTable(tableName, tableName, true), capacity_(historyCapacity) {
  rows_.reserve(1000);
}

std::shared_ptr<IGrid> MessageContainer::selfGrid() const {
  return std::const_pointer_cast<IGrid>(IGrid::shared_from_this());
}

std::shared_ptr<IGridTable> MessageContainer::getTable(const std::string&) const {
  return std::const_pointer_cast<IGridTable>(IGridTable::shared_from_this());
}

std::shared_ptr<IGridTable> MessageContainer::getTable(uint64_t) const {
  return std::const_pointer_cast<IGridTable>(IGridTable::shared_from_this());
}

[[gnu::hot]] void MessageContainer::onMessage(std::shared_ptr<IMessageObject> message) {
  if (!message) return;
  std::function<void()> hook;
  {
    std::lock_guard lock(pendingMutex_);
    // The hook is taken only when the queue was empty, so three messages before a flush cause one
    // call. It is copied under the lock and called after it, so it may call flush or
    // setArrivalHook itself.
    if (pending_.empty()) hook = arrivalHook_;
    pending_.push_back(std::move(message));
  }
  if (hook) hook();
}

void MessageContainer::setArrivalHook(std::function<void()> hook) {
  std::lock_guard lock(pendingMutex_);
  arrivalHook_ = std::move(hook);
}

bool MessageContainer::flush() {
  std::string selectedKey;
  {
    std::lock_guard lock(selectionMutex_);
    selectedKey = selectedKey_;
  }

  std::vector<std::shared_ptr<IMessageObject>> incoming;
  std::unordered_map<std::string, std::shared_ptr<IMessageObject>> updates;
  std::shared_ptr<IMessageObject> selected;
  std::vector<Row> rebuilt;
  bool newKey = false;
  {
    std::unique_lock pending(pendingMutex_, std::defer_lock);
    std::unique_lock map(mapMutex_, std::defer_lock);
    // Both mutexes are taken together, as in clearAll, so a clear cannot fall between taking the
    // queue and merging it. std::lock avoids a deadlock whatever order others use.
    std::lock(pending, map);
    // The receiving thread waits only for the hand-over, not for the merge.
    incoming.swap(pending_);
    // The receiving thread goes on with the spare buffer's memory, so it need not grow a new
    // vector after each flush.
    pending_.swap(spare_);
    pending.unlock();
    for (auto& message : incoming) {
      history_.push_back(message);
      std::string key = message->getKey();
      auto [entry, inserted] = keyMap_.try_emplace(key, message);
      if (inserted) {
        newKey = true;
      } else {
        // The newest message of a key wins. `updates` matters only when no new key came; otherwise
        // the rows are rebuilt from keyMap_, which already holds the same messages.
        entry->second = message;
        updates[key] = message;
      }
      // Only the last message for the selected key is kept, so listeners get at most one detail
      // grid per flush.
      if (!selectedKey.empty() && key == selectedKey) selected = message;
      // Runs after each push, so the history never holds more than one message too many: with a
      // capacity of 3, the fourth message pushes out the first.
      if (history_.size() > capacity_) history_.pop_front();
    }
    if (newKey) {
      rebuilt.reserve(keyMap_.size());
      for (const auto& [key, message] : keyMap_) rebuilt.push_back({key, message});
    }
  }
  const bool arrived = !incoming.empty();
  incoming.clear();
  {
    std::lock_guard pending(pendingMutex_);
    // clear() kept the capacity of `incoming`, which goes back as the spare for the next flush if
    // it is the larger buffer.
    if (spare_.capacity() < incoming.capacity()) spare_.swap(incoming);
  }
  if (!arrived) return true;  // nothing changed: nobody to tell, nothing to repaint
  if (newKey) {
    std::lock_guard rows(rowsMutex_);
    rows_.assign(std::make_move_iterator(rebuilt.begin()), std::make_move_iterator(rebuilt.end()));
  } else if (!updates.empty()) {
    std::lock_guard rows(rowsMutex_);
    // No key was added, so the rows stay where they are and only their messages are exchanged.
    for (Row& row : rows_) {
      auto found = updates.find(row.key);
      if (found != updates.end()) row.message = found->second;
    }
  }

  sortRows();
  if (getRowCount() > 0) invalidate();
  if (selected) notifyListeners(createGridAdapter(*selected));
  return true;
}

// An empty key stands for no selection, so it finds nothing, even if a message with an empty key
// is in the map.
std::shared_ptr<IMessageObject> MessageContainer::findMessage(const std::string& key) const {
  if (key.empty()) return nullptr;
  std::lock_guard lock(mapMutex_);
  auto found = keyMap_.find(key);
  return found == keyMap_.end() ? nullptr : found->second;
}

// Adding a listener twice has no effect, so each is called once per detail grid. The list holds
// plain pointers, so a listener must be removed before it is destroyed.
void MessageContainer::addListener(IGridObserver* listener) {
  std::lock_guard lock(listenerMutex_);
  if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end()) {
    listeners_.push_back(listener);
  }
}

void MessageContainer::removeListener(IGridObserver* listener) {
  std::lock_guard lock(listenerMutex_);
  std::erase(listeners_, listener);
}

void MessageContainer::notifyListeners(const std::shared_ptr<IGrid>& detail) {
  if (!detail) return;
  // Held during the calls, so a removeListener on another thread returns only after a running
  // round has ended.
  std::lock_guard lock(listenerMutex_);
  for (IGridObserver* listener : listeners_) {
    if (listener) listener->onGridChanged(detail);
  }
}

bool MessageContainer::forwardMissingHistory(const MessageContainer& other,
                                             IMessageObjectObserver& target) const {
  // Copies, so that no two containers' locks are held at once and target may be either.
  std::deque<std::shared_ptr<IMessageObject>> mine;
  std::unordered_set<const IMessageObject*> theirs;
  {
    std::lock_guard lock(mapMutex_);
    mine = history_;
  }
  {
    std::lock_guard lock(other.mapMutex_);
    // A shorter history in `other` ends the call at once: false is returned and nothing is
    // forwarded.
    if (other.history_.size() < mine.size()) return false;
    for (const auto& message : other.history_) theirs.insert(message.get());
  }
  bool allFound = true;
  for (const auto& message : mine) {
    // Messages are matched by address, not by content. `mine` keeps its messages alive, so an
    // equal address is the same object. With {a, b} here and {b, c} in `other`, only a is
    // forwarded and the result is false.
    if (theirs.count(message.get())) continue;
    allFound = false;
    target.onMessage(message);
  }
  return allFound;
}

uint64_t MessageContainer::countRepeatedHistory() const {
  std::lock_guard lock(mapMutex_);
  std::unordered_map<const IMessageObject*, uint64_t> counts;
  for (const auto& message : history_) ++counts[message.get()];
  uint64_t repeated = 0;
  for (const auto& [message, count] : counts) {
    // Counts every occurrence of a repeated message, the first included: a, a, a, b, c, c gives 5.
    // Two separate objects with equal content are not a repeat.
    if (count > 1) repeated += count;
  }
  return repeated;
}

void MessageContainer::clearAll() {
  {
    std::scoped_lock lock(pendingMutex_, mapMutex_);
    pending_.clear();
    history_.clear();
    keyMap_.clear();
  }
  {
    std::lock_guard lock(rowsMutex_);
    rows_.clear();
  }
  {
    std::lock_guard lock(selectionMutex_);
    selectedKey_.clear();
  }
  // Sent after all the locks are released, since observers may read the rows, which locks
  // rowsMutex_.
  notifyGridChanged(selfGrid());
}

uint64_t MessageContainer::getHistoryCount() const {
  std::lock_guard lock(mapMutex_);
  return history_.size();
}

uint64_t MessageContainer::getRowCount() const {
  std::lock_guard lock(rowsMutex_);
  return rows_.size();
}

std::string MessageContainer::getCellText(uint64_t row, const std::string& column) const {
  std::lock_guard lock(rowsMutex_);
  std::string text;
  if (row >= rows_.size() || !messageListCellText(*rows_[row].message, column, text)) {
    return "OOR";
  }
  // The line number is the row's present position counted from 1, so it belongs to the place and
  // not to the message.
  if (column == "Line") return std::to_string(row + 1);
  return text;
}

std::string MessageContainer::getRowKey(uint64_t row) const {
  std::lock_guard lock(rowsMutex_);
  return row < rows_.size() ? rows_[row].key : std::string();
}

// Works as the selection call: its result is an empty string, and its effect is to remember the
// row's key for flush and to send the listeners that row's detail grid. A row out of range leaves
// the selection as it was.
std::string MessageContainer::getCellMetaData(uint64_t row, uint64_t) {
  std::shared_ptr<IGrid> detail;
  {
    std::lock_guard lock(rowsMutex_);
    if (row >= rows_.size()) return {};
    {
      // Taken while rowsMutex_ is held, so code that needs both must lock them in this order.
      std::lock_guard selection(selectionMutex_);
      selectedKey_ = rows_[row].key;
    }
    detail = createGridAdapter(*rows_[row].message);
  }
  // Listeners are called without the rows lock, so they may read the list.
  notifyListeners(detail);
  return {};
}

void MessageContainer::getContextMenu(std::vector<GridContextMenuItem>& items) const {
  // The text names the display the command switches to, not the present one.
  items.push_back({kToggleHexCommand, loadBoolFlag(hexDisplayFlag())
                                          ? "Show addresses and PGNs as decimal"
                                          : "Show addresses and PGNs as hex"});
}

bool MessageContainer::onContextCommand(int id) {
  if (id != kToggleHexCommand) return false;
  hexDisplayFlag().store(!loadBoolFlag(hexDisplayFlag()));
  // The flag changes how addresses and PGNs are written, so rows sorted by their text may need a
  // new order.
  sortRows();
  return true;
}

void MessageContainer::sortRows() {
  const std::string column = getSortColumn();
  if (column.empty()) return;
  const bool numeric = isNumericColumn(column);
  const bool ascending = isSortAscending();

  std::lock_guard lock(rowsMutex_);
  // Each row's sort value is worked out once, not once per comparison.
  struct Keyed {
    std::string text;
    int64_t number;
    Row row;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(rows_.size());
  // Rows are moved out here and moved back after the sort. The lock must stay held throughout,
  // since readers would otherwise dereference emptied message pointers.
  for (Row& row : rows_) {
    std::string text;
    messageListCellText(*row.message, column, text);
    const int64_t number = numeric ? sortNumber(text) : 0;
    keyed.push_back({std::move(text), number, std::move(row)});
  }
  auto less = [numeric](const Keyed& a, const Keyed& b) {
    return numeric ? a.number < b.number : a.text < b.text;
  };
  // Stable, so rows that compare equal (every row under "Line") keep their places between
  // flushes instead of jumping about.
  if (ascending) {
    std::stable_sort(keyed.begin(), keyed.end(), less);
  } else {
    // Descending order swaps the arguments instead of reversing the result, which would turn equal
    // rows round at each flush. Negating `less` would not do, as equal rows would then each come
    // before the other.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [&less](const Keyed& a, const Keyed& b) { return less(b, a); });
  }
  for (size_t i = 0; i < keyed.size(); ++i) rows_[i] = std::move(keyed[i].row);
}

void MessageContainer::invalidate() {
  std::vector<std::string> columns;
  {
    std::lock_guard lock(rowsMutex_);
    if (rows_.empty()) return;
    // The detail grid of a sentence has its list table last, so it is looked up by name.
    auto grid = createGridAdapter(*rows_.front().message);
    auto list = grid ? grid->getTable("list") : nullptr;
    // getTable may answer an unknown name with some other table, as this class's own does, so the
    // name is checked again.
    if (list && list->getName() == "list") {
      for (uint64_t i = 0; i < list->getColumnCount(); ++i)
        columns.push_back(list->getColumnName(i));
    }
    // Without a list table the columns stay as they were.
    if (!columns.empty()) setColumns(columns);
  }
  notifyGridChanged(selfGrid());
}

}  // namespace Pelorvane
