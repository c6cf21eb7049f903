// The device commands of one device: the configuration commands leave the work to the
// application command of the same id, the firmware, source-address, web-page and reboot commands
// carry their own. User-interface thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "shell/menus/IAppMenu.h"

namespace Pelorvane {
class RuntimeManager;
}

namespace Pelorvane::Quayset {

class RouteHandler;

// The route handler and runtime manager of the running UI manager; null when there is none.
std::shared_ptr<RouteHandler> commandRouteHandler();
std::shared_ptr<RuntimeManager> commandRuntimeManager();

// What a command of a device that has left the network says where it is disabled.
inline constexpr const char* kDeviceGone = "The selected device is no longer available";

class LoadDeviceConfigureMenu : public IDeviceMenu {
 public:
  using IDeviceMenu::IDeviceMenu;
  void doAction() override;
  bool isAvailable() override;
  std::string unavailableHint() override;
};

class SaveDeviceConfigureMenu : public IDeviceMenu {
 public:
  using IDeviceMenu::IDeviceMenu;
  bool isAvailable() override;
  std::string unavailableHint() override;
};

// Works on files: stays on while the device is away, so its configuration can still be saved.
class DeviceConfigureFromFileMenu : public IDeviceMenu {
 public:
  using IDeviceMenu::IDeviceMenu;
  bool actsOnDevice() const override { return false; }
};

class SaveDeviceConfigureToFileMenu : public IDeviceMenu {
 public:
  using IDeviceMenu::IDeviceMenu;
  bool isAvailable() override;
  bool actsOnDevice() const override { return false; }
};

class DeviceFirmwareVersionMenu : public IDeviceMenu {
 public:
  DeviceFirmwareVersionMenu(uint64_t name, std::string sourceKind, int commandId,
                            std::string caption, IAppMenu* owner, uint32_t currentVersion,
                            uint32_t version, bool lastResort);
  void doAction() override;
  bool isAvailable() override { return true; }
  std::string unavailableHint() override { return {}; }
  uint32_t getVersion() const { return version_; }

 private:
  uint32_t currentVersion_;
  uint32_t version_;
  bool lastResort_;
};

class DeviceUpgradeMenu : public IDeviceMenu {
 public:
  using IDeviceMenu::IDeviceMenu;
  void update(IAppMenu* owner, const DeviceMenuEntry& entry,
              std::map<int, IDeviceMenu*>& subItems) override;
  void doAction() override;

 private:
  uint32_t currentVersion_ = 0;
  uint32_t latestVersion_ = 0;
  bool chooseFile_ = false;
  bool lastResort_ = false;
};

// The dialog opens at the device's address.
class PreferredSourceAddressMenu : public IDeviceMenu {
 public:
  using IDeviceMenu::IDeviceMenu;
  void doAction() override;
};

class OpenWebBrowserMenu : public IDeviceMenu {
 public:
  using IDeviceMenu::IDeviceMenu;
  void doAction() override;
};

// Asks first, naming the device.
class RebootDeviceMenu : public IDeviceMenu {
 public:
  static constexpr int64_t kLocalHoldOffMs = 5000;
  using IDeviceMenu::IDeviceMenu;
  void doAction() override;
  // The model's confirmation text with the device's name in it.
  static std::string confirmationText(const std::string& modelText, const std::string& deviceName);
};

// The device command of a command id; null for an id without one.
std::shared_ptr<IDeviceMenu> makeDeviceMenu(uint64_t name, const std::string& sourceKind,
                                            int commandId, const std::string& caption,
                                            IAppMenu* owner, bool enabled);

}  // namespace Pelorvane::Quayset
