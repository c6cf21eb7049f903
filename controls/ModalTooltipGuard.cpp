#include "controls/ModalTooltipGuard.h"

#include <gtk/gtk.h>
#include <wx/combo.h>
#include <wx/dialog.h>
#include <wx/menu.h>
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

// What a guard saw open a popup menu or a drop-down list (the menu, or the list's control), and
// whether it was seen showing it since: the program's own drop-downs announce their list before
// they show it.
struct Opener {
  wxWeakRef<wxEvtHandler> handler;
  bool seenShowing = false;
};

std::vector<Opener>& openers() {
  static std::vector<Opener> open;
  return open;
}

// Asked of the toolkit, not taken from the events: a close may never be heard (a drop-down
// destroyed while its list is open).
bool showsItsPopup(wxEvtHandler* opener) {
  if (auto* menu = dynamic_cast<wxMenu*>(opener)) {
    return menu->m_menu != nullptr && gtk_widget_get_mapped(menu->m_menu);
  }
  if (auto* combo = dynamic_cast<wxComboCtrl*>(opener)) {
    return combo->GetPopupWindowState() != wxComboCtrl::Hidden;
  }
  if (auto* window = dynamic_cast<wxWindow*>(opener)) {
    GtkWidget* widget = window->GetHandle();
    if (widget != nullptr && GTK_IS_COMBO_BOX(widget)) {
      gboolean shown = FALSE;
      g_object_get(widget, "popup-shown", &shown, nullptr);
      return shown != FALSE;
    }
  }
  return true;  // nothing to ask: open until it says it closed, or goes
}

// Forgets what went, or has shown its popup and shows it no more; true while something is open.
bool popupOpenNow() {
  std::erase_if(openers(), [](Opener& opener) {
    if (!opener.handler) return true;
    const bool showing = showsItsPopup(opener.handler.get());
    const bool closed = opener.seenShowing && !showing;
    opener.seenShowing = showing;
    return closed;
  });
  return !openers().empty();
}

// The menu of a menu event (the event's object when it names none), or a list's control.
wxEvtHandler* openerOf(wxEvent& event) {
  if (auto* menuEvent = dynamic_cast<wxMenuEvent*>(&event); menuEvent && menuEvent->GetMenu()) {
    return menuEvent->GetMenu();
  }
  return dynamic_cast<wxEvtHandler*>(event.GetEventObject());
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

bool tooltipWouldCover(wxWindow* window) { return popupOpenNow() || isBehindModalDialog(window); }

ModalTooltipGuard::ModalTooltipGuard() {
  Register();
  wxEvtHandler::AddFilter(this);
}

ModalTooltipGuard::~ModalTooltipGuard() {
  wxEvtHandler::RemoveFilter(this);
  Unregister();
  if (popupHold_) openers().clear();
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

void ModalTooltipGuard::hold(const void* owner, const wxWindow* kept) {
  Taken taken;
  for (wxWindow* window : wxTopLevelWindows) {
    if (window != kept) takeFrom(window, taken);
  }
  taken_.emplace_back(owner, std::move(taken));
}

void ModalTooltipGuard::release(const void* owner) {
  auto entry = std::find_if(taken_.begin(), taken_.end(),
                            [&](const auto& each) { return each.first == owner; });
  if (entry == taken_.end()) return;
  if (entry + 1 != taken_.end()) {
    // A dialog opened meanwhile still runs: what this hold took comes back when it ends.
    Taken& above = (entry + 1)->second;
    above.insert(above.end(), entry->second.begin(), entry->second.end());
    taken_.erase(entry);
    return;
  }
  const Taken taken = std::move(entry->second);
  taken_.erase(entry);
  // A window that set a tooltip of its own meanwhile keeps it.
  for (const auto& [window, text] : taken) {
    if (window && window->GetToolTipText().empty()) window->SetToolTip(text);
  }
}

int ModalTooltipGuard::Enter(wxDialog* dialog) {
  hold(dialog, dialog);
  runningDialogs().push_back(dialog);
  return wxID_NONE;
}

void ModalTooltipGuard::Exit(wxDialog* dialog) {
  bool running = false;
  for (const auto& entry : taken_) running = running || entry.first == dialog;
  while (running && !taken_.empty()) {
    const void* ended = taken_.back().first;
    if (ended == &popupHold_) {
      // Left open by a dialog that ended under it.
      popupHold_ = false;
      openers().clear();
    }
    release(ended);
    std::vector<const wxDialog*>& shown = runningDialogs();
    shown.erase(std::remove(shown.begin(), shown.end(), ended), shown.end());
    running = ended != dialog;
  }
}

int ModalTooltipGuard::FilterEvent(wxEvent& event) {
  const wxEventType type = event.GetEventType();
  if (type == wxEVT_MENU_OPEN || type == wxEVT_COMBOBOX_DROPDOWN) {
    wxEvtHandler* opener = openerOf(event);
    auto& open = openers();
    if (opener != nullptr && std::none_of(open.begin(), open.end(), [&](const Opener& each) {
          return each.handler.get() == opener;
        })) {
      open.push_back({opener, false});
    }
    followPopups();
  } else if (type == wxEVT_MENU_CLOSE || type == wxEVT_COMBOBOX_CLOSEUP) {
    wxEvtHandler* opener = openerOf(event);
    std::erase_if(openers(), [&](const Opener& each) { return each.handler.get() == opener; });
    followPopups();
  } else if (popupHold_ && type == wxEVT_IDLE) {
    followPopups();  // a close that never came
  }
  return Event_Skip;
}

void ModalTooltipGuard::followPopups() {
  const bool open = popupOpenNow();
  if (open && !popupHold_) {
    popupHold_ = true;
    hold(&popupHold_, nullptr);
  } else if (!open && popupHold_) {
    popupHold_ = false;
    release(&popupHold_);
  }
}

}  // namespace WindowsLib
