// The two lists of the gateway document that follow its base-configuration button: the serial
// baud rate and the P-code output. The configurations for AIS traffic (keys 4 to 7) need 38400
// baud and P-codes on; any other configuration falls back to 4800 baud and P-codes off; key 0
// (none chosen) leaves both alone. The owner registers each follower on the followed client,
// which must outlive it.
#pragma once

#include <cstdint>
#include <string>

#include "datamodel/uiclients/SelectListGeneric.h"
#include "datamodel/uiclients/UiReflect.h"

namespace Pelorvane {

class BaseConfigFollower : public SelectListGeneric, public UiReflect {
 public:
  // Selects the AIS key or the other key by the followed key, acknowledged, so this list's own
  // listeners (the transmit-load estimate) are told in turn.
  void reflect() override;
  // Key 0: the P-code list's "disabled"; no baud rate has it, so that list stays.
  void selectDefaultItem() { selectByKey(0, true); }

 protected:
  BaseConfigFollower(std::string name, IUiClient* followed, int32_t aisKey, int32_t otherKey);

 private:
  IUiClient* followed_;
  int32_t aisKey_;
  int32_t otherKey_;
};

class SelectBaudRate : public BaseConfigFollower {
 public:
  SelectBaudRate(std::string name, IUiClient* followed);
};

class SelectPCodes : public BaseConfigFollower {
 public:
  SelectPCodes(std::string name, IUiClient* followed);
};

}  // namespace Pelorvane
