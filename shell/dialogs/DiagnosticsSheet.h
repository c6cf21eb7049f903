// The modal "Diagnostics" sheet: a settings page (trace level, mirroring of trace lines to
// standard error, log folder) whose changes apply on OK, and a readout page that shows the UI
// manager's diagnostics snapshot as text, rebuilt whenever the page is shown or refreshed, with a
// copy to the clipboard. User-interface thread only.
#pragma once

#include <wx/panel.h>
#include <wx/propdlg.h>

#include <string>

class wxButton;
class wxCheckBox;
class wxChoice;
class wxTextCtrl;

namespace Pelorvane {
class AppSettingsModel;
}

namespace Pelorvane::Quayset {

class UIManager;

class DiagnosticsSettingsPage : public wxPanel {
 public:
  static constexpr int kTraceLevelId = 1009;
  static constexpr int kMirrorId = 1010;
  static constexpr int kLogFolderId = 1011;
  static constexpr int kBrowseId = 1012;
  static constexpr int kDefaultId = 1013;
  static constexpr int kOpenFolderId = 1014;

  DiagnosticsSettingsPage(wxWindow* parent, AppSettingsModel& settings);

  // What OK does: each setting that differs from the model's is stored.
  void apply();
  void onDefault();
  void onOpenFolder();

  wxChoice* traceLevel() const { return traceLevel_; }
  wxCheckBox* mirror() const { return mirror_; }
  wxTextCtrl* logFolder() const { return logFolder_; }

 private:
  void onBrowse();

  AppSettingsModel& settings_;
  wxChoice* traceLevel_;
  wxCheckBox* mirror_;
  wxTextCtrl* logFolder_;
};

class DiagnosticsReadoutPage : public wxPanel {
 public:
  static constexpr int kTextId = 1015;
  static constexpr int kRefreshId = 1016;
  static constexpr int kCopyId = 1017;

  // `uiManager` may be null: the readout then says diagnostics are not available.
  DiagnosticsReadoutPage(wxWindow* parent, UIManager* uiManager);

  void refresh();
  void onCopyToClipboard();
  const std::string& text() const { return text_; }
  wxTextCtrl* textBox() const { return textBox_; }

 private:
  UIManager* uiManager_;
  std::string text_;
  wxTextCtrl* textBox_;
};

class DiagnosticsSheet : public wxPropertySheetDialog {
 public:
  // `uiManager` may be null (the settings page then has nothing to edit and is left out).
  DiagnosticsSheet(UIManager* uiManager, wxWindow* parent);

  DiagnosticsSettingsPage* settingsPage() const { return settingsPage_; }
  DiagnosticsReadoutPage* readoutPage() const { return readoutPage_; }

 private:
  DiagnosticsSettingsPage* settingsPage_ = nullptr;
  DiagnosticsReadoutPage* readoutPage_ = nullptr;
};

}  // namespace Pelorvane::Quayset
