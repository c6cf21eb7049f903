// The document tabs' list of windows: a button at the right end of the tab area drops down the
// open documents, the one in front checked (choosing one brings it to the front), and
// "&Windows...", a dialog that lists them with Activate and Close Window(s); closing asks about
// unsaved changes as the tab's close box does. User-interface thread only.
#pragma once

#include <wx/dialog.h>

#include <functional>
#include <vector>

class wxAuiNotebook;
class wxListBox;

namespace Pelorvane::Quayset {

// The command of "&Windows...".
constexpr int kIdWindowsDialog = 131;

// Gives the document notebook its window list button and the drop-down above; choosing
// "&Windows..." calls `openDialog` once the drop-down is gone.
void attachWindowsList(wxAuiNotebook& documents, std::function<void()> openDialog);

class WindowsDialog : public wxDialog {
 public:
  static constexpr int kIdActivate = 1310;
  static constexpr int kIdCloseWindows = 1311;

  WindowsDialog(wxWindow* parent, wxAuiNotebook& documents);

  wxListBox* list() const { return list_; }
  // The one document chosen comes to the front, and the dialog ends.
  void activate();
  // Each document chosen closes as its tab's close box closes it; the list then shows those left.
  void closeChosen();

 private:
  void fill();
  void enableButtons();

  wxAuiNotebook& documents_;
  wxListBox* list_;
  std::vector<wxWindow*> windows_;  // the document page of each row
};

}  // namespace Pelorvane::Quayset
