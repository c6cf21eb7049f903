/*
 * Holds texts with numeric keys in the order they were added, and stores the selection as text
 * only. Keys are therefore worked out by searching the items from the front, so of two equal texts
 * or keys the earlier one is found.
 */
#include "datamodel/uiclients/SelectListGeneric.h"

#include <utility>

namespace Pelorvane {

SelectListGeneric::SelectListGeneric(std::string name)
    : UiClientConcreteBase(nullptr), name_(name), controlName_(std::move(name)) {
  setVisible(true);
}

SelectListGeneric::SelectListGeneric(std::string name, int32_t number)
    : UiClientConcreteBase(nullptr),
      name_(name),
      controlName_(std::move(name) + "_" + std::to_string(number)) {
  setVisible(true);
}

void SelectListGeneric::addItem(std::string text, uint32_t key) {
  items_.push_back({std::move(text), key});
  // Drops any selection made before, so select only after the last item is added.
  setValue(items_.front().text, true);
}

std::string SelectListGeneric::itemText(uint64_t index) const {
  return index < items_.size() ? items_[index].text : std::string();
}

int32_t SelectListGeneric::selectedKey() const {
  const std::string value = getValue();
  for (const Item& item : items_) {
    if (item.text == value) return static_cast<int32_t>(item.key);
  }
  return 0;
}

void SelectListGeneric::selectByKey(int32_t key, bool acknowledge) {
  for (const Item& item : items_) {
    // Without the sign check, -1 would be cast to 4294967295 and could match an item with that
    // key.
    if (key >= 0 && item.key == static_cast<uint32_t>(key)) {
      setValue(item.text, acknowledge);
      return;
    }
  }
}

}  // namespace Pelorvane
