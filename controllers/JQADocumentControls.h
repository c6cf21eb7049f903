// The document controls of the engine-monitoring family (JQA): one group of controls per
// analogue-input channel, the user's choices kept per control in configuration files, and the
// firmware check for custom gauges.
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
  // A custom gauge needs firmware 1.010 with product information seen; DesktopErr -4497 else.
  bool isSendToDeviceAllowed(const std::shared_ptr<NMEADeviceInfo>& target) override;
  // Reloads the custom gauges of every "Gauge" control; the controls-data text of those.
  std::string refreshGaugeControls();
};

}  // namespace Pelorvane::Quayset
