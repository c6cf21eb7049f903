/*
 * Builds a modal dialog that offers the addresses 0 to 251 in an editable drop-down and hands back
 * the confirmed one. The constructor fills the list and binds the OK button to onOk. That method
 * parses the text in the box, then either stores the address and ends the dialog, or shows an
 * error and leaves it open. The caller reads the stored address only after wxID_OK; a cancelled
 * dialog never sets it.
 */
#include "shell/dialogs/SourceAddressDlg.h"

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <charconv>
#include <string>

#include "controls/DisplayText.h"
#include "controls/PeloDialogMFC.h"
#include "shell/menus/MessageBoxes.h"

namespace Pelorvane::Quayset {

namespace {

constexpr int kInfoId = 801;
constexpr int kBoxId = 800;
constexpr const char* kCaption = "Preferred Source Address";

// A whole decimal number in range; -1 otherwise.
int parseAddress(const std::string& text) {
  // Only spaces at the two ends are trimmed: " 12 " gives first 1 and last 2 and parses as 12,
  // while "1 2" stops at the inner space and yields -1.
  const size_t first = text.find_first_not_of(' ');
  const size_t last = text.find_last_not_of(' ');
  if (first == std::string::npos) return -1;
  int value = -1;
  const char* begin = text.data() + first;
  const char* end = text.data() + last + 1;
  const auto [stop, error] = std::from_chars(begin, end, value);
  // Comparing stop with end refuses trailing characters, as in "12x". A number too large for int
  // sets error instead of wrapping round.
  if (error != std::errc() || stop != end || value < 0 ||
      value > SourceAddressDlg::kHighestAddress) {
    return -1;
  }
  return value;
}

}  // namespace

SourceAddressDlg::SourceAddressDlg(wxWindow* parent, int initial)
    : wxDialog(WindowsLib::dialogOwner(parent), wxID_ANY, kCaption) {
  const std::string info =
      "The device will attempt to claim the selected Source Address. If another device with a "
      "higher priority NMEA Name already holds that address, it will move to the next available "
      "address instead.\r\n\r\nChanging the Source Address may also \"bump\" another device that "
      "was previously using it.";
  auto* text = new wxTextCtrl(this, kInfoId, WindowsLib::displayText(info), wxDefaultPosition,
                              ConvertDialogToPixels(wxSize(243, 79)),
                              wxTE_MULTILINE | wxTE_READONLY | wxBORDER_SIMPLE);
  wxArrayString addresses;
  for (int address = 0; address <= kHighestAddress; ++address) {
    addresses.Add(std::to_string(address));
  }
  // The value serves below both as text and as list index, so it must be in range first.
  if (initial < 0 || initial > kHighestAddress) initial = 0;
  box_ = new wxComboBox(this, kBoxId, std::to_string(initial), wxDefaultPosition,
                        ConvertDialogToPixels(wxSize(40, -1)), addresses, wxCB_DROPDOWN);
  // Entries were added from 0 upwards without gaps, so an address is also its index.
  box_->SetSelection(initial);
  // The dialog opens on its choice, not with a caret in the explanation above it.
  box_->SetFocus();
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(new wxStaticText(this, wxID_ANY, "Src"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
  row->Add(box_, 0);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  auto* ok = new wxButton(this, wxID_OK, "OK");
  ok->SetDefault();
  buttons->Add(ok, 0, wxRIGHT, 4);
  buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  const int gap = ConvertDialogToPixels(wxSize(7, 0)).x;
  sizer->Add(text, 1, wxALL | wxEXPAND, gap);
  sizer->Add(row, 0, wxALIGN_CENTER | wxBOTTOM, gap);
  sizer->Add(buttons, 0, wxALIGN_CENTER | wxBOTTOM, gap);
  SetSizerAndFit(sizer);
  // The handler does not skip the event, so the default OK handling does not close the dialog
  // behind a refused entry.
  ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { onOk(); });
}

void SourceAddressDlg::onOk() {
  // The edit field is read as well as the list: a typed address is what the user asked for.
  const int address = parseAddress(box_->GetValue().utf8_string());
  // 0 is a valid address, so only a negative result means failure.
  if (address < 0) {
    showErrorMessage(this, kCaption, "Please choose or type a source address from 0 to 251.");
    return;
  }
  address_ = address;
  EndModal(wxID_OK);
}

}  // namespace Pelorvane::Quayset
