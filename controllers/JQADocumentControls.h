// The document controls of the engine-monitoring family (JQA): one group of controls per
// analogue-input channel, the user's choices kept per control in configuration files, and the
// checks before a send: no gauge missing, and the firmware for custom gauges.
#pragma once

#include <string>
#include <vector>

#include "controllers/DocumentControls.h"

namespace Pelorvane::Quayset {

class JQADocumentControls : public DocumentControls {
 public:
  JQADocumentControls(std::string configName, std::string docName,
                      std::shared_ptr<NMEADeviceInfo> device, bool inSync, int translateType);

  // Registers the controls anew: one group object per channel.
  void createGroupControls(nlohmann::json& groups);
  void writeSelectedData(nlohmann::json& entries) const;
  // One value a configuration's selected data gives a control.
  struct SelectedValue {
    IUiClient* client;
    std::string value;
  };
  // The values the entries give, every entry checked (ConfigFileError naming the entry and the
  // key for a missing or mistyped member) and nothing set; entries naming no control are skipped,
  // and so is every member the control does not take.
  std::vector<SelectedValue> checkSelectedData(const nlohmann::json& configuration) const;
  // Sets them, warnings acknowledged.
  static void applySelectedData(const std::vector<SelectedValue>& values);
  // Both: checks every entry before it applies any. 0.
  int readSelectedData(const nlohmann::json& configuration);
  // What the user is told when the configuration names gauges this computer does not have
  // (which, on which channel, and what to do); empty when it names none.
  std::string missingGaugeText();
  // Refused with DesktopErr -4497: a configuration that names a gauge this computer does not
  // have (it would be sent without it), and a custom gauge without firmware 1.010 and product
  // information seen.
  bool isSendToDeviceAllowed(const std::shared_ptr<NMEADeviceInfo>& target) override;
  // Reloads the custom gauges of every "Gauge" control; the controls-data text of those.
  std::string refreshGaugeControls();
};

}  // namespace Pelorvane::Quayset
