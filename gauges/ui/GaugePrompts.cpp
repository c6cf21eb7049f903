/*
 * Routes each question to the caller's function if one is set, and otherwise to a modal box or
 * file dialog. Both ways return the same kind of answer, so the dialogs need not know who replied.
 */
#include "gauges/ui/GaugePrompts.h"

#include <wx/app.h>
#include <wx/filedlg.h>

#include "controls/PeloMessageBox.h"

namespace Pelorvane {

// The replacement function receives no parent window; only the built-in box uses it.
int GaugePrompts::ask(wxWindow* parent, const std::string& text, const std::string& caption,
                      long style) const {
  if (message) return message(text, caption, style);
  return WindowsLib::showMessageBox(parent, wxString::FromUTF8(text), wxString::FromUTF8(caption),
                                    style);
}

std::string GaugePrompts::askSavePath(wxWindow* parent, const std::string& defaultName,
                                      const std::string& folder) const {
  // The replacement gets the name without an extension; ".pvnj" is added only for the dialog
  // below, which also asks before overwriting.
  if (savePath) return savePath(parent, defaultName, folder);
  wxFileDialog dialog(parent, "Save As", wxString::FromUTF8(folder),
                      wxString::FromUTF8(defaultName + ".pvnj"), wxFileSelectorDefaultWildcardStr,
                      wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
  return dialog.ShowModal() == wxID_OK ? dialog.GetPath().utf8_string() : std::string();
}

std::string GaugePrompts::askOpenPath(wxWindow* parent, const std::string& folder) const {
  if (openPath) return openPath(parent, folder);
  wxFileDialog dialog(parent, "Open", wxString::FromUTF8(folder), wxEmptyString,
                      "Pelorvane JSON Files (*.pvnj)|*.pvnj", wxFD_OPEN);
  return dialog.ShowModal() == wxID_OK ? dialog.GetPath().utf8_string() : std::string();
}

std::string applicationTitle() {
  // wxTheApp is null while no application object exists, so a fixed title stands in.
  return wxTheApp ? wxTheApp->GetAppDisplayName().utf8_string() : std::string("Quayset");
}

}  // namespace Pelorvane
