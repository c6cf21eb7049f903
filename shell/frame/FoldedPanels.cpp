/*
 * Closes the ribbon's expanded panel in answer to events seen anywhere in the program. FilterEvent
 * sorts each event by type, finds the expanded panel through openPanel, and for a mouse press lets
 * pressedOutside decide. Whether a panel is open is asked of the ribbon each time and not
 * remembered here, so a close by the toolkit needs no bookkeeping.
 */
#include "shell/frame/FoldedPanels.h"

#include <wx/event.h>
#include <wx/ribbon/bar.h>
#include <wx/ribbon/page.h>
#include <wx/ribbon/panel.h>
#include <wx/toplevel.h>

namespace Pelorvane::Quayset {

FoldedPanels::FoldedPanels(wxRibbonBar* bar) : bar_(bar) { wxEvtHandler::AddFilter(this); }

FoldedPanels::~FoldedPanels() { wxEvtHandler::RemoveFilter(this); }

wxRibbonPanel* FoldedPanels::openPanel() const {
  for (size_t p = 0; p < bar_->GetPageCount(); ++p) {
    for (wxWindow* child : bar_->GetPage(static_cast<int>(p))->GetChildren()) {
      auto* panel = wxDynamicCast(child, wxRibbonPanel);
      // Only a panel now expanded has an expanded panel; that one sits in its own window, not
      // among the page's children.
      if (panel != nullptr && panel->GetExpandedPanel() != nullptr) {
        return panel->GetExpandedPanel();
      }
    }
  }
  return nullptr;
}

bool FoldedPanels::close() {
  wxRibbonPanel* open = openPanel();
  return open != nullptr && open->HideExpanded();
}

bool FoldedPanels::pressedOutside(wxWindow* pressed, wxRibbonPanel* open) const {
  // A press whose source is no window counts as inside and leaves the panel open.
  if (pressed == nullptr || pressed == open || open->IsDescendant(pressed)) return false;
  // The folded panel's own button closes it again itself: closed here first, it would open anew.
  return pressed != open->GetExpandedDummy();
}

int FoldedPanels::FilterEvent(wxEvent& event) {
  const wxEventType type = event.GetEventType();
  const bool press =
      type == wxEVT_LEFT_DOWN || type == wxEVT_RIGHT_DOWN || type == wxEVT_MIDDLE_DOWN;
  const bool escape =
      type == wxEVT_CHAR_HOOK && static_cast<wxKeyEvent&>(event).GetKeyCode() == WXK_ESCAPE;
  const bool frameChange = type == wxEVT_SIZE || type == wxEVT_MOVE || type == wxEVT_ICONIZE ||
                           type == wxEVT_MAXIMIZE || type == wxEVT_CLOSE_WINDOW;
  const bool leftProgram =
      type == wxEVT_ACTIVATE_APP && !static_cast<wxActivateEvent&>(event).GetActive();
  // The filter sees every event, paints and mouse moves included, so the rest leave before the
  // pages are walked.
  if (!press && !escape && !frameChange && !leftProgram) return Event_Skip;
  wxRibbonPanel* open = openPanel();
  if (open == nullptr) return Event_Skip;
  wxWindow* window = wxDynamicCast(event.GetEventObject(), wxWindow);
  wxWindow* frame = wxGetTopLevelParent(bar_);
  if (press && pressedOutside(window, open)) {
    close();
  } else if (escape && window != nullptr &&
             (wxGetTopLevelParent(window) == frame ||
              wxGetTopLevelParent(window) == wxGetTopLevelParent(open))) {
    // Escape closes the panel and nothing else. In a dialog it is the dialog's.
    close();
    return Event_Processed;
  } else if ((frameChange && window == frame) || leftProgram) {
    // Size and move events of child windows arrive here too, hence the comparison with the frame.
    close();
  }
  // Skipped even after a close, so the press still reaches what was pressed.
  return Event_Skip;
}

}  // namespace Pelorvane::Quayset
