/*
 * Describes UI clients as JSON messages, reports their current data, and applies one change the
 * way a user interface would, returning the data of the controls to show again. The describe
 * functions come first: beside the message they fill a list of registered controls, and
 * applyChange finds its target by name in such a list. The list holds plain pointers, so the
 * clients must outlive it.
 */
#include "datamodel/testing/UiContractWalker.h"

#include <set>
#include <stdexcept>

#include "datamodel/uiclients/SelectProgress.h"
#include "datamodel/uiclients/UiClientBase.h"
#include "foundation/Utf8Text.h"

namespace Pelorvane::Testing {

namespace {

using nlohmann::json;

// Callers run this before appendControl, so a label stands just ahead of its control. A client
// without a name gets none. Labels are not registered: two named children of a labelled group give
// four entries in the message but two in `registered`.
void appendLabel(const IUiClient& client, json& controls) {
  const std::string name = client.getName();
  if (name.empty()) return;
  controls.push_back(
      {{"control_type", "labe"}, {"control_name", "labe"}, {"name", name}, {"visible", true}});
}

void appendControl(IUiClient& client, json& controls, std::vector<IUiClient*>& registered) {
  json control = {{"control_type", controlTypeName(client.getUiType())},
                  {"control_name", client.getControlName()},
                  {"control_max_string_len", client.maxStringLength()}};
  if (client.getUiType() == kUiChoiceList) control["control_warnings"] = client.getWarnings();
  controls.push_back(std::move(control));
  registered.push_back(&client);
}

}  // namespace

ControlDescription describeGatewayControls(const std::vector<IUiClient*>& topLevel) {
  // The array is made up front, so the message has an empty list, not a missing key, when no
  // client qualifies.
  ControlDescription out{{{"type", "controls"}, {"global_controls", json::array()}}, {}};
  for (IUiClient* client : topLevel) {
    // A client without items gets neither label nor control and is not registered, so a later
    // applyChange on its name throws.
    if (client->isGroup() || client->itemCount() == 0) continue;
    if (client->showsLabels()) appendLabel(*client, out.message["global_controls"]);
    appendControl(*client, out.message["global_controls"], out.registered);
  }
  return out;
}

ControlDescription describeAnalogueControls(const std::vector<IUiClient*>& topLevel) {
  ControlDescription out{{{"type", "controls"}, {"groups", json::array()}}, {}};
  for (IUiClient* group : topLevel) {
    if (!group->isGroup()) continue;
    // A group without children is still listed, with an empty array. Whether labels appear is
    // asked of the group, not of each child.
    json controls = json::array();
    UiClients& children = group->children();
    for (size_t i = 0; i < children.size(); ++i) {
      IUiClient& child = *children.at(i);
      if (group->showsLabels()) appendLabel(child, controls);
      appendControl(child, controls, out.registered);
    }
    out.message["groups"].push_back({{"name", group->getName()},
                                     {"type", "group"},
                                     {"control_name", group->getControlName()},
                                     {"controls", std::move(controls)}});
  }
  return out;
}

json controlData(IUiClient& client) {
  // Client texts are Latin-1 while JSON needs UTF-8: a byte E9 goes out as C3 A9.
  json item = {{"control_name", latin1ToUtf8(client.getControlName())}};
  switch (client.getUiType()) {
    case kUiChoiceList: {
      json values = json::array();
      const uint64_t count = client.itemCount();
      for (uint64_t i = 0; i < count; ++i) {
        values.push_back({{"value", latin1ToUtf8(client.itemText(i))}});
      }
      item["size"] = count;
      item["values"] = std::move(values);
      item["cur_selection"] = latin1ToUtf8(client.getValue());
      break;
    }
    case kUiProgressBar: {
      // A cast to a reference throws std::bad_cast if a client reports this type without being a
      // SelectProgress.
      const auto& progress = dynamic_cast<const SelectProgress&>(client);
      item["min"] = progress.getMin();
      item["max"] = progress.getMax();
      item["value"] = latin1ToUtf8(client.getValue());
      break;
    }
    case kUiEditBox:
    case kUiButton:
      item["value"] = latin1ToUtf8(client.getValue());
      break;
    default:
      break;
  }
  item["warnings"] = client.getWarnings();
  item["visible"] = client.isVisible();
  return item;
}

json applyChange(const std::vector<IUiClient*>& registered, const std::string& name,
                 const std::string& text, bool echo) {
  IUiClient* changed = nullptr;
  for (IUiClient* client : registered) {
    // The first match wins if two controls share a name.
    if (client->getControlName() == name) {
      changed = client;
      break;
    }
  }
  if (changed == nullptr) throw std::invalid_argument("no control " + name);
  // Needed for listeners() below. Both throws come before setValue, so a rejected call changes
  // nothing.
  auto* base = dynamic_cast<UiClientBase*>(changed);
  if (base == nullptr) throw std::invalid_argument("not a UI client: " + name);

  const int type = changed->getUiType();
  if (type == kUiChoiceList || type == kUiButton || type == kUiEditBox || type == kUiProgressBar) {
    changed->setValue(text, true);
  }
  // Without echo an edit box returns early, so its followers and any warnings are not reported
  // either.
  if (type == kUiEditBox && !echo) return json::array();
  // With echo, a progress bar is reported only if it did not keep the text as sent: if "150" was
  // asked and the client holds "100", the data goes out, but not if it holds "150". The comparison
  // is by text, not by number.
  if (type == kUiProgressBar && (!echo || changed->getValue() == text)) return json::array();

  json out = json::array({controlData(*changed)});
  std::set<std::string> published = {changed->getControlName()};
  // Listeners that are not UI clients of this base have no control to report and are passed over.
  for (IUiReflect* listener : base->listeners()) {
    if (auto* follower = dynamic_cast<UiClientConcreteBase*>(listener)) {
      out.push_back(controlData(*follower));
      published.insert(follower->getControlName());
    }
  }
  // Adds the other registered controls that carry a warning now, whether or not this change caused
  // it; `published` keeps out those already reported above.
  for (IUiClient* client : registered) {
    if (client != nullptr && !published.contains(client->getControlName()) &&
        client->getWarnings() != 0) {
      out.push_back(controlData(*client));
    }
  }
  return out;
}

}  // namespace Pelorvane::Testing
