// The reference value of the channel parameter's data type (the fluid type of a fluid level),
// offered and shown only when that data type has a real value set. Everything is read afresh
// from the parameter client on each call.
#pragma once

#include <cstdint>
#include <string>

#include "datamodel/uiclients/SelectParameter.h"
#include "datamodel/uiclients/UiClientBase.h"
#include "datamodel/uiclients/UiReflect.h"

namespace Pelorvane {

class SelectRefVal : public UiClientConcreteBase, public UiReflect {
 public:
  // Observes `parameter`, which must outlive it. Control name = "RefVal_" and the channel.
  SelectRefVal(std::string name, int32_t channel, SelectParameter* parameter, IUiClient* parent);

  // The size of the value set; a type without one has its single 'null' value.
  uint64_t itemCount() const override;
  // The name of the value keyed by the index; "Null Reference Type " for a type without a set.
  std::string itemText(uint64_t index) const override;
  // Only for a data type with a real value set.
  bool isVisible() const override;
  std::string getName() const override { return name_; }
  // The key of the value named exactly as the value text: 255 without a set, 0 when not named.
  int32_t selectedKey() const override;
  // The name of the value with that key; a key the set lacks changes nothing.
  void selectByKey(int32_t key, bool acknowledge) override;
  std::string getControlName() const override { return controlName_; }
  void reflect() override { notifyListeners(); }

 private:
  uint32_t dataType() const;

  std::string name_;
  SelectParameter* parameter_;
  std::string controlName_;
};

}  // namespace Pelorvane
