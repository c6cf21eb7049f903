// The application command of one menu id, and the device command of one id for one device.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "controllers/DeviceMenuController.h"
#include "controllers/MenuController.h"
#include "controls/IContextMenuObserver.h"

namespace Pelorvane {
class NMEADeviceInfo;
class RuntimeManager;
}  // namespace Pelorvane

namespace Pelorvane::Quayset {

class IMenuButton;

class IAppMenu {
 public:
  IAppMenu(int commandId, std::string caption);
  virtual ~IAppMenu();
  virtual void update(const MenuItem& item);
  virtual void hook(int argument);
  virtual void doAction();
  virtual bool isAvailable();
  virtual std::string unavailableHint();

  void setButton(IMenuButton* button) { button_ = button; }
  IMenuButton* getButton() const { return button_; }
  int getCommandId() const { return commandId_; }
  const std::string& getCaption() const { return caption_; }

 private:
  int commandId_;
  std::string caption_;
  IMenuButton* button_ = nullptr;  // owned by the ribbon
};

class IDeviceMenu {
 public:
  IDeviceMenu(uint64_t name, std::string sourceKind, int commandId, std::string caption,
              IAppMenu* owner, bool enabled);
  virtual ~IDeviceMenu();
  virtual void update(IAppMenu* owner, const DeviceMenuEntry& entry,
                      std::map<int, IDeviceMenu*>& subItems);
  // Puts the children under the owner's ribbon button as its drop-down items.
  virtual void rebuildDeviceItems();
  virtual void doAction();
  virtual bool isAvailable();
  virtual std::string unavailableHint();
  virtual void hook();
  // Whether the command works on its device, so that it is offered only while the device is on
  // the network; a command that works on documents and files alone stays on without it.
  virtual bool actsOnDevice() const { return true; }
  // The application command's hint: what the user needs whatever this device's own state.
  std::string applicationHint() const;

  std::shared_ptr<NMEADeviceInfo> findDevice(const std::shared_ptr<RuntimeManager>& runtime) const;
  void getContextMenus(std::vector<ContextMenu>& entries) const;
  const std::string& getCaption() const { return caption_; }
  int getCommandId() const { return commandId_; }
  uint64_t getName() const { return name_; }
  const std::string& getSourceKind() const { return sourceKind_; }
  const std::string& getDeviceKey() const { return deviceKey_; }

 protected:
  IAppMenu* owner() const { return owner_; }
  std::map<int, std::shared_ptr<IDeviceMenu>>& children() { return children_; }

 private:
  uint64_t name_;
  std::string sourceKind_;
  std::string deviceKey_;  // "<NAME>,<source kind>", as the device records key themselves
  std::string caption_;
  int commandId_;
  IAppMenu* owner_;  // not owned; the menus observer outlives every device command
  int enabled_;
  std::map<int, std::shared_ptr<IDeviceMenu>> children_;
};

}  // namespace Pelorvane::Quayset
