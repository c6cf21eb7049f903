// The payload records that the application-level controllers send through their signals to the
// views, and the two JSON texts that carry a caption and a description of an error or a success
// between controllers, dialogs and the main frame. Plain values, copied freely.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Pelorvane::Quayset {

struct ErrorData {
  std::string caption;
  std::string description;
  int32_t code = -1;  // the failure's ZVRErrorCode_e; -1 when none applies
  bool operator==(const ErrorData&) const = default;
};

// "Offline" in both fields stands for no port at all.
struct ComPortEntry {
  std::string friendlyName;
  std::string portName;
  bool operator==(const ComPortEntry&) const = default;
};

struct ComPortChangeData {
  bool added = false;  // false: removed
  std::string name;    // as the device service reported it
  bool operator==(const ComPortChangeData&) const = default;
};

struct SystemStatusData {
  std::string text;   // "(" + load + "%)"
  uint32_t load = 0;  // the gateway's receive load in percent, as sent
  bool operator==(const SystemStatusData&) const = default;
};

struct BaseConfigurationEntry {
  std::string text;  // starts with a blank
  int32_t presetNumber = 0;
  bool operator==(const BaseConfigurationEntry&) const = default;
};

struct BaseConfigurationGroup {
  std::string name;  // the base model's name
  int32_t baseModelId = 0;
  std::vector<BaseConfigurationEntry> entries;
  bool operator==(const BaseConfigurationGroup&) const = default;
};

struct AppAllData {
  std::vector<BaseConfigurationGroup> baseConfigurationGroups;
  std::vector<std::string> baudRates;
  std::vector<ComPortEntry> comPorts;
  bool vorLoggingEnabled = true;
  std::string logFolder;
  bool operator==(const AppAllData&) const = default;
};

// {"error_caption": ..., "error_description": ...} and the success twin, escaped by the JSON
// writer.
std::string writeErrorJson(const std::string& caption, const std::string& description);
std::string writeSuccessJson(const std::string& caption, const std::string& description);

// Both outputs are emptied first, then filled in order. A text that does not parse, a missing
// member or one that is not a string throws the JSON library's exception (by then the outputs
// are empty, or only the caption is filled).
void parseErrorJson(const std::string& json, std::string& caption, std::string& description);
void parseSuccessJson(const std::string& json, std::string& caption, std::string& description);

}  // namespace Pelorvane::Quayset
