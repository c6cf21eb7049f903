// What the menu commands need of the application's documents. The application object implements
// it and registers itself while it runs; without one, the commands find no documents.
#pragma once

#include <cstdint>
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

  // What the device commands need besides; the defaults answer as if no document were open.
  // Documents are named by their titles, which are the configuration controller's document names.
  virtual std::optional<std::string> activeConfigDocumentTitle() { return std::nullopt; }
  // False (after telling the user) while the document has warnings.
  virtual bool checkWarningsBeforeSave(const std::string& /*title*/) { return true; }
  // The open configuration document attached to the device NAME.
  virtual std::optional<std::string> documentAttachedTo(uint64_t /*name*/) { return std::nullopt; }
  // Adopts the new name when not empty and marks the document in step with its device.
  virtual void markInStep(const std::string& /*title*/, const std::string& /*newName*/) {}
  // Adopts the new name when not empty and shows the document out of step with its device: a
  // send that did not complete.
  virtual void markOutOfStep(const std::string& /*title*/, const std::string& /*newName*/) {}
  // A new document for the current command under the name. The host shows a failure to the user
  // itself (a name already open among them) and throws nothing; callers that must not fail ask
  // the configuration controller whether the name is free first.
  virtual void openNewConfiguration(const std::string& /*configName*/) {}
  virtual void activateDocumentForDevice(const std::shared_ptr<NMEADeviceInfo>& /*device*/) {}
  // The device becomes the device list's selection and its properties are shown.
  virtual void selectDevice(const std::shared_ptr<NMEADeviceInfo>& /*device*/) {}
};

void setDocumentHost(IDocumentHost* host);
IDocumentHost* documentHost();

}  // namespace Pelorvane::Quayset
