// The application commands of the menu model, one class per command; most only say whether they
// can run and why not, the selected device's command doing the work.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/menus/IAppMenu.h"

namespace Pelorvane {
class NMEADeviceInfo;
}

namespace Pelorvane::Quayset {

class DocumentControls;

class AppNewBlankConfigMenu : public IAppMenu {
 public:
  using IAppMenu::IAppMenu;
  void doAction() override;
  bool isAvailable() override { return true; }
};

class AppLoadConfigFromDeviceMenu : public IAppMenu {
 public:
  using IAppMenu::IAppMenu;
  std::string unavailableHint() override;
  // Reads the device's configuration under the progress dialog and opens it as a new document.
  void loadFromDevice(const std::shared_ptr<NMEADeviceInfo>& device);
  bool getDeviceConfigName(const std::shared_ptr<NMEADeviceInfo>& device, std::string& configName,
                           bool switchToConvert);
};

class AppSaveConfigToDeviceMenu : public IAppMenu {
 public:
  using IAppMenu::IAppMenu;
  void doAction() override;
  std::string unavailableHint() override;
  void sendConfigToDevice();
  // The target dialog's answer (IDOK with the chosen NAME and edited name), 3 without targets.
  int selectTargetDevice(const DocumentControls& controls, uint64_t& targetName,
                         std::string& configName);
  // The title of the document to send, or none to abandon the send.
  std::optional<std::string> getSelectedDocument(const std::shared_ptr<NMEADeviceInfo>& selected,
                                                 const std::string& configName);
  // Another device of the configuration's family matching the stored one in manufacturer,
  // class, function and instance; 0 when none does.
  uint64_t findDeviceByNmeaCharacteristics(uint64_t name, unsigned family);
};

class AppConfigureFromFileMenu : public IAppMenu {
 public:
  using IAppMenu::IAppMenu;
  void doAction() override;
  bool isAvailable() override { return true; }
};

class AppSaveConfigureToFileMenu : public IAppMenu {
 public:
  using IAppMenu::IAppMenu;
  void doAction() override;
  bool isAvailable() override;
  std::string unavailableHint() override;
};

class AppUpgradeMenu : public IAppMenu {
 public:
  using IAppMenu::IAppMenu;
  void update(const MenuItem& item) override;
  std::string unavailableHint() override;
  // Every outcome is shown to the user.
  void changeFirmware(const std::shared_ptr<NMEADeviceInfo>& device, uint32_t currentVersion,
                      uint32_t targetVersion, bool chooseFile, bool lastResort);
  const std::string& confirmCaption() const { return confirmCaption_; }
  const std::string& confirmText() const { return confirmText_; }

 private:
  std::string confirmCaption_;
  std::string confirmText_;
};

class AppDataViewMenu : public IAppMenu {
 public:
  using IAppMenu::IAppMenu;
  bool isAvailable() override { return true; }
};

class AppPreferredSourceAddressMenu : public IAppMenu {
 public:
  using IAppMenu::IAppMenu;
  std::string unavailableHint() override;
};

class AppOpenWebBrowserMenu : public IAppMenu {
 public:
  using IAppMenu::IAppMenu;
  std::string unavailableHint() override;
};

class AppRebootDeviceMenu : public IAppMenu {
 public:
  using IAppMenu::IAppMenu;
  void update(const MenuItem& item) override;
  std::string unavailableHint() override;
  const std::string& confirmCaption() const { return confirmCaption_; }
  const std::string& confirmText() const { return confirmText_; }

 private:
  std::string confirmCaption_;
  std::string confirmText_;
};

// The firmware version in thousandths from a package's file name: the number around the name's
// first "." (its digit before and up to four characters after), to the nearest thousandth.
// None when the name holds no such number.
std::optional<uint32_t> versionFromFileName(const std::string& path);

// Zip packages for the firmware change: the chosen path, or empty when the user cancelled.
using ZipFilePicker = std::function<std::string(const std::string& initialFolder)>;
// Replaces the window system's file dialog until called with an empty picker.
void setZipFilePicker(ZipFilePicker picker);

// The command object of a model id; null for an id the application has no command for.
std::shared_ptr<IAppMenu> makeAppMenu(int commandId, const std::string& caption);

}  // namespace Pelorvane::Quayset
