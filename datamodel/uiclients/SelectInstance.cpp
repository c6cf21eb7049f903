/*
 * Keeps a numeric text between 0 and a maximum looked up from the data type that the observed
 * parameter has selected. A change of the parameter arrives through reflect(), which refreshes the
 * maximum and passes the notification on. setValue() then judges each new text against that
 * maximum, and the item list is simply the numbers themselves.
 */
#include "datamodel/uiclients/SelectInstance.h"

#include <utility>

#include "datamodel/uiclients/UiNumberText.h"
#include "nmea/nmea2000/N2kDictionary.h"

namespace Pelorvane {

namespace {

int32_t maxInstanceOf(const SelectParameter& parameter) {
  const int32_t id = parameter.getSelectedParameterId();
  return id >= 0 ? getMaxInstance(static_cast<uint32_t>(id)) : 252;
}

}  // namespace

SelectInstance::SelectInstance(std::string name, int32_t channel, SelectParameter* parameter,
                               IUiClient* parent)
    : UiClientConcreteBase(parent),
      name_(name),
      controlName_(std::move(name) + "_" + std::to_string(channel)),
      parameter_(parameter) {
  setVisible(true);
  parameter_->addObserver(this);
  // Judged against the default maximum of 252, since the parameter's own maximum is fetched only
  // afterwards; 0 fits either way.
  setValue("0", true);
  maximum_ = maxInstanceOf(*parameter_);
  notifyListeners();
}

uint64_t SelectInstance::itemCount() const {
  return static_cast<uint64_t>(maximum_ - minimum_ + 1);
}

std::string SelectInstance::itemText(uint64_t index) const {
  return index < itemCount() ? std::to_string(index) : std::string();
}

void SelectInstance::setValue(const std::string& text, bool acknowledge) {
  const int32_t n = leadingInteger(text);
  if (n >= minimum_ && n <= maximum_) {
    UiClientConcreteBase::setValue(text, acknowledge);
  } else {
    // Numbers below the range also end at the maximum: "-1" becomes "252", not "0".
    UiClientConcreteBase::setValue(std::to_string(maximum_), acknowledge);
  }
}

int32_t SelectInstance::selectedKey() const { return leadingInteger(getValue()); }

void SelectInstance::reflect() {
  maximum_ = maxInstanceOf(*parameter_);
  notifyListeners();
}

}  // namespace Pelorvane
