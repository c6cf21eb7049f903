/*
 * Asks in a modal dialog for a device type, a base configuration to start with and a name. The
 * page fills its fields from the values the dialog holds, and the type chosen decides which base
 * configurations are listed. OK first has the page check the name and then write the three choices
 * back to the dialog, which closes with wxID_OK. Values meant to appear in the fields must be set
 * before the page is added, because the page reads them while it is constructed.
 */
#include "shell/document/NewConfigWizard.h"

#include <wx/button.h>
#include <wx/sizer.h>

#include <algorithm>

#include "controls/PeloDialogMFC.h"
#include "shell/app/UIManager.h"
#include "shell/document/ConfigFileText.h"
#include "shell/menus/MessageBoxes.h"

namespace Pelorvane::Quayset {

namespace {

wxString utf8(const std::string& text) { return wxString::FromUTF8(text); }

// The client data is the number itself cast to a pointer, not an address, so it must never be
// dereferenced. No selection gives 0, the same result as an entry numbered 0.
int selectedNumber(wxChoice* list) {
  const int index = list->GetSelection();
  if (index == wxNOT_FOUND) return 0;
  return static_cast<int>(reinterpret_cast<intptr_t>(list->GetClientData(index)));
}

// When no entry has the number the selection stays as it was, which here is the first entry chosen
// by the fill methods.
void selectNumber(wxChoice* list, int number) {
  for (unsigned i = 0; i < list->GetCount(); ++i) {
    if (static_cast<int>(reinterpret_cast<intptr_t>(list->GetClientData(i))) == number) {
      list->SetSelection(static_cast<int>(i));
      return;
    }
  }
}

void appendNumbered(wxChoice* list, const std::string& text, int number) {
  list->Append(utf8(text), reinterpret_cast<void*>(static_cast<intptr_t>(number)));
}

}  // namespace

DeviceConfigPage::DeviceConfigPage(NewConfigWizard& sheet, UIManager& ui, Flags flags)
    : wxPanel(&sheet), sheet_(sheet), ui_(ui), flags_(flags) {
  info_ = new wxStaticText(this, kInfoId, "Info text here", wxDefaultPosition,
                           ConvertDialogToPixels(wxSize(250, 33)));
  // The list sorts itself, so an entry's index says nothing about the order it was added in;
  // entries are found by their number instead.
  type_ = new wxChoice(this, kTypeId, wxDefaultPosition, wxDefaultSize, 0, nullptr, wxCB_SORT);
  start_ = new wxChoice(this, kStartWithId);
  name_ = new wxTextCtrl(this, kNameId);
  auto* grid = new wxFlexGridSizer(2, wxSize(12, 8));
  grid->AddGrowableCol(1);
  grid->Add(new wxStaticText(this, wxID_ANY, "Type"), 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(type_, 1, wxEXPAND);
  grid->Add(new wxStaticText(this, wxID_ANY, "Start with"), 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(start_, 1, wxEXPAND);
  grid->Add(new wxStaticText(this, wxID_ANY, "Name"), 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(name_, 1, wxEXPAND);
  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(info_, 0, wxEXPAND | wxALL, 10);
  column->Add(grid, 0, wxEXPAND | wxLEFT | wxRIGHT, 10);
  SetSizer(column);

  // The order matters: the base configurations depend on the selected type, so the type is set
  // first. Selecting from code sends no wxEVT_CHOICE, hence the direct call to fill the second
  // list.
  fillGroups();
  selectNumber(type_, sheet_.getGroupKey());
  fillBaseConfigurations();
  selectNumber(start_, sheet_.getBaseConfiguration());
  name_->SetValue(utf8(sheet_.getConfigName()));
  type_->Enable(flags_.typeEnabled);
  start_->Enable(flags_.startEnabled);
  name_->Enable(flags_.nameEnabled);
  if (flags_.editMode) {
    info_->SetLabel("Edit device configuration, please change the 'Starting with' option below.");
  } else if (sheet_.getDevice()) {
    info_->SetLabel(
        "The configuration read from the device is blank (as no configuration sent to device "
        "previously), please select the required 'Starting with' configuration below and then "
        "give this new configuration a meaningful name.");
  } else {
    info_->SetLabel(
        "New device configuration, please select the device 'Type' below (JQA-1, HRB-1 etc.), "
        "then the required 'Starting with' configuration and finally give this new configuration "
        "a meaningful name.");
  }
  // Wrap breaks the label that is set at this moment, so it has to follow the SetLabel calls
  // above.
  info_->Wrap(ConvertDialogToPixels(wxSize(250, 0)).GetWidth());
  name_->SetMaxLength(kMaxNameLength);
  // Another type rebuilds the second list and selects its first entry, so an earlier choice there
  // is lost.
  type_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { fillBaseConfigurations(); });
}

// Prefers the type list, then the start list, passing over a disabled or empty one, and falls back
// to the name field.
void DeviceConfigPage::focusFirstChoice() {
  for (wxChoice* list : {type_, start_}) {
    if (list->IsEnabled() && list->GetCount() > 0) {
      list->SetFocus();
      return;
    }
  }
  if (name_->IsEnabled()) name_->SetFocus();
}

void DeviceConfigPage::fillGroups() {
  for (const BaseConfigurationEntry& group : ui_.getBaseConfigurationGroups()) {
    // For a group, presetNumber serves as the key that fillBaseConfigurations later passes to
    // getBaseConfigurations.
    appendNumbered(type_, group.text, group.presetNumber);
  }
  if (type_->GetCount() > 0) type_->SetSelection(0);
}

void DeviceConfigPage::fillBaseConfigurations() {
  const int key = selectedNumber(type_);
  start_->Clear();
  for (const BaseConfigurationEntry& entry : ui_.getBaseConfigurations(key)) {
    // With hideCurrent set, entries numbered 0, 4 and 7 would leave 4 and 7 in the list.
    if (flags_.hideCurrent && entry.presetNumber == 0) continue;
    appendNumbered(start_, entry.text, entry.presetNumber);
  }
  if (start_->GetCount() > 0) start_->SetSelection(0);
}

// Returning false keeps the dialog open after a message. In edit mode a name only has to be
// non-empty; the file name and uniqueness checks are for new configurations.
bool DeviceConfigPage::OnKillActive() {
  const std::string name = name_->GetValue().utf8_string();
  if (name.empty()) {
    showErrorMessage(this, kCaption, "Please enter valid name");
    return false;
  }
  // The name becomes the proposed file name when the configuration is saved.
  if (const std::string unusable = unusableInFileName(name);
      !flags_.editMode && !unusable.empty()) {
    showErrorMessage(this, kCaption,
                     "A configuration name cannot contain " + unusable +
                         ", as it becomes the file name. Please choose another name");
    return false;
  }
  if (!flags_.editMode && !ui_.getConfigFacade().isNewConfigNameUnique(name, sheet_.getDevice())) {
    showErrorMessage(this, kCaption, "The config: '" + name + "' is already opened");
    return false;
  }
  return true;
}

// Checks nothing itself and relies on OnKillActive having passed. An empty list is stored as 0.
void DeviceConfigPage::OnOK() {
  sheet_.setConfigName(name_->GetValue().utf8_string());
  sheet_.setGroupKey(selectedNumber(type_));
  sheet_.setBaseConfiguration(selectedNumber(start_));
}

NewConfigWizard::NewConfigWizard(UIManager& ui, std::shared_ptr<NMEADeviceInfo> device,
                                 const std::string& caption)
    : wxDialog(WindowsLib::dialogOwner(nullptr), wxID_ANY, utf8(caption)),
      ui_(ui),
      device_(std::move(device)) {
  WindowsLib::realizeBeforeShow(*this);
}

void NewConfigWizard::addPage(DeviceConfigPage::Flags flags) {
  page_ = new DeviceConfigPage(*this, ui_, flags);
  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(page_, 1, wxEXPAND);
  // No Apply: the choices only count when the wizard ends with OK.
  column->Add(CreateSeparatedButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 8);
  SetSizerAndFit(column);
  // SetSizerAndFit has just set a minimum size from the contents; this replaces it with one in
  // dialog units, which follow the font, and Fit then sizes the window again.
  SetMinSize(ConvertDialogToPixels(wxSize(298, 132)));
  Fit();
  // Once shown: a list's parts take no focus before.
  Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent& event) {
    // Skip lets the standard dialog initialisation run as well.
    event.Skip();
    page_->focusFirstChoice();
  });
  // The handler does not skip the event, so the standard OK handling cannot close the dialog past
  // a failed check. Cancel keeps its standard behaviour.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { onOk(); }, wxID_OK);
}

// A refused name leaves the dialog's stored values untouched, since they are written only after
// the check.
void NewConfigWizard::onOk() {
  if (page_ == nullptr || !page_->OnKillActive()) return;
  page_->OnOK();
  EndModal(wxID_OK);
}

}  // namespace Pelorvane::Quayset
