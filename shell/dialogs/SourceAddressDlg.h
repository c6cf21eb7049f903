// Asks for the NMEA 2000 source address a device should try to claim: an entry of the list or a
// number typed into its edit field, 0 to 251.
#pragma once

#include <wx/dialog.h>

class wxComboBox;

namespace Pelorvane::Quayset {

class SourceAddressDlg : public wxDialog {
 public:
  static constexpr int kHighestAddress = 251;

  // Opens with `initial` chosen.
  explicit SourceAddressDlg(wxWindow* parent, int initial = 0);

  // The chosen address; valid after OK.
  int getAddress() const { return address_; }
  wxComboBox* addressBox() const { return box_; }
  // What OK does: takes a valid address and ends with OK, else tells the user and stays open.
  void onOk();

 private:
  wxComboBox* box_ = nullptr;
  int address_ = 0;
};

}  // namespace Pelorvane::Quayset
