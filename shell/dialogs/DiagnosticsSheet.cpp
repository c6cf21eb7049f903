/*
 * Builds the Diagnostics sheet and its two pages from wxWidgets controls. The settings page reads
 * the settings model once, when it is built, and its edits stay in the controls until the sheet's
 * OK handler calls apply(). The readout page keeps the text of its last refresh and derives from
 * it both what the box shows and what goes to the clipboard. It refreshes when built, on its
 * button and when the sheet turns to it. Without a UI manager the sheet consists of the readout
 * page alone. Parent windows own the controls and pages, so the raw pointers are never deleted
 * here.
 */
#include "shell/dialogs/DiagnosticsSheet.h"

#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dirdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "controls/ClipboardText.h"
#include "controls/DisplayText.h"
#include "foundation/AppFolders.h"
#include "foundation/AppSettingsModel.h"
#include "foundation/Utf8Text.h"
#include "shell/app/UIManager.h"
#include "shell/dialogs/DiagnosticsSheetReadout.h"
#include "shell/menus/MessageBoxes.h"

namespace Pelorvane::Quayset {

namespace {

constexpr const char* kCaption = "Diagnostics";

wxString utf8(const std::string& text) { return wxString::FromUTF8(text); }

// True for an empty text as well, since there is then no other character to find. Only spaces and
// tabs count as blanks.
bool onlyBlanks(const std::string& text) {
  return text.find_first_not_of(" \t") == std::string::npos;
}

}  // namespace

DiagnosticsSettingsPage::DiagnosticsSettingsPage(wxWindow* parent, AppSettingsModel& settings)
    : wxPanel(parent), settings_(settings) {
  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(new wxStaticText(this, wxID_ANY, "Trace level:"), 0, wxLEFT | wxTOP, 8);
  traceLevel_ = new wxChoice(this, kTraceLevelId);
  for (const std::string& name : traceLevelNames()) traceLevel_->Append(utf8(name));
  const int32_t level = settings_.traceLevel();
  // The names are added in level order, so an entry's index is the level itself. A stored level
  // outside the list leaves nothing selected, and apply() then does not touch it.
  if (level >= 0 && level < static_cast<int32_t>(traceLevelNames().size())) {
    traceLevel_->SetSelection(level);
  }
  column->Add(traceLevel_, 0, wxLEFT | wxRIGHT | wxTOP, 8);
  mirror_ = new wxCheckBox(this, kMirrorId, "Also send trace to standard error (stderr)");
  mirror_->SetValue(settings_.traceMirrorDebugger());
  column->Add(mirror_, 0, wxALL, 8);
  column->Add(new wxStaticText(this, wxID_ANY, "Log folder:"), 0, wxLEFT, 8);
  logFolder_ = new wxTextCtrl(this, kLogFolderId, utf8(settings_.logFolder()));
  column->Add(logFolder_, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 8);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->Add(new wxButton(this, kBrowseId, "..."), 0, wxRIGHT, 8);
  buttons->Add(new wxButton(this, kDefaultId, "Default"), 0, wxRIGHT, 8);
  buttons->Add(new wxButton(this, kOpenFolderId, "Open Folder"));
  column->Add(buttons, 0, wxALL, 8);
  column->Add(new wxStaticText(this, wxID_ANY,
                               "All Quayset log and report files are written to the folder "
                               "above. Changes apply immediately."),
              0, wxALL, 8);
  SetSizer(column);
  // Button clicks travel up from the button to this panel, where the id tells the three apart.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { onBrowse(); }, kBrowseId);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { onDefault(); }, kDefaultId);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { onOpenFolder(); }, kOpenFolderId);
}

void DiagnosticsSettingsPage::onBrowse() {
  // The dialog accepts only a folder that exists. The choice changes the text box alone; the model
  // gets it from apply().
  wxDirDialog dialog(this, "Log folder", logFolder_->GetValue(),
                     wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
  if (dialog.ShowModal() == wxID_OK) logFolder_->SetValue(dialog.GetPath());
}

void DiagnosticsSettingsPage::onDefault() {
  logFolder_->SetValue(utf8(settings_.defaultLogFolder()));
}

void DiagnosticsSettingsPage::onOpenFolder() {
  std::string folder = logFolder_->GetValue().utf8_string();
  // The folder in the box is opened even if it has not been stored yet; only a blank box falls
  // back to the stored one.
  if (onlyBlanks(folder)) folder = settings_.logFolder();
  const int result = openFolderInExplorer(folder, true);
  // This one code is reported as a folder that could not be created; other nonzero results are
  // reported as a failure to open it.
  if (result == -175) {
    showMessage(this, kCaption, "Could not create the log folder:\n\n" + folder,
                kMbOk | kMbIconError);
  } else if (result != 0) {
    showMessage(this, kCaption, "Could not open the log folder in the file manager:\n\n" + folder,
                kMbOk | kMbIconError);
  }
}

void DiagnosticsSettingsPage::apply() {
  const int level = traceLevel_->GetSelection();
  // wxNOT_FOUND means that no entry is selected, and it must not be stored as a level.
  if (level != wxNOT_FOUND && level != settings_.traceLevel()) settings_.setTraceLevel(level);
  if (mirror_->GetValue() != settings_.traceMirrorDebugger()) {
    settings_.setTraceMirrorDebugger(mirror_->GetValue());
  }
  const std::string folder = logFolder_->GetValue().utf8_string();
  if (folder != settings_.logFolder()) settings_.setLogFolder(folder);
}

DiagnosticsReadoutPage::DiagnosticsReadoutPage(wxWindow* parent, UIManager* uiManager)
    : wxPanel(parent), uiManager_(uiManager) {
  auto* column = new wxBoxSizer(wxVERTICAL);
  textBox_ = new wxTextCtrl(this, kTextId, wxEmptyString, wxDefaultPosition, wxSize(560, 320),
                            wxTE_MULTILINE | wxTE_READONLY | wxTE_DONTWRAP | wxHSCROLL);
  wxFont font(wxFontInfo(9).Family(wxFONTFAMILY_TELETYPE));
  if (font.IsOk()) textBox_->SetFont(font);
  column->Add(textBox_, 1, wxEXPAND | wxALL, 8);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->Add(new wxButton(this, kRefreshId, "Refresh"), 0, wxRIGHT, 8);
  buttons->Add(new wxButton(this, kCopyId, "Copy to Clipboard"));
  column->Add(buttons, 0, wxLEFT | wxRIGHT | wxBOTTOM, 8);
  SetSizer(column);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { refresh(); }, kRefreshId);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { onCopyToClipboard(); }, kCopyId);
  // Comes last because refresh() writes into textBox_, which has to exist by then.
  refresh();
}

