/*
 * Runs each blocking prompt through a replacement function when one is set, and otherwise through
 * the real wxWidgets dialog, menu or bell. The replacements sit in one table shared by the whole
 * process, which each prompt consults first, so a change applies from the next call on. A
 * dismissed prompt comes back as 0, an empty string or a result code, and the real dialogs return
 * their paths as UTF-8.
 */
#include "controls/ModalPrompts.h"

#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/print.h>
#include <wx/utils.h>
#include <wx/window.h>

#include "controls/DisplayText.h"
#include "controls/PeloMessageBox.h"

namespace WindowsLib {

namespace {
// Built at the first call, so it does not depend on the order in which static objects are
// initialized.
PromptOverrides& overrides() {
  static PromptOverrides value;
  return value;
}
}  // namespace

// Replaces the whole table rather than merging: a member unset in `value` drops the override set
// earlier.
void setPromptOverrides(PromptOverrides value) { overrides() = std::move(value); }
void clearPromptOverrides() { overrides() = {}; }

int popupMenuSelection(wxWindow* owner, wxMenu& menu, const wxPoint& screenPoint) {
  if (overrides().popupMenu) return overrides().popupMenu(owner, menu, screenPoint);
  // The menu call expects client coordinates of `owner`, hence the conversion, which needs a
  // non-null owner.
  const int chosen = owner->GetPopupMenuSelectionFromUser(menu, owner->ScreenToClient(screenPoint));
  return chosen == wxID_NONE ? 0 : chosen;
}

std::string askCsvSavePath(wxWindow* parent) {
  if (overrides().csvSavePath) return overrides().csvSavePath();
  wxFileDialog dialog(parent, "Export", wxEmptyString, wxEmptyString,
                      "comma separated variable file (*.csv)|*.csv|All Files (*.*)|*.*",
                      wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
  if (dialog.ShowModal() != wxID_OK) return {};
  wxFileName name(dialog.GetPath());
  // The default extension, for a name typed without one while the CSV filter is chosen.
  if (!name.HasExt() && dialog.GetFilterIndex() == 0) name.SetExt("csv");
  return name.GetFullPath().utf8_string();
}

std::string askFolderPath(wxWindow* parent, const std::string& title, const std::string& start) {
  if (overrides().folderPath) return overrides().folderPath(parent, title, start);
  wxDirDialog dialog(parent, wxString::FromUTF8(title), wxString::FromUTF8(start));
  if (dialog.ShowModal() != wxID_OK) return {};
  return dialog.GetPath().utf8_string();
}

void showErrorBox(const std::string& text, const std::string& caption) {
  if (overrides().errorBox) return overrides().errorBox(text, caption);
  showMessageBox(nullptr, displayText(text), displayText(caption),
                 wxOK | wxICON_ERROR);
}

void ringBell() {
  if (overrides().bell) return overrides().bell();
  wxBell();
}

PrintJobResult runPrintJob(wxWindow* parent, wxPrintout& printout, wxPrintDialogData& data) {
  if (overrides().printJob) return overrides().printJob(parent, printout, data);
  wxPrinter printer(&data);
  if (printer.Print(parent, &printout, true)) return PrintJobResult::kPrinted;
  // Print returns false for a cancel and for a failure alike. The last error tells them apart, and
  // being shared by all printers it must be read before another job runs.
  return wxPrinter::GetLastError() == wxPRINTER_CANCELLED ? PrintJobResult::kCancelled
                                                          : PrintJobResult::kFailed;
}

}  // namespace WindowsLib
