// The NMEA 2000 instance a channel's value is sent under: a list 0 to a maximum that follows the
// selected parameter (15 for a fluid level's 4-bit instance, else 252).
#pragma once

#include <cstdint>
#include <string>

#include "datamodel/uiclients/SelectParameter.h"
#include "datamodel/uiclients/UiClientBase.h"
#include "datamodel/uiclients/UiReflect.h"

namespace Pelorvane {

class SelectInstance : public UiClientConcreteBase, public UiReflect {
 public:
  // Observes `parameter`, which must outlive it; starts on "0".
  SelectInstance(std::string name, int32_t channel, SelectParameter* parameter, IUiClient* parent);

  uint64_t itemCount() const override;
  std::string itemText(uint64_t index) const override;
  std::string getName() const override { return name_; }
  size_t maxStringLength() const override { return 3; }
  // A text whose number lies outside 0..maximum is replaced by the maximum; others stay as typed.
  void setValue(const std::string& text, bool acknowledge) override;
  // The value's leading integer.
  int32_t selectedKey() const override;
  std::string getControlName() const override { return controlName_; }
  // Only the maximum follows the parameter; the value waits for the next setValue.
  void reflect() override;

  int32_t maximum() const { return maximum_; }

 private:
  std::string name_;
  std::string controlName_;
  SelectParameter* parameter_;
  int32_t minimum_ = 0;
  int32_t maximum_ = 252;
};

}  // namespace Pelorvane
