// The device commands of one device NAME, rebuilt from each device-menu record and paired with the
// application command of the same id. User-interface thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "controllers/DeviceMenuController.h"
#include "shell/menus/IAppMenu.h"

namespace Pelorvane::Quayset {

class DeviceRepresentation {
 public:
  explicit DeviceRepresentation(uint64_t name) : deviceId_(name) {}
  virtual ~DeviceRepresentation() = default;

  void update(const DeviceMenuData& record, const std::map<int, std::shared_ptr<IAppMenu>>& apps);
  bool hasMenu(int commandId) const;
  bool isAvailable(int commandId);
  std::string unavailableHint(int commandId);
  std::vector<ContextMenu> getSubmenuItems(int commandId) const;
  void rebuildDeviceItems();
  void callHooks();
  void doAction(int commandId);

  uint64_t getDeviceId() const { return deviceId_; }
  const std::string& getSourceKind() const { return sourceKind_; }
  const std::string& getDisplayName() const { return displayName_; }

 protected:
  // The command object of an enabled entry; null for an id without a device command.
  virtual std::shared_ptr<IDeviceMenu> createMenu(int commandId, bool enabled, IAppMenu* app,
                                                  const std::string& caption);

 private:
  uint64_t deviceId_;
  std::string sourceKind_;
  std::string displayName_;
  std::map<int, std::shared_ptr<IDeviceMenu>> menus_;
  std::map<int, IDeviceMenu*> subItems_;  // children of commands in menus_, not owned
};

}  // namespace Pelorvane::Quayset
