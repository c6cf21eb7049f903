/*
 * Keeps the button's integer as decimal text in the base client's value and parses it back when
 * the key is asked for.
 */
#include "datamodel/uiclients/SelectButton.h"

#include <utility>

#include "datamodel/uiclients/UiNumberText.h"

namespace Pelorvane {

SelectButton::SelectButton(std::string name, int32_t value)
    : UiClientConcreteBase(nullptr), name_(std::move(name)) {
  setValue(std::to_string(value), true);
  setVisible(true);
}

int32_t SelectButton::selectedKey() const { return leadingInteger(getValue()); }

}  // namespace Pelorvane
