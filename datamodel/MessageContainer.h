// The live list of received messages: one row per message key (PGN, instance, source,
// destination) showing the newest message of that key, with a bounded history of everything
// flushed. It is a grid whose only table is itself. Must be owned by a shared pointer.
//
// Threads: onMessage only queues, on the receiving thread; flush (the "Data_pump" timer) moves the
// queue into the history, the key map and the rows, sorts them and tells the observers and the
// detail listeners; table reads come from the user interface, findMessage from the web bridge.
// The pending list and the key map are locked together (deadlock-free); rows, listeners and the
// selected key each have a lock of their own. Listeners are called under the listener lock, so
// once removeListener returns no call is running; they must not add or remove listeners.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "datamodel/Grid.h"
#include "datamodel/GridTable.h"
#include "datamodel/IMessageObjectObserver.h"

namespace Pelorvane {

class MessageContainer : public Grid, public GridTable, public IMessageObjectObserver {
 public:
  static constexpr int kToggleHexCommand = 12004;

  // Keyed; room for 1000 rows reserved. The data view uses one name for the grid and the table.
  MessageContainer(const std::string& tableName, const std::string& gridName,
                   uint64_t historyCapacity);

  uint64_t getTableCount() const override { return 1; }
  // The container itself, whatever the name or index.
  std::shared_ptr<IGridTable> getTable(const std::string& name) const override;
  std::shared_ptr<IGridTable> getTable(uint64_t index) const override;

  // Queues the message; nothing else happens on the caller's thread but the arrival hook, when
  // the queue was empty. Empty pointers are ignored.
  void onMessage(std::shared_ptr<IMessageObject> message) override;
  // Moves the queue into history, key map and rows, sorts, and tells observers and listeners.
  // With nothing queued nothing changed, so nobody is told.
  bool flush() override;
  // Called on the receiving thread when a message finds the queue empty, so a pump that sleeps
  // while nothing arrives knows to flush. Empty: none. Any thread.
  void setArrivalHook(std::function<void()> hook);

  // The newest message of the key, or empty (always for an empty key).
  std::shared_ptr<IMessageObject> findMessage(const std::string& key) const;
  // Listeners get the detail grid of the selected message (onGridChanged).
  void addListener(IGridObserver* listener);
  void removeListener(IGridObserver* listener);

  // Passes every message of this history that `other`'s history does not hold (same object) to
  // `target`; true when all were found. False at once when `other` holds fewer messages.
  bool forwardMissingHistory(const MessageContainer& other, IMessageObjectObserver& target) const;
  // History entries whose message object occurs more than once in it.
  uint64_t countRepeatedHistory() const;
  // Back to the empty state; the observers are told.
  void clearAll();
  uint64_t getHistoryCount() const;

  uint64_t getRowCount() const override;
  bool getCellTraits(uint64_t, const std::string&, GridCellTraits&) const override { return false; }
  // "OOR" for a row out of range or a message without a list; "Line" is the row number + 1;
  // other columns are the message's own list texts.
  std::string getCellText(uint64_t row, const std::string& column) const override;
  // "" out of range.
  std::string getRowKey(uint64_t row) const override;
  // Selects the row: its key becomes the selected one and the listeners get its detail grid.
  // Answers "".
  std::string getCellMetaData(uint64_t row, uint64_t column) override;
  void getContextMenu(std::vector<GridContextMenuItem>& items) const override;
  // kToggleHexCommand switches hexadecimal display and sorts again.
  bool onContextCommand(int id) override;
  // Orders the rows by the sort column's list texts; numeric columns as numbers. Rows with equal
  // texts keep their order.
  void sortRows() override;
  // Takes the columns from the first row's list table and tells the observers.
  void invalidate() override;

 private:
  struct Row {
    std::string key;
    std::shared_ptr<IMessageObject> message;
  };

  std::shared_ptr<IGrid> selfGrid() const;
  void notifyListeners(const std::shared_ptr<IGrid>& detail);

  const uint64_t capacity_;
  std::vector<std::shared_ptr<IMessageObject>> pending_;
  // The queue a flush emptied, kept with its capacity for the next swap, so the receiving
  // thread's queue never grows again once it has held one pump period's messages.
  std::vector<std::shared_ptr<IMessageObject>> spare_;
  std::function<void()> arrivalHook_;
  std::mutex pendingMutex_;  // pending_, spare_ and arrivalHook_
  std::deque<std::shared_ptr<IMessageObject>> history_;
  mutable std::mutex mapMutex_;  // history_ and keyMap_
  std::map<std::string, std::shared_ptr<IMessageObject>> keyMap_;
  std::vector<Row> rows_;
  mutable std::mutex rowsMutex_;
  std::vector<IGridObserver*> listeners_;
  std::mutex listenerMutex_;
  std::string selectedKey_;
  std::mutex selectionMutex_;
};

}  // namespace Pelorvane