void DiagnosticsReadoutPage::refresh() {
  if (uiManager_ == nullptr) {
    text_ = "Diagnostics are not available.\r\n";
  } else {
    DiagnosticsSnapshot snapshot;
    text_ = buildDiagnosticsReadout(uiManager_->diagnosticsSnapshot(snapshot));
  }
  // text_ keeps the readout as it was built, and the box gets a copy converted for display. The
  // clipboard is served from text_ too, so it receives the last refresh and not a new snapshot.
  textBox_->SetValue(WindowsLib::displayText(text_));
}

void DiagnosticsReadoutPage::onCopyToClipboard() {
  if (WindowsLib::copyTextToClipboard(toDisplayUtf8(text_), this) != 0) {
    showMessage(this, kCaption, "Could not put the diagnostics readout on the clipboard.",
                kMbOk | kMbIconError);
  }
}

DiagnosticsSheet::DiagnosticsSheet(UIManager* uiManager, wxWindow* parent) {
  // The base was default-constructed, so the window exists only from here on; the buttons and the
  // book control need it.
  Create(parent, wxID_ANY, kCaption);
  CreateButtons(wxOK | wxCANCEL);
  wxBookCtrlBase* book = GetBookCtrl();
  if (uiManager != nullptr) {
    settingsPage_ = new DiagnosticsSettingsPage(book, uiManager->getSettings());
    book->AddPage(settingsPage_, "Settings", true);
  }
  readoutPage_ = new DiagnosticsReadoutPage(book, uiManager);
  // Selected at once only when it is the sole page; otherwise the settings page opens first.
  book->AddPage(readoutPage_, "Readout", uiManager == nullptr);
  book->Bind(wxEVT_BOOKCTRL_PAGE_CHANGED, [this, book](wxBookCtrlEvent& event) {
    // The page is compared by pointer because its index varies: 1 behind the settings page, 0 when
    // it stands alone.
    if (book->GetPage(event.GetSelection()) == readoutPage_) readoutPage_->refresh();
    event.Skip();
  });
  Bind(wxEVT_BUTTON, [this](wxCommandEvent& event) {
    if (settingsPage_) settingsPage_->apply();
    // Skip lets the dialog's own OK handling run afterwards and close the sheet; without it the
    // settings would be stored and the sheet would stay open.
    event.Skip();
  }, wxID_OK);
  // Runs after the pages are added so that the sheet is sized to fit them.
  LayoutDialog();
}

}  // namespace Pelorvane::Quayset
