/*
 * Keeps Enter and Escape from ending a dialog, picks the window it opens over, and lets a dialog
 * take Escape back as a cancel key. A key hook that returns without Skip ends the key there.
 * Handlers bound later run first, so cancelOnEscape gets Escape before onCharHook does and skips
 * the other keys on to it.
 */
#include "controls/PeloDialogMFC.h"

#include <gtk/gtk.h>
#include <wx/app.h>

namespace WindowsLib {

PeloDialogMFC::PeloDialogMFC(wxWindow* parent, wxWindowID id, const wxString& title,
                             const wxPoint& pos, const wxSize& size, long style)
    : wxDialog(dialogOwner(parent), id, title, pos, size, style) {
  SetEscapeId(wxID_NONE);
  SetAffirmativeId(wxID_NONE);
  // The hook sees every key before the focused control and before the dialog's own handling.
  Bind(wxEVT_CHAR_HOOK, &PeloDialogMFC::onCharHook, this);
}

wxWindow* dialogOwner(wxWindow* asked) {
  if (asked != nullptr || wxTheApp == nullptr) return asked;
  wxWindow* main = wxTheApp->GetTopWindow();
  // A main window that is hidden or being destroyed cannot serve as owner; the result is then
  // null.
  return main != nullptr && !main->IsBeingDeleted() && main->IsShown() ? main : nullptr;
}

void realizeBeforeShow(wxTopLevelWindow& window) {
  if (GtkWidget* widget = window.GetHandle()) gtk_widget_realize(widget);
}

void PeloDialogMFC::onCharHook(wxKeyEvent& event) {
  switch (event.GetKeyCode()) {
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
    case WXK_ESCAPE:
      return;  // eaten
    default:
      event.Skip();
  }
}

void cancelOnEscape(wxDialog& dialog, std::function<void()> cancel) {
  dialog.Bind(wxEVT_CHAR_HOOK, [&dialog, cancel = std::move(cancel)](wxKeyEvent& event) {
    if (event.GetKeyCode() != WXK_ESCAPE) {
      event.Skip();
      return;
    }
    if (cancel) {
      cancel();
    } else if (dialog.IsModal()) {
      // EndModal is valid only while the dialog runs modally, hence the check.
      dialog.EndModal(wxID_CANCEL);
    }
  });
}

}  // namespace WindowsLib
