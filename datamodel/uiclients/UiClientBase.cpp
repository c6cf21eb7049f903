/*
 * Keeps a client's listeners, value text and warning counts. setValue stores the text,
 * acknowledges if asked, then runs each listener's reflect before it returns. A UiReflect observer
 * also records which clients list it, and that record is updated here on add, remove and
 * destruction.
 */
#include "datamodel/uiclients/UiClientBase.h"

#include <algorithm>
#include <utility>

namespace Pelorvane {

UiClientBase::UiClientBase(IUiClient* parent) : parent_(parent) {}

UiClientBase::~UiClientBase() {
  // Moved out first: a listener's detach may call back into this client.
  const std::vector<IUiReflect*> listeners = std::exchange(listeners_, {});
  for (IUiReflect* listener : listeners) {
    forgetObserved(listener);
    listener->detach();
  }
}

void UiClientBase::addObserver(IUiReflect* observer) {
  // Refusing a repeat keeps one attach and one reflect per observer.
  if (observer == nullptr || std::ranges::find(listeners_, observer) != listeners_.end()) return;
  listeners_.push_back(observer);
  noteObserved(observer);
  observer->attach(this);
}

bool UiClientBase::isVisible() const { return itemCount() > 0 && visible_; }

size_t UiClientBase::maxStringLength() const {
  size_t longest = 1;
  const uint64_t count = itemCount();
  for (uint64_t i = 0; i < count; ++i) longest = std::max(longest, itemText(i).size());
  return longest;
}

void UiClientBase::acknowledgeWarnings() {
  // The request climbs to the topmost client, so a child's own count stays as it was.
  if (IUiClient* parent = getParent()) {
    parent->acknowledgeWarnings();
    return;
  }
  previousWarnings_ = warnings_;
  warnings_ = 0;
}

void UiClientBase::setValue(const std::string& text, bool acknowledge) {
  if (text.empty()) return;
  value_ = text;
  // Done before notifying, so listeners already see the acknowledged counts.
  if (acknowledge) acknowledgeWarnings();
  notifyListeners();
}

void UiClientBase::notifyListeners() {
  // By index, the size read afresh: a listener may register another while it reflects.
  for (size_t i = 0; i < listeners_.size(); ++i) listeners_[i]->reflect();
}

void UiClientBase::removeObserver(IUiReflect* observer) {
  if (std::erase(listeners_, observer) == 0) return;
  forgetObserved(observer);
  observer->detach();
}

void UiClientBase::noteObserved(IUiReflect* observer) {
  if (auto* tracked = dynamic_cast<UiReflect*>(observer)) tracked->observedBy_.push_back(this);
}

void UiClientBase::forgetObserved(IUiReflect* observer) {
  if (auto* tracked = dynamic_cast<UiReflect*>(observer)) std::erase(tracked->observedBy_, this);
}

void UiClientBase::setWarnings(int32_t count) {
  // Two equal calls in a row clear warningsChanged: 0 to 3 reports a change, 3 to 3 does not.
  previousWarnings_ = warnings_;
  warnings_ = count;
}

}  // namespace Pelorvane
