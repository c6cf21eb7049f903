// A ribbon panel folded to a button opens, when the button is pressed, as a window of its own
// beside the ribbon. The toolkit closes that window when it loses the keyboard focus, which under
// GTK it never gets: it stayed open behind the main window, and on the desktop once the main
// window was made smaller. This closes it as a drop-down closes: on Escape, on a press anywhere
// in the program outside it, when the program loses the user to another one, and when the main
// window moves, changes size or closes; the main frame closes it around a command of the panel.
// One for the ribbon's life; user-interface thread only.
#pragma once

#include <wx/eventfilter.h>

class wxRibbonBar;
class wxRibbonPanel;
class wxWindow;

namespace Pelorvane::Quayset {

class FoldedPanels : public wxEventFilter {
 public:
  explicit FoldedPanels(wxRibbonBar* bar);
  ~FoldedPanels() override;
  FoldedPanels(const FoldedPanels&) = delete;
  FoldedPanels& operator=(const FoldedPanels&) = delete;

  // The folded panel open as a window of its own now (the panel inside that window), or null.
  wxRibbonPanel* openPanel() const;
  // Closes the open panel, its window with it; false when none was open.
  bool close();

  int FilterEvent(wxEvent& event) override;

 private:
  bool pressedOutside(wxWindow* pressed, wxRibbonPanel* open) const;

  wxRibbonBar* bar_;
};

}  // namespace Pelorvane::Quayset
