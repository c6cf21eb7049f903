/*
 * Starts a parentless, visible bar whose value goes through setValue as decimal text, with no
 * clamping to the range.
 */
#include "datamodel/uiclients/SelectProgress.h"

#include <utility>

namespace Pelorvane {

SelectProgress::SelectProgress(std::string name, int32_t value, int32_t minimum, int32_t maximum)
    : UiClientConcreteBase(nullptr), name_(std::move(name)), minimum_(minimum), maximum_(maximum) {
  setValue(std::to_string(value), true);
  setVisible(true);
}

}  // namespace Pelorvane
