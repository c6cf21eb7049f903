// The UI-client side of a tree element. The tree and the UI client both have a getName, with
// different meanings (the node's list name, the caption the user sees); an element answers the
// UI's through uiName so that the two never override each other.
#pragma once

#include <string>

#include "datamodel/uiclients/UiClientBase.h"

namespace Pelorvane {

class DBElementUiClient : public UiClientConcreteBase {
 public:
  explicit DBElementUiClient(IUiClient* parent) : UiClientConcreteBase(parent) {}
  std::string getName() const final { return uiName(); }
  IUiClient* uiClient() { return this; }

 protected:
  virtual std::string uiName() const { return {}; }
};

}  // namespace Pelorvane
