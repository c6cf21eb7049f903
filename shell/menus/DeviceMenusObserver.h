// Receives the device-menu records and errors of the device menu controller for the UI manager:
// each record rebuilds the commands of its device; a record published for one device on request
// also makes that device the selection. User-interface thread only.
#pragma once

#include "controllers/DeviceMenuController.h"
#include "controllers/SignalRecords.h"
#include "foundation/Signal.h"

namespace Pelorvane::Quayset {

class UIManager;

class DeviceMenusObserver {
 public:
  explicit DeviceMenusObserver(UIManager& ui) : ui_(ui) {}
  void onDeviceMenusChanged(const DeviceMenuData& record);
  void onDeviceMenuError(const ErrorData& error);

  // Told last for a record of a device still known, once the selected device's commands are
  // rebuilt, or once the user chose a device not known yet: the active configuration view
  // refreshes what depends on the selection.
  Signal<>& menusChangedSignal() { return menusChanged_; }

 private:
  UIManager& ui_;
  Signal<> menusChanged_;
};

}  // namespace Pelorvane::Quayset
