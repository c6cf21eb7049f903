/*
 * Answers each query by building a ReposDTHelper for the data type now selected in the parameter
 * client. The constructor registers with that client, whose changes then arrive through reflect
 * and are passed on to this client's own listeners.
 */
#include "datamodel/uiclients/SelectRefVal.h"

#include <utility>

#include "nmea/translate/Repository.h"

namespace Pelorvane {

SelectRefVal::SelectRefVal(std::string name, int32_t channel, SelectParameter* parameter,
                           IUiClient* parent)
    : UiClientConcreteBase(parent),
      name_(std::move(name)),
      parameter_(parameter),
      controlName_("RefVal_" + std::to_string(channel)) {
  setVisible(true);
  parameter_->addObserver(this);
  // Starts with the parameter's own text, which need not name a value of the set.
  setValue(parameter_->getValue(), true);
}

uint32_t SelectRefVal::dataType() const {
  // A negative id names no type; the one above the table reads as no set.
  const int32_t id = parameter_->getSelectedParameterId();
  return id >= 0 ? static_cast<uint32_t>(id) : UINT32_MAX;
}

uint64_t SelectRefVal::itemCount() const { return ReposDTHelper(dataType()).getValueCount(); }

std::string SelectRefVal::itemText(uint64_t index) const {
  const ReposDTHelper helper(dataType());
  // Checked before the set id, so a type without a set still answers index 0.
  if (index >= helper.getValueCount()) return {};
  if (helper.getValueSetId() == 0) return "Null Reference Type ";
  const ReposValueSetEntry* value =
      ReposDTHelper::findValueSetEntry(helper.getValueSetId(), static_cast<uint32_t>(index));
  return value != nullptr ? value->name : "";
}

bool SelectRefVal::isVisible() const {
  return ReposDTHelper(dataType()).getValueSetId() != 0 && UiClientConcreteBase::isVisible();
}

int32_t SelectRefVal::selectedKey() const {
  return ReposDTHelper(dataType()).keyByName(getValue());
}

void SelectRefVal::selectByKey(int32_t key, bool acknowledge) {
  // The cast below would turn -1 into 4294967295.
  if (key < 0) return;
  // setValue ignores empty text, so a key without a name leaves the value alone.
  setValue(ReposDTHelper(dataType()).findValueName(static_cast<uint32_t>(key)), acknowledge);
}

}  // namespace Pelorvane
