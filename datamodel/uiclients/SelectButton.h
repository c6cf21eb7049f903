// A push button whose value is an integer, e.g. the gateway document's base-configuration type.
#pragma once

#include <cstdint>
#include <string>

#include "datamodel/uiclients/UiClientBase.h"
#include "datamodel/uiclients/UiReflect.h"

namespace Pelorvane {

class SelectButton : public UiClientConcreteBase, public UiReflect {
 public:
  // Name and control name are `name`; the value is `value` in decimal.
  SelectButton(std::string name, int32_t value);

  int getUiType() const override { return kUiButton; }
  uint64_t itemCount() const override { return 1; }
  std::string getName() const override { return name_; }
  // The button carries its own caption.
  bool showsLabels() const override { return false; }
  size_t maxStringLength() const override { return name_.size(); }
  // The value's leading integer ("12abc" -> 12, "abc" -> 0).
  int32_t selectedKey() const override;
  std::string getControlName() const override { return name_; }
  void reflect() override {}

 private:
  std::string name_;
};

}  // namespace Pelorvane
