// The device list: one row per physical device of the network (the local gateway, the NMEA 2000
// devices behind it and the IP devices) taken from the unified device map. It is at once a grid
// table, the grid that holds only that table, and the observer of its own 100 ms timer
// "DeviceMap_100ms": whoever learns of a change calls invalidate(), and the next tick rebuilds the
// rows (the timer sleeps while nothing is marked: a mark after a quiet spell is rebuilt at once,
// the marks after it at the next 100 ms tick), logs what appeared and went, keeps the selection,
// clears the records' change flags and tells the device properties controller whether the
// selected device's property grid must be rebuilt or only refreshed.
// Selecting a row (setCellMetaData with the row's device key) tells the device menu and device
// properties controllers at once; a key that does not start with a NAME is refused, never thrown.
// A chosen device whose row went is chosen again when it comes back, under its NAME or a new one
// (an instance write); the controllers hear of that from syncSelection, on the choosing thread.
// Must be owned by a shared pointer. Any thread: one map mutex guards the rows, the key sets, the
// selection and the filter; observers, the log and the controllers are called only after it is
// released, so they may call back into the map. The unified map and the records are read through
// their own locks.
#pragma once

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "datamodel/DeviceListChanges.h"
#include "datamodel/GridTable.h"
#include "datamodel/IGrid.h"
#include "datamodel/NMEAConfig_R.h"
#include "foundation/Timer.h"

namespace Pelorvane {
class IRouteHandler;
class RuntimeManager;
class WaitClock;
}  // namespace Pelorvane

namespace Pelorvane::DIZozadAri {

class DeviceMap : public GridTable, public IGrid, public Timer::ITimerObserver {
 public:
  static constexpr int32_t kPeriodMs = 100;
  static constexpr int kLocalColour = 0x8CFF;
  static constexpr int kUnidentifiedColour = 0xC0C0C0;
  static constexpr int kPairedColour = 0x8000;
  static constexpr int kIpOnlyColour = 0x800000;

  // The unified map (may be null: no rows) must outlive the device map. The timer runs on `clock`
  // (null: the process's wait clock).
  DeviceMap(std::weak_ptr<RuntimeManager> runtimeManager, std::weak_ptr<IRouteHandler> routeHandler,
            Discovery::UnifiedDeviceMap* unifiedMap, WaitClock* clock = nullptr);
  // Stops the timer first, so no rebuild runs afterwards.
  ~DeviceMap() override;
  DeviceMap(const DeviceMap&) = delete;
  DeviceMap& operator=(const DeviceMap&) = delete;

  // Table and grid are both "DeviceMap".
  std::string getName() const override { return "DeviceMap"; }
  uint64_t getRowCount() const override;
  // "row" for row 0, "ROW_nn" for the others, "ROW Error" at or past the row count.
  std::string getRowId(uint64_t row) const override;
  bool getCellTraits(uint64_t, const std::string&, GridCellTraits&) const override { return false; }
  // Empty for a row out of range; "Column Out Of Range" for a column the list does not have.
  std::string getCellText(uint64_t row, const std::string& column) const override;
  // The row's device key ("<NAME>,Local", ",N2K" or ",IPV4"); "0" for a row out of range.
  std::string getCellMetaData(uint64_t row, uint64_t column) override;
  // Selects the device with the key `text` (row and column are ignored).
  void setCellMetaData(int row, int column, const std::string& text) override;
  // The first row whose device has the NAME the key starts with; the row count for none.
  uint64_t findRow(const std::string& key) const override;
  int getRowForeground(uint64_t row) const override;
  // Stable, by the first column of the sort order and the direction.
  void sortRows() override;
  // Also tells the controllers of the selected device again once they find it, find more of it or
  // find its product information changed since they were last told: call it on the thread that
  // chooses (the user interface's).
  void syncSelection() override;
  // The next tick rebuilds. Any thread, also a discovery thread.
  void invalidate() override;

  uint64_t getTableCount() const override { return 1; }
  // This map's own table, whatever the argument.
  std::shared_ptr<IGridTable> getTable(const std::string& name) const override;
  std::shared_ptr<IGridTable> getTable(uint64_t index) const override;

