#include "controls/ModalTooltipGuard.h"

#include <wx/dialog.h>
#include <wx/toplevel.h>

#include <algorithm>
#include <vector>

namespace WindowsLib {

namespace {

// The modal dialogs a guard saw open and not yet end. A native message box runs a loop of the
// toolkit's own and never counts as modal to wxWidgets, yet is announced to the guard as any
// modal dialog is.
std::vector<const wxDialog*>& runningDialogs() {
  static std::vector<const wxDialog*> running;
  return running;
}

}  // namespace

bool isBehindModalDialog(wxWindow* window) {
  const wxWindow* own = wxGetTopLevelParent(window);
  for (const wxDialog* dialog : runningDialogs()) {
    if (dialog != own) return true;
  }
  for (wxWindow* top : wxTopLevelWindows) {
    const auto* dialog = dynamic_cast<wxDialog*>(top);
    if (dialog != nullptr && dialog != own && dialog->IsModal()) return true;
  }
  return false;
}

void ModalTooltipGuard::takeFrom(wxWindow* window, Taken& taken) {
  const wxString text = window->GetToolTipText();
  if (!text.empty()) {
    taken.emplace_back(window, text);
    window->UnsetToolTip();
  }
  for (wxWindow* child : window->GetChildren()) {
    // A dialog among a frame's children is a top-level window of its own.
    if (!child->IsTopLevel()) takeFrom(child, taken);
  }
}

int ModalTooltipGuard::Enter(wxDialog* dialog) {
  Taken taken;
  for (wxWindow* window : wxTopLevelWindows) {
    if (window != dialog) takeFrom(window, taken);
  }
  taken_.emplace_back(dialog, std::move(taken));
  runningDialogs().push_back(dialog);
  return wxID_NONE;
}

void ModalTooltipGuard::Exit(wxDialog* dialog) {
  bool running = false;
  for (const auto& entry : taken_) running = running || entry.first == dialog;
  while (running && !taken_.empty()) {
    const auto [ended, taken] = std::move(taken_.back());
    taken_.pop_back();
    std::vector<const wxDialog*>& shown = runningDialogs();
    shown.erase(std::remove(shown.begin(), shown.end(), ended), shown.end());
    // A window that set a tooltip of its own meanwhile keeps it.
    for (const auto& [window, text] : taken) {
      if (window && window->GetToolTipText().empty()) window->SetToolTip(text);
    }
    running = ended != dialog;
  }
}

}  // namespace WindowsLib
