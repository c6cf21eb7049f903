// What the configuration documents' controls layer makes of UI clients, for tests: the control
// descriptions of the gateway and analogue-input families, the data items, and the items it
// republishes after the user changes a control. The clients are checked against what that layer
// will read.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "datamodel/uiclients/IUiClient.h"

namespace Pelorvane::Testing {

struct ControlDescription {
  nlohmann::json message;              // {"type": "controls", ...}
  std::vector<IUiClient*> registered;  // in registration order
};

// Every top-level client that is no group and has items, each after its label.
ControlDescription describeGatewayControls(const std::vector<IUiClient*>& topLevel);
// Every top-level group with its children; labels when the group shows them.
ControlDescription describeAnalogueControls(const std::vector<IUiClient*>& topLevel);
nlohmann::json controlData(IUiClient& client);
// After the user's change of the control named `name`: the items republished (the changed
// client, its followers, then every other client with warnings). Empty when none are.
nlohmann::json applyChange(const std::vector<IUiClient*>& registered, const std::string& name,
                           const std::string& text, bool echo);

}  // namespace Pelorvane::Testing
