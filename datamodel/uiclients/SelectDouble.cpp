#include "datamodel/uiclients/SelectDouble.h"

#include <utility>

#include "datamodel/uiclients/UiNumberText.h"

namespace Pelorvane {

SelectDouble::SelectDouble(std::string name, int32_t channel, double initial, double minimum,
                           double maximum, int32_t precision)
    : UiClientConcreteBase(nullptr),
      name_(name),
      controlName_(std::move(name) + "_" + std::to_string(channel)) {
  number_.setPrecision(precision);
  number_.storeNumber(initial);
  number_.minimum = minimum;
  number_.maximum = maximum;
  UiClientConcreteBase::setValue(number_.formatted(), true);
  setVisible(true);
}

void SelectDouble::setValue(const std::string& text, bool acknowledge) {
  // Not-a-number would pass both limit comparisons and reach the device record's integer
  // conversion; keep the previous number instead.
  if (!number_.storeNumber(leadingNumber(text))) return;
  UiClientConcreteBase::setValue(number_.formatted(), acknowledge);
}

}  // namespace Pelorvane
