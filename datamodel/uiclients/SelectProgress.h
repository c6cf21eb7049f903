// A progress bar over a fixed integer range whose value is a text (the digits of the level).
// Subclasses that compute their level from other clients override reflect.
#pragma once

#include <cstdint>
#include <string>

#include "datamodel/uiclients/UiClientBase.h"
#include "datamodel/uiclients/UiReflect.h"

namespace Pelorvane {

class SelectProgress : public UiClientConcreteBase, public UiReflect {
 public:
  // Name and control name are `name`; the value is `value` in decimal.
  SelectProgress(std::string name, int32_t value, int32_t minimum, int32_t maximum);

  int getUiType() const override { return kUiProgressBar; }
  uint64_t itemCount() const override { return 1; }
  std::string getName() const override { return name_; }
  size_t maxStringLength() const override { return 1; }
  std::string getControlName() const override { return name_; }
  void reflect() override {}

  int32_t getMin() const { return minimum_; }
  int32_t getMax() const { return maximum_; }

 private:
  std::string name_;
  int32_t minimum_;
  int32_t maximum_;
};

}  // namespace Pelorvane
