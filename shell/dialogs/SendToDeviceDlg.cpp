/*
 * Lets the user pick one device from a list and edit the name a configuration will carry, and
 * checks both before the dialog ends. The constructor sorts the devices and fills the choice in
 * that same order, so a row's index is also the index into the sorted list that onOk reads.
 * Nothing is sent here: onOk only stores the chosen id and the name and ends the dialog with
 * wxID_OK. A refusal, or a declined question about a device already attached elsewhere, leaves the
 * dialog open with the stored results unchanged.
 */
#include "shell/dialogs/SendToDeviceDlg.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cctype>

#include "controls/DisplayText.h"
#include "shell/app/UIManager.h"
#include "shell/menus/DocumentHost.h"
#include "shell/menus/MessageBoxes.h"

namespace Pelorvane::Quayset {

namespace {

constexpr int kInfoId = 399;
constexpr int kChoiceId = 372;
constexpr int kNameId = 350;
constexpr const char* kCaption = "Send To Device";

// Compares byte by byte, so "Alpha" sorts before "beta" although a capital B would otherwise come
// before a small a. The casts matter because std::tolower is undefined for negative values, which
// bytes of UTF-8 text above 127 become where char is signed.
bool lessIgnoringCase(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
  });
}

}  // namespace

SendToDeviceDlg::SendToDeviceDlg(std::vector<std::pair<uint64_t, std::string>> devices,
                                 std::string selectedName, std::string configName,
                                 wxWindow* parent, const std::string& note)
    : PeloDialogMFC(parent, wxID_ANY, kCaption),
      sorted_(std::move(devices)),
      configName_(std::move(configName)) {
  // Must run before the choice is filled, as rows are looked up by position later. Names equal but
  // for case, such as "GPS" and "gps", keep the caller's order.
  std::stable_sort(sorted_.begin(), sorted_.end(),
                   [](const auto& a, const auto& b) { return lessIgnoringCase(a.second, b.second); });
  std::string text =
      "Send configuration to a specified device, please select the required device below and "
      "optionally modify the configuration name.";
  if (!note.empty()) text += "\n\n" + note;
  infoText_ = text;
  const wxSize infoSize = ConvertDialogToPixels(wxSize(250, 33));
  auto* info = new wxStaticText(this, kInfoId, WindowsLib::displayText(text), wxDefaultPosition,
                                infoSize);
  // Wrapped before the best size is read, because the height depends on where the lines break.
  info->Wrap(infoSize.x);
  // A note makes the text taller than the usual lines.
  info->SetMinSize(wxSize(infoSize.x, std::max(infoSize.y, info->GetBestSize().y)));
  choice_ = new wxChoice(this, kChoiceId, wxDefaultPosition, ConvertDialogToPixels(wxSize(194, -1)));
  for (const auto& [name, display] : sorted_) choice_->Append(WindowsLib::displayText(display));
  // Without a wanted name the first row is preselected. A wanted name that matches no row exactly,
  // case included, leaves the choice empty, and onOk then refuses until the user picks one.
  if (selectedName.empty()) {
    if (!sorted_.empty()) choice_->SetSelection(0);
  } else {
    // Only the device itself: a name that merely begins the same belongs to another device.
    for (size_t i = 0; i < sorted_.size(); ++i) {
      if (sorted_[i].second == selectedName) {
        choice_->SetSelection(static_cast<int>(i));
        break;
      }
    }
  }
  name_ = new wxTextCtrl(this, kNameId, wxString::FromUTF8(configName_), wxDefaultPosition,
                         ConvertDialogToPixels(wxSize(194, 14)));
  name_->SetMaxLength(kNameLength);

  auto* grid = new wxFlexGridSizer(2, wxSize(8, 6));
  grid->Add(new wxStaticText(this, wxID_ANY, "Select Device"), 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(choice_, 1, wxEXPAND);
  grid->Add(new wxStaticText(this, wxID_ANY, "Config Name"), 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(name_, 1, wxEXPAND);
  auto* ok = new wxButton(this, wxID_OK, "OK");
  ok->SetDefault();
  auto* cancel = new wxButton(this, wxID_CANCEL, "Cancel");
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->Add(ok, 0, wxRIGHT, 6);
  buttons->Add(cancel, 0);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  const int gap = ConvertDialogToPixels(wxSize(7, 0)).x;
  sizer->Add(info, 0, wxALL | wxEXPAND, gap);
  sizer->Add(grid, 0, wxLEFT | wxRIGHT | wxEXPAND, gap);
  sizer->Add(buttons, 0, wxALL | wxALIGN_RIGHT, gap);
  SetSizerAndFit(sizer);
  // Enter and Escape do nothing here, as in every dialog of the base: a key meant for another
  // control must not send a configuration. Space presses the focused button.
  ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { onOk(); });
  cancel->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_CANCEL); });
}

void SendToDeviceDlg::onOk() {
  const std::string text = name_->GetValue().utf8_string();
  if (text.empty()) {
    showErrorMessage(this, kCaption, "Please enter valid device label");
    return;
  }
  const int selection = choice_->GetSelection();
  if (selection == wxNOT_FOUND) {
    // Never a device the user did not choose.
    showErrorMessage(this, kCaption, "Please select the device to send the configuration to.");
    return;
  }
  // With "beta" as id 2 and "Alpha" as id 1, the rows are Alpha, beta, so selection 1 yields id 2.
  const uint64_t chosen = sorted_[static_cast<size_t>(selection)].first;
  if (IDocumentHost* host = documentHost()) {
    const std::optional<std::string> attached = host->documentAttachedTo(chosen);
    // No question is asked when the device has no attached document, or when that document is the
    // active configuration itself.
    if (attached && attached != host->activeConfigDocumentTitle()) {
      UIManager* ui = activeUIManager();
      const std::string display =
          ui != nullptr ? ui->getDeviceRegistry().getDisplayName(chosen) : std::string("unknown");
      if (showMessage(nullptr, "Send to Device",
                      "Device: '" + display + "' is already attached to configuration '" +
                          *attached + "'. " +
                          "Do you wish to disconnect that configuration and attach this new one "
                          "instead?",
                      kMbIconQuestion | kMbYesNo) != kIdYes) {
        return;
      }
    }
  }
  // Written only after every check has passed, and before the modal loop ends.
  chosenDeviceId_ = chosen;
  configName_ = text;
  EndModal(wxID_OK);
}

}  // namespace Pelorvane::Quayset
