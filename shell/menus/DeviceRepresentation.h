// The device commands of one device NAME, rebuilt from each device-menu record and paired with the
// application command of the same id. User-interface thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "controllers/DeviceMenuController.h"
#include "shell/menus/IAppMenu.h"

namespace Pelorvane::Quayset {

class DeviceRepresentation {
 public:
  using SteadyClock = std::function<std::chrono::steady_clock::time_point()>;
  static constexpr std::chrono::seconds kRestartHoldOff{5};
  static constexpr const char* kRestartingHint =
      "The device is restarting. Wait a few seconds for it to come back online, then try again.";

  explicit DeviceRepresentation(uint64_t name) : deviceId_(name) {}
  virtual ~DeviceRepresentation() = default;

  void update(const DeviceMenuData& record, const std::map<int, std::shared_ptr<IAppMenu>>& apps);
  bool hasMenu(int commandId) const;
  // False while restarting, and for a command that works on the device while it is not on the
  // network; the hint then says why.
  bool isAvailable(int commandId);
  std::string unavailableHint(int commandId);
  // What a disabled entry of the last record lacks, where the device supports the command (no
  // programming file for it); empty when the record said nothing.
  std::string disabledEntryHint(int commandId) const;
  std::vector<ContextMenu> getSubmenuItems(int commandId) const;
  void rebuildDeviceItems();
  void callHooks();
  void doAction(int commandId);
  // Every command is unavailable until the hold-off has passed; only a query ends it.
  void markRestarting();
  bool isRestarting();
  // The clock of the hold-off, for all representations; the steady clock when empty.
  static void setClock(SteadyClock clock);

  uint64_t getDeviceId() const { return deviceId_; }
  const std::string& getSourceKind() const { return sourceKind_; }
  const std::string& getDisplayName() const { return displayName_; }

 protected:
  // The command object of an enabled entry; null for an id without a device command.
  virtual std::shared_ptr<IDeviceMenu> createMenu(int commandId, bool enabled, IAppMenu* app,
                                                  const std::string& caption);

 private:
  // The command or firmware version item of that id; null for none.
  IDeviceMenu* commandOf(int commandId) const;

  uint64_t deviceId_;
  std::string sourceKind_;
  std::string displayName_;
  std::map<int, std::shared_ptr<IDeviceMenu>> menus_;
  std::map<int, IDeviceMenu*> subItems_;  // children of commands in menus_, not owned
  std::map<int, std::string> disabledHints_;
  bool restarting_ = false;
  std::chrono::steady_clock::time_point restartTime_{};
};

}  // namespace Pelorvane::Quayset
