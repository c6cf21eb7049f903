/*
 * Takes a firmware change from the menu command to the patch dialog. changeFirmware() passes a row
 * of gates, and failing one ends the change: device present, its configuration not open, the
 * last-resort conditions, a package with a readable version, consent to a downgrade. Versions are
 * whole thousandths, so 2.100 is 2100. A picker set through setZipFilePicker() answers in place of
 * the system file dialog.
 */
#include <wx/filedlg.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <utility>

#include "controls/PeloDialogMFC.h"
#include "foundation/AppFolders.h"
#include "foundation/FileAppSettings.h"
#include "nmea/devices/NMEADeviceInfo.h"
#include "shell/dialogs/FirmwarePatchDlg.h"
#include "shell/menus/AppCommands.h"
#include "shell/menus/DeviceChecks.h"
#include "shell/menus/DeviceCommands.h"
#include "shell/menus/MessageBoxes.h"

namespace Pelorvane::Quayset {

namespace {

constexpr const char* kLastResortCaption = "Firmware reprogramming - last resort";

ZipFilePicker& pickerSlot() {
  static ZipFilePicker picker;
  return picker;
}

// An empty result means the user cancelled, and changeFirmware() then ends without a message.
std::string pickZipFile(const std::string& initialFolder) {
  if (pickerSlot()) return pickerSlot()(initialFolder);
  wxFileDialog dialog(WindowsLib::dialogOwner(nullptr), wxFileSelectorPromptStr, wxString::FromUTF8(initialFolder), "",
                      "Zip Files (*.zip)|*.zip", wxFD_OPEN | wxFD_FILE_MUST_EXIST);
  if (dialog.ShowModal() != wxID_OK) return {};
  return dialog.GetPath().utf8_string();
}

}  // namespace

void setZipFilePicker(ZipFilePicker picker) { pickerSlot() = std::move(picker); }

// Reads at most five characters, starting with the one before the first point of the file name.
// For image_2.100.zip that is "2.100", giving 2100; for fw2.1.zip it is "2.1.z", where parsing
// stops at the second point and 2.1 gives 2100 as well. A name without a point, or with nothing
// before it, has no version.
std::optional<uint32_t> versionFromFileName(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t point = name.find('.');
  if (point == std::string::npos || point == 0) return std::nullopt;
  const std::string text = name.substr(point - 1, 5);
  // A sign must not get through: from_chars would read "-.500" as a negative number, which an
  // unsigned version cannot hold. The cast is needed because isdigit is undefined for negative
  // char values.
  if (std::isdigit(static_cast<unsigned char>(text[0])) == 0) return std::nullopt;
  double value = 0;
  // The fixed format takes no exponent, so "2.1e3" is read as 2.1 and not as 2100.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value,
                                            std::chars_format::fixed);
  if (error != std::errc()) return std::nullopt;
  // The nearest thousandth: a product in binary floating point can fall just below it.
  return static_cast<uint32_t>(std::lround(value * 1000.0));
}

void AppUpgradeMenu::changeFirmware(const std::shared_ptr<NMEADeviceInfo>& device,
                                    uint32_t currentVersion, uint32_t targetVersion,
                                    bool chooseFile, bool lastResort) {
  // A device that left the network since its command was offered: the patch dialog would offer
  // Program only for it to fail.
  if (!device) {
    showErrorMessage(nullptr, "Firmware Change", kDeviceGone);
    return;
  }
  if (isDeviceConfigOpen(device)) return;
  if (lastResort) {
    if (showMessage(
            nullptr, kLastResortCaption,
            "OXV devices can be firmware-reprogrammed using this method, but it does not update "
            "the internal website stored within the instrument. Use it only as a last resort if "
            "web programming has failed. If you are happy to use the web upload afterwards to "
            "re-install the latest website, click OK to continue. Otherwise click Cancel to "
            "return to the menu, select 'Open configuration in web browser', and follow the "
            "steps in the maintenance area.",
            kMbIconWarning | kMbOkCancel) != kIdOk) {
      return;
    }
    if (!device || !device->isLocal()) {
      showMessage(nullptr, kLastResortCaption,
                  "This device is currently reachable over the network only. Firmware "
                  "reprogramming runs over the serial bootloader, so it needs a direct USB / "
                  "serial connection. Please connect the device to this PC with a USB / serial "
                  "cable, select it from its serial (COM) port, and try again.",
                  kMbIconInformation);
      return;
    }
  }
  std::string path;
  if (chooseFile) {
    FileAppSettings settings;
    std::string folder =
        settings.file().readText(FileAppSettings::kSection, "last_folder").value_or("");
    if (folder.empty()) folder = getDocumentsFolder();
    path = pickZipFile(folder);
    if (path.empty()) return;
    // The folder is stored before the version is read, so a refused file name still moves the
    // starting folder. A path without a separator stores an empty text, which leads back to the
    // documents folder next time.
    settings.file().writeText(FileAppSettings::kSection, "last_folder",
                              path.substr(0, path.find_last_of("/\\") + 1));
    const std::optional<uint32_t> version = versionFromFileName(path);
    if (!version) {
      showErrorMessage(nullptr, "Firmware Change",
                       "The firmware version cannot be read from the file name '" +
                           path.substr(path.find_last_of("/\\") + 1) +
                           "'. Choose a package whose name carries its version, for example "
                           "image_2.100.zip.");
      return;
    }
    // The package's version replaces the caller's target, so the downgrade question below concerns
    // the chosen file.
    targetVersion = *version;
  }
  // Going from 2100 to 2009 asks first, 2100 to 2100 does not, and an empty confirmText_ drops the
  // question. Any answer but Yes stops the change.
  if (targetVersion < currentVersion && !confirmText_.empty() &&
      showMessage(nullptr, confirmCaption_, confirmText_, kMbIconQuestion | kMbYesNo) != kIdYes) {
    return;
  }
  FirmwarePatchDlg dialog(device, static_cast<int>(currentVersion),
                          static_cast<int>(targetVersion), path, nullptr);
  dialog.ShowModal();
}

}  // namespace Pelorvane::Quayset
