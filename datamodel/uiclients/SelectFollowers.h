// The two lists of the gateway document that follow its base-configuration button: the serial
// baud rate and the P-code output. The configurations for AIS traffic (keys 4 to 7) need 38400
// baud and P-codes on; any other configuration falls back to 4800 baud and P-codes off; key 0
// (none chosen) leaves both alone. The owner registers each follower on the followed client,
// which must outlive it.
#pragma once

#include <string>

#include "datamodel/uiclients/SelectListGeneric.h"
#include "datamodel/uiclients/UiReflect.h"

namespace Pelorvane {

class SelectBaudRate : public SelectListGeneric, public UiReflect {
 public:
  SelectBaudRate(std::string name, IUiClient* followed);
  // Selects key 38400 or 4800 by the followed key (acknowledged, so this list notifies too).
  void reflect() override;
  // Key 0: no baud rate has it, so the selection stays.
  void selectDefaultItem() { selectByKey(0, true); }

 private:
  IUiClient* followed_;
};

class SelectPCodes : public SelectListGeneric, public UiReflect {
 public:
  SelectPCodes(std::string name, IUiClient* followed);
  // Selects key 1 (enabled) or 0 (disabled) by the followed key.
  void reflect() override;
  void selectDefaultItem() { selectByKey(0, true); }

 private:
  IUiClient* followed_;
};

}  // namespace Pelorvane
