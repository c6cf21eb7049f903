/*
 * Turns the analogue-input channels into JSON for the user interface and carries control values to
 * and from a configuration's JSON. createGroupControls clears the controls registered in the base
 * class before building them again; writing, reading and refreshing then work from that registry.
 * Reading is split in two: checkSelectedData only collects, applySelectedData only sets, so a bad
 * entry throws before a control has changed. The send check asks the builder about gauges first
 * and looks at the device's firmware second.
 */
#include "controllers/JQADocumentControls.h"

#include <vector>

#include "configdb/IDBBuilder.h"
#include "controllers/ConfigFileCheck.h"
#include "datamodel/uiclients/IUiClient.h"
#include "datamodel/uiclients/SelectGauge.h"
#include "foundation/DesktopErr.h"
#include "foundation/Utf8Text.h"
#include "nmea/devices/NMEADeviceInfo.h"

namespace Pelorvane::Quayset {

using nlohmann::json;

namespace {

// Compared as a whole number: 1010 is the v1.010 named in the refusal text, so the two must change
// together.
constexpr uint16_t kCustomGaugeFirmware = 1010;
// Lowest product information state at which the firmware version is relied on; below it custom
// gauges are refused whatever version the record holds.
constexpr uint8_t kInfoArrived = 3;

// Key under which a control's value is written; null for a type whose entry holds only its
// control_name. checkSelectedData spells the keys it reads back itself, so a change here must be
// made there too.
const char* selectedDataKey(int uiType) {
  switch (uiType) {
    case kUiChoiceList:
      return "cur_selection";
    case kUiEditBox:
    case kUiProgressBar:
    case kUiButton:
      return "value";
    default:
      return nullptr;
  }
}

}  // namespace

JQADocumentControls::JQADocumentControls(std::string configName, std::string docName,
                                         std::shared_ptr<NMEADeviceInfo> device, bool inSync,
                                         int translateType)
    : DocumentControls(std::move(configName), std::move(docName), 3, std::move(device), inSync,
                       translateType) {}

// The registry is cleared before the inputs are looked at, so a null input list leaves no controls
// registered and groups as it was. Groups are appended to what the array already holds.
void JQADocumentControls::createGroupControls(json& groups) {
  clearControls();
  UiClients* inputs = getBuilder().getAnalogueInputs();
  if (inputs == nullptr) return;
  for (size_t i = 0; i < inputs->size(); ++i) {
    IUiClient* channel = inputs->at(i);
    if (channel == nullptr || !channel->isGroup()) continue;
    json controls = json::array();
    UiClients& children = channel->children();
    for (size_t c = 0; c < children.size(); ++c) {
      IUiClient* child = children.at(c);
      if (child == nullptr) continue;
      // The label goes in ahead of its control, so the two stay neighbours in the array.
      if (channel->showsLabels()) appendLabelJson(*child, controls);
      appendControlJson(*child, controls);
    }
    // A group whose children are all null is still pushed, with an empty controls array.
    groups.push_back({{"name", latin1ToUtf8(channel->getName())},
                      {"type", "group"},
                      {"control_name", latin1ToUtf8(channel->getControlName())},
                      {"controls", std::move(controls)}});
  }
}

// The file keeps the clients' texts as UTF-8 (a Latin-1 gauge name could not be saved otherwise)
// and readSelectedData turns them back.
void JQADocumentControls::writeSelectedData(json& entries) const {
  for (IUiClient* client : registeredControls()) {
    if (client == nullptr) continue;
    json entry = {{"control_name", latin1ToUtf8(client->getControlName())}};
    if (const char* key = selectedDataKey(client->getUiType())) {
      entry[key] = latin1ToUtf8(client->getValue());
    }
    entries.push_back(std::move(entry));
  }
}

std::vector<JQADocumentControls::SelectedValue> JQADocumentControls::checkSelectedData(
    const json& configuration) const {
  std::vector<SelectedValue> values;
  const auto entries = configuration.find("controls_selected_data");
  // A configuration without the key is accepted and gives no values; so is JSON that is not an
  // object, for which find also returns end().
  if (entries == configuration.end()) return values;
  if (!entries->is_array()) {
    throw ConfigFileError("\"controls_selected_data\" " + shownValue(*entries) +
                          " is not a list of controls");
  }
  for (size_t i = 0; i < entries->size(); ++i) {
    const json& entry = (*entries)[i];
    // Counted from 1 for the reader: index 0 is reported as entry 1.
    const std::string where = "entry " + std::to_string(i + 1) + " of \"controls_selected_data\"";
    if (!entry.is_object()) {
      throw ConfigFileError(where + " " + shownValue(entry) + " is not an object");
    }
    const auto name = entry.find("control_name");
    if (name == entry.end()) throw ConfigFileError(where + " has no \"control_name\"");
    if (!name->is_string()) {
      throw ConfigFileError("\"control_name\" " + shownValue(*name) + " of " + where +
                            " is not a text");
    }
    IUiClient* client = findControl(utf8ToLatin1(name->get<std::string>()));
    // Skipped only after the name was checked: a numeric control_name throws, while a text that
    // matches no control is passed over.
    if (client == nullptr) continue;
    const int type = client->getUiType();
    // Progress bars and buttons are saved with a value but not read back: their key stays null
    // here, and the entry is skipped without its value being checked.
    const char* key = type == kUiEditBox      ? "value"
                      : type == kUiChoiceList ? "cur_selection"
                                              : nullptr;
    if (key == nullptr) continue;
    const std::string control = where + " (" + shownValue(*name) + ")";
    const auto value = entry.find(key);
    if (value == entry.end()) throw ConfigFileError(control + " has no \"" + key + "\"");
    if (!value->is_string()) {
      throw ConfigFileError("\"" + std::string(key) + "\" " + shownValue(*value) + " of " +
                            control + " is not a text");
    }
    values.push_back({client, utf8ToLatin1(value->get<std::string>())});
  }
  return values;
}

// Sets in list order, so where two entries name the same control the later value is set last. The
// client pointers are not owned and must still be alive here.
void JQADocumentControls::applySelectedData(const std::vector<SelectedValue>& values) {
  for (const SelectedValue& each : values) each.client->setValue(each.value, true);
}

// Failure shows as the ConfigFileError thrown by the check, not in the return value.
int JQADocumentControls::readSelectedData(const json& configuration) {
  applySelectedData(checkSelectedData(configuration));
  return 0;
}

std::string JQADocumentControls::missingGaugeText() {
  const std::vector<MissingGauge> missing = getBuilder().missingGauges();
  if (missing.empty()) return {};
  std::string text = "This configuration names custom gauges that are not on this computer:\n";
  for (const MissingGauge& each : missing) {
    // Only the gauge name is converted from Latin-1; the channel goes in as the builder gives it.
    text += "\n    " + each.channel + ": '" + latin1ToUtf8(each.gauge) + "'";
  }
  return text +
         "\n\nImport their files with the Custom Gauge Manager, or choose other gauges for these "
         "channels. Until then the configuration cannot be sent to a device.";
}

// Returns true or throws, never false, so a caller has to handle DesktopErr. Missing gauges are
// refused whatever the target is, even a null one.
bool JQADocumentControls::isSendToDeviceAllowed(const std::shared_ptr<NMEADeviceInfo>& target) {
  // Sent as it stands, the channel would get no gauge, or another one, without a word.
  if (const std::string missing = missingGaugeText(); !missing.empty()) {
    throw DesktopErr(-4497, missing);
  }
  // Without a custom gauge the target is not looked at, so a null one passes.
  if (!getBuilder().usesCustomGauge()) return true;
  // Every record discovery makes supports configuration, so only the firmware is in question.
  if (target && target->getProductInfoState() >= kInfoArrived &&
      target->getProductInfo().getFirmwareVersion() >= kCustomGaugeFirmware) {
    // Both bounds are inclusive: state 3 with firmware 1010 passes, while state 3 with 1009 or
    // state 2 with 1010 falls through to the refusal.
    return true;
  }
  // A null target is refused as well, with nothing between the quotes of the message.
  const std::string model = target ? target->getModelAndSerialText() : std::string();
  throw DesktopErr(-4497, "As at least one Custom Gauge selected in configuration, device '" + model +
                              "' requires its firmware to be updated to v1.010 or higher before it "
                              "can accept this configuration");
}

std::string JQADocumentControls::refreshGaugeControls() {
  json items = json::array();
  for (IUiClient* client : registeredControls()) {
    if (client == nullptr || client->getName() != "Gauge") continue;
    auto* gauge = dynamic_cast<SelectGauge*>(client);
    // The name does not prove the type: a control called Gauge of another class gives null here
    // and is left out.
    if (gauge == nullptr) continue;
    // Reloaded before its data is appended, so that the text returned describes the gauge after
    // the reload.
    gauge->reloadCustomGauges();
    appendControlData(gauge, items);
  }
  return json{{"controls_data", std::move(items)}, {"type", "data"}}.dump();
}

}  // namespace Pelorvane::Quayset
