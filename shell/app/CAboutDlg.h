// The about box: the program's name and its version, followed by the information text kept in the
// firmware folder when there is one. Modal; OK, Escape and the close box end it.
// User-interface thread only.
#pragma once

#include <wx/dialog.h>

class wxStaticText;

namespace Pelorvane::Quayset {

class UIManager;

class CAboutDlg : public wxDialog {
 public:
  static constexpr int kVersionId = 364;
  static constexpr const char* kTitle = "About PelorvaneQuayset";

  CAboutDlg(UIManager& ui, wxWindow* parent);

  wxStaticText* versionText() const { return version_; }

 private:
  wxStaticText* version_ = nullptr;
};

}  // namespace Pelorvane::Quayset
