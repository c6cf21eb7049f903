/*
 * Answers two questions that come up before a device command runs, and words the refusal for the
 * user. One check asks the registered document host whether a document belongs to the device, and
 * shows its own warning box. The other decides by the product model's family and shows nothing,
 * leaving the text in the caller's string. They share no state and neither calls the other.
 */
#include "shell/menus/DeviceChecks.h"

#include "nmea/devices/NMEADeviceInfo.h"
#include "shell/menus/DocumentHost.h"
#include "shell/menus/MessageBoxes.h"

namespace Pelorvane::Quayset {

namespace {

// The one family 4 model accepted here: 58 returns true, while model 11 of the same family gets
// the browser notice.
constexpr uint16_t kConfigurableEthernetModel = 58;

std::string browserNotice(const char* kind, const std::string& webAddress) {
  return std::string("Pelorvane ") + kind +
         " IP devices can be configured directly using a web browser.\n\nOpen a web browser "
         "(Firefox, Chromium etc.) and type the friendly name plus serial number of your "
         "device in to the address bar.\n\nFor this device, type " +
         webAddress + "\"";
}

}  // namespace

bool isDeviceConfigOpen(const std::shared_ptr<NMEADeviceInfo>& device) {
  if (!device) return false;
  // With no host registered no document can be found, so the answer is false and no box appears.
  IDocumentHost* host = documentHost();
  if (host == nullptr) return false;
  std::optional<std::string> title = host->documentTitleForDevice(*device);
  if (!title) return false;
  showMessage(nullptr, "Device",
              "Device '" + host->deviceDisplayName(*device) + "' already has configuration '" +
                  *title + "' opened. Please close configuration document before proceeding",
              kMbIconWarning);
  return true;
}

// Writes to notice only on the paths that return false. A caller that tests it for being empty
// must therefore pass in an empty string.
bool isDeviceConfigurable(const std::shared_ptr<NMEADeviceInfo>& device, std::string& notice) {
  if (!device) {
    notice = "Device info not loaded from device - check connections";
    return false;
  }
  const ProductModel model = device->getHardwareInfo().getProductModel();
  const std::string webAddress =
      model.getWebUrl() + "-" + device->getProductInfo().getModelSerialCode();
  switch (model.getFamily()) {
    case 1:
    case 3:
    case 6: return true;
    case 2:
      notice =
          "Configuring an KDF-1 using Pelorvane Quayset is not possible; each software "
          "application that uses an KDF-1 is responsible for configuring it to match its own "
          "requirements.\n\nIf you do need to configure this KDF-1, please download Wakeglass "
          "from the Pelorvane website.";
      return false;
    case 4:
      if (model.getModelId() == kConfigurableEthernetModel) return true;
      notice = browserNotice("Ethernet", webAddress);
      return false;
    case 5:
    case 7: notice = browserNotice("Wi-Fi", webAddress); return false;
    case 8:
      notice =
          "Configuring a FYC-2 using Pelorvane Quayset is not possible.\n\nPlease download the "
          "FYC-2 Calibration TooL from the Pelorvane website to configure this FYC-2.";
      return false;
    // Catches family numbers without a case above, so a new family is refused until it is added
    // here.
    default:
      notice =
          "This device is unrecognised by Pelorvane Quayset.\n\nAny Pelorvane device developed "
          "after this version of Pelorvane Quayset was created will not be recognised. Please "
          "download the latest Pelorvane Quayset from the Pelorvane website.";
      return false;
  }
}

}  // namespace Pelorvane::Quayset
