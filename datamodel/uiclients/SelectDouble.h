// A decimal setting typed into an edit box ("Ratio (PPR)", "Level (Volts)"): held within its
// range and shown with a fixed number of decimals.
#pragma once

#include <cstdint>
#include <string>

#include "datamodel/uiclients/DoubleValue.h"
#include "datamodel/uiclients/UiClientBase.h"
#include "datamodel/uiclients/UiReflect.h"

namespace Pelorvane {

class SelectDouble : public UiClientConcreteBase, public UiReflect {
 public:
  // Control name = name, "_", channel. The initial number is held only to the record's default
  // limits; the range given applies from the first setValue or normaliseValue on.
  SelectDouble(std::string name, int32_t channel, double initial, double minimum, double maximum,
               int32_t precision);

  int getUiType() const override { return kUiEditBox; }
  uint64_t itemCount() const override { return 1; }
  std::string getName() const override { return name_; }
  size_t maxStringLength() const override { return 1; }
  // Reads the text's leading number (none reads as 0), pulls it into the range and stores it
  // formatted. A text that reads as not-a-number or infinity is refused: nothing changes.
  void setValue(const std::string& text, bool acknowledge) override;
  // The number, formatted with the precision.
  std::string getValue() const override { return number_.formatted(); }
  void normaliseValue() override { number_.applyLimits(); }
  std::string getControlName() const override { return controlName_; }
  void reflect() override {}

  // Already within the range once set.
  double numericValue() const { return number_.number(); }
  // Whether a value was pulled to a limit since the last call; clears the mark.
  bool reportAdjusted() { return number_.takeAdjusted(); }
  const DoubleValue& record() const { return number_; }

 private:
  DoubleValue number_;
  std::string name_;
  std::string controlName_;
};

}  // namespace Pelorvane
