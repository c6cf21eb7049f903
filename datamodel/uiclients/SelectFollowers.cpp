/*
 * On each notification from the followed client, reflect turns that client's key into a key of its
 * own list; the two subclasses differ only in the pair of keys they pass.
 */
#include "datamodel/uiclients/SelectFollowers.h"

#include <utility>

namespace Pelorvane {

BaseConfigFollower::BaseConfigFollower(std::string name, IUiClient* followed, int32_t aisKey,
                                       int32_t otherKey)
    : SelectListGeneric(std::move(name)),
      followed_(followed),
      aisKey_(aisKey),
      otherKey_(otherKey) {}

void BaseConfigFollower::reflect() {
  const int32_t key = followed_->selectedKey();
  if (key == 0) return;
  // Followed key 5 selects 38400 baud or P-code key 1; keys 3 and 8 select 4800 or 0.
  selectByKey(key >= 4 && key <= 7 ? aisKey_ : otherKey_, true);
}

SelectBaudRate::SelectBaudRate(std::string name, IUiClient* followed)
    : BaseConfigFollower(std::move(name), followed, 38400, 4800) {}

SelectPCodes::SelectPCodes(std::string name, IUiClient* followed)
    : BaseConfigFollower(std::move(name), followed, 1, 0) {}

}  // namespace Pelorvane
