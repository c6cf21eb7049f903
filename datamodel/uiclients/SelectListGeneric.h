// A choice list of texts, each with a numeric key: the fixed lists of the configuration
// documents ("Trigger", "Current Feed", baud rates, P-codes).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "datamodel/uiclients/UiClientBase.h"

namespace Pelorvane {

class SelectListGeneric : public UiClientConcreteBase {
 public:
  // Control name = name.
  explicit SelectListGeneric(std::string name);
  // Control name = name, "_", number ("Trigger_7").
  SelectListGeneric(std::string name, int32_t number);

  // Appends the item, then selects the first item again (acknowledged), which notifies.
  void addItem(std::string text, uint32_t key);

  uint64_t itemCount() const override { return items_.size(); }
  std::string itemText(uint64_t index) const override;
  std::string getName() const override { return name_; }
  // The key of the first item whose text is the value exactly; 0 when none.
  int32_t selectedKey() const override;
  // Selects the first item with that key; an unknown key keeps the value.
  void selectByKey(int32_t key, bool acknowledge) override;
  std::string getControlName() const override { return controlName_; }

 private:
  struct Item {
    std::string text;
    uint32_t key;
  };

  std::string name_;
  std::string controlName_;
  std::vector<Item> items_;
};

}  // namespace Pelorvane
