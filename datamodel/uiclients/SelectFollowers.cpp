#include "datamodel/uiclients/SelectFollowers.h"

#include <utility>

namespace Pelorvane {

namespace {

bool needsAisSettings(int32_t baseConfiguration) {
  return baseConfiguration >= 4 && baseConfiguration <= 7;
}

}  // namespace

SelectBaudRate::SelectBaudRate(std::string name, IUiClient* followed)
    : SelectListGeneric(std::move(name)), followed_(followed) {}

void SelectBaudRate::reflect() {
  const int32_t key = followed_->selectedKey();
  if (key == 0) return;
  selectByKey(needsAisSettings(key) ? 38400 : 4800, true);
}

SelectPCodes::SelectPCodes(std::string name, IUiClient* followed)
    : SelectListGeneric(std::move(name)), followed_(followed) {}

void SelectPCodes::reflect() {
  const int32_t key = followed_->selectedKey();
  if (key == 0) return;
  selectByKey(needsAisSettings(key) ? 1 : 0, true);
}

}  // namespace Pelorvane