  // The timer's thread: rebuilds when something marked the map dirty.
  void onTimer() override;

  void setSourceFilter(bool showNmea2000, bool showLocal, bool showIp);
  Discovery::SourceFilter getSourceFilter() const;
  // Forgets the selected key; observers are not told.
  void clearSelection();
  // The chosen device leaves the list with the connection: no row is chosen until it is listed
  // again, under its NAME or renamed, and then it is chosen again. Observers are not told; the
  // next tick rebuilds, so a connection that lists the same devices gives it back at once.
  void awaitChosenDevice();
  std::string getSelectedKey() const;
  std::optional<std::string> getChosenKey() const override { return getSelectedKey(); }
  std::string getAwaitedKey() const override;
  // Ends the timer; rebuilds stop. Not from a rebuild.
  void stopTimer();
  // True once no rebuild is marked or running; false when that did not come within `limit`.
  // For tests.
  bool waitForRebuilds(std::chrono::milliseconds limit);

 private:
  struct SortKey {
    bool numeric = false;
    uint64_t number = 0;
    std::string text;
  };
  struct Outcome;

  // Everything of a rebuild but the log, the notifications and the controllers, in one pass under
  // the map mutex; then those, after it is released. `self` holds the map throughout.
  void rebuild(const std::shared_ptr<IGrid>& self);
  void rebuildLocked(Outcome& outcome, bool withLog);
  void logLinesOfLocked(const DeviceListChanges& changes, Outcome& outcome);
  void tellPropertiesController(uint8_t action);
  void sortRowsLocked();
  SortKey sortKeyOf(const UnifiedDeviceEntry& entry, const std::string& column) const;
  std::string cellText(const UnifiedDeviceEntry& entry, const std::string& column) const;
  uint8_t classifyLocked(NMEADeviceInfo& device, bool hasSelection, uint64_t selectedBase);
  void collectDiagnosticsLocked(const UnifiedDeviceEntry& row, Outcome& outcome);
  void notifySelection(int row, bool cleared);
  // What the controllers' lookup (the runtime manager's) finds of the device.
  struct Told {
    std::weak_ptr<NMEADeviceInfo> device;  // expired: not found
    // What its product information says (model, versions, serial), empty before it was read:
    // a firmware change shows in it.
    std::string product;
    bool hardware = false;  // its hardware information names a known model
    // What its configuration information shows: its texts come after its product information,
    // also for a record new with a NAME an instance write gave.
    NMEAConfig_R::Texts config;
    bool operator==(const Told& other) const {
      return device.lock() == other.device.lock() && product == other.product &&
             hardware == other.hardware && config == other.config;
    }
  };
  Told describeForControllersLocked(uint64_t name, const std::string& connection) const;
  // The device menu and properties controllers, as for a choice of the user's.
  void tellControllersOfSelection(uint64_t name, const std::string& connection);

  const std::weak_ptr<RuntimeManager> runtimeManager_;
  const std::weak_ptr<IRouteHandler> routeHandler_;
  Discovery::UnifiedDeviceMap* const unifiedMap_;

  mutable std::mutex mutex_;  // the map mutex
  std::vector<UnifiedDeviceEntry> rows_;
  KeySet visibleKeys_;
  KeySet filteredKeys_;
  // The display name each visible device was listed under, for the line that says it went.
  std::map<std::string, std::string> shownNames_;
  std::string selectedKey_;
  // A selection whose row went without the user's choosing: its node, should it come back under
  // the same NAME or a new one, is chosen again.
  std::string lostKey_;
  Told told_;  // the selected device as the controllers found it when last told
  DeviceStateSnapshot selectionState_;
  uint64_t signature_ = 0;
  Discovery::SourceFilter filter_;

  std::atomic<int32_t> lastSelectedRow_{-1};
  std::atomic<bool> dirty_{false};
  std::atomic<bool> rebuiltLastTick_{false};
  std::unique_ptr<Timer> timer_;  // last: made once everything above exists
};

}  // namespace Pelorvane::DIZozadAri
