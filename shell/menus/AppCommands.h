// The application commands of the menu model, one class per command; most only say whether they
// can run and why not, the selected device's command doing the work.
#pragma once

#include <memory>
#include <string>

#include "shell/menus/IAppMenu.h"

namespace Pelorvane::Quayset {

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
};

class AppSaveConfigToDeviceMenu : public IAppMenu {
 public:
  using IAppMenu::IAppMenu;
  void doAction() override;
  std::string unavailableHint() override;
  // The send flow itself comes with the device commands.
  virtual void sendConfigToDevice() {}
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
  std::string unavailableHint() override;
};

// The command object of a model id; null for an id the application has no command for.
std::shared_ptr<IAppMenu> makeAppMenu(int commandId, const std::string& caption);

}  // namespace Pelorvane::Quayset
