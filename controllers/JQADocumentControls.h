// The document controls of the engine-monitoring family (JQA): one group of controls per
// analogue-input channel, the user's choices kept per control in configuration files, and the
// checks before a send: no gauge missing, and the firmware for custom gauges.
#pragma once

#include "controllers/DocumentControls.h"

namespace Pelorvane::Quayset {

class JQADocumentControls : public DocumentControls {
 public:
  JQADocumentControls(std::string configName, std::string docName,
                      std::shared_ptr<NMEADeviceInfo> device, bool inSync, int translateType);

  // Registers the controls anew: one group object per channel.
  void createGroupControls(nlohmann::json& groups);
  void writeSelectedData(nlohmann::json& entries) const;
  // Checks every entry before it applies any (the JSON library's error for a missing or mistyped
  // member, nothing changed then); entries naming no control are skipped. 0.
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
