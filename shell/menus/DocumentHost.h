// What the menu commands need of the application's documents. The application object implements
// it and registers itself while it runs; without one, the commands find no documents.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace Pelorvane {
class NMEADeviceInfo;
}

namespace Pelorvane::Quayset {

class IDocumentHost {
 public:
  virtual ~IDocumentHost() = default;
  virtual void newDocument() = 0;
  virtual void openDocument() = 0;
  virtual bool hasActiveConfigDocument() = 0;
  virtual void saveActiveDocument() = 0;
  // The title of the open configuration document attached to the device, if any.
  virtual std::optional<std::string> documentTitleForDevice(const NMEADeviceInfo& device) = 0;
  // The device's display name as the device registry knows it.
  virtual std::string deviceDisplayName(const NMEADeviceInfo& device) = 0;
};

void setDocumentHost(IDocumentHost* host);
IDocumentHost* documentHost();

}  // namespace Pelorvane::Quayset
