// The new configuration wizard: the device type (a base configuration group), the base
// configuration it starts from and a name; in edit mode only the base configuration of an open
// document changes. A modal dialog holding one page; the caller reads the choices back after OK.
// User-interface thread only.
#pragma once

#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <memory>
#include <string>

namespace Pelorvane {
class NMEADeviceInfo;
}

namespace Pelorvane::Quayset {

class UIManager;
class NewConfigWizard;

class DeviceConfigPage : public wxPanel {
 public:
  static constexpr int kTypeId = 349;
  static constexpr int kNameId = 350;
  static constexpr int kStartWithId = 393;
  static constexpr int kInfoId = 399;
  static constexpr int kMaxNameLength = 30;
  static constexpr const char* kCaption = "Config wizard";

  struct Flags {
    bool typeEnabled = true;
    bool startEnabled = true;
    bool nameEnabled = true;
    bool editMode = false;
    bool hideCurrent = false;  // leave out the base configuration numbered 0
  };

  DeviceConfigPage(NewConfigWizard& sheet, UIManager& ui, Flags flags);

  // Leaving the page (OK): false keeps it open after saying why.
  bool OnKillActive();
  // Hands the choices to the sheet.
  void OnOK();
  // The keyboard to the first of its lists and name that the user can change.
  void focusFirstChoice();

  wxChoice* typeList() const { return type_; }
  wxChoice* startList() const { return start_; }
  wxTextCtrl* nameBox() const { return name_; }
  wxStaticText* infoText() const { return info_; }

 private:
  void fillGroups();
  void fillBaseConfigurations();

  NewConfigWizard& sheet_;
  UIManager& ui_;
  Flags flags_;
  wxChoice* type_;
  wxChoice* start_;
  wxTextCtrl* name_;
  wxStaticText* info_;
};

class NewConfigWizard : public wxDialog {
 public:
  NewConfigWizard(UIManager& ui, std::shared_ptr<NMEADeviceInfo> device, const std::string& caption);

  // Builds the one page from the values set so far.
  void addPage(DeviceConfigPage::Flags flags);
  DeviceConfigPage* page() const { return page_; }

  const std::string& getConfigName() const { return configName_; }
  void setConfigName(const std::string& name) { configName_ = name; }
  int getGroupKey() const { return groupKey_; }
  void setGroupKey(int key) { groupKey_ = key; }
  int getBaseConfiguration() const { return baseConfiguration_; }
  void setBaseConfiguration(int number) { baseConfiguration_ = number; }
  const std::shared_ptr<NMEADeviceInfo>& getDevice() const { return device_; }

  // The OK button: ends the wizard only when the page lets it go.
  void onOk();

 private:
  UIManager& ui_;
  std::shared_ptr<NMEADeviceInfo> device_;
  std::string configName_;
  int groupKey_ = 0xFFFF;  // matches no group
  int baseConfiguration_ = 0;
  DeviceConfigPage* page_ = nullptr;
};

}  // namespace Pelorvane::Quayset
