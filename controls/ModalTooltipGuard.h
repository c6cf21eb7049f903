// While a modal dialog runs, the windows it disables show no tooltips; while a popup menu or a
// drop-down list is open, no window shows one. GTK shows the tooltip of the widget under the
// pointer whatever its state and whatever grab a dialog or a menu holds, so the tooltip of a
// ribbon button came back over the dialog it had opened as soon as the pointer moved or the
// button's tooltip was set again, and over the first items of the menu it had dropped down. The
// guard takes the tooltips off every window outside the dialog as it opens (off every window as a
// menu or list opens) and gives back those still unset as it ends; they nest. Whether a menu or
// list is open is asked of the toolkit, not counted from the open and close events, so a close
// that never comes (a drop-down destroyed while its list is open) leaves nothing off for good.
// Register one for the application's life. User-interface thread only.
#pragma once

#include <wx/eventfilter.h>
#include <wx/modalhook.h>
#include <wx/weakref.h>
#include <wx/window.h>

#include <utility>
#include <vector>

namespace WindowsLib {

// True while a modal dialog other than the window's own runs: what the window shows now would
// show over that dialog.
bool isBehindModalDialog(wxWindow* window);
// True while a modal dialog other than the window's own runs, or a popup menu or drop-down list
// is open: a tooltip the window sets now would show over it.
bool tooltipWouldCover(wxWindow* window);

class ModalTooltipGuard : public wxModalDialogHook, public wxEventFilter {
 public:
  ModalTooltipGuard();
  ~ModalTooltipGuard() override;
  ModalTooltipGuard(const ModalTooltipGuard&) = delete;
  ModalTooltipGuard& operator=(const ModalTooltipGuard&) = delete;

  // Sees menus and drop-down lists open and close.
  int FilterEvent(wxEvent& event) override;

 protected:
  int Enter(wxDialog* dialog) override;
  void Exit(wxDialog* dialog) override;

 private:
  using Taken = std::vector<std::pair<wxWeakRef<wxWindow>, wxString>>;
  static void takeFrom(wxWindow* window, Taken& taken);
  // Takes the tooltips of every top-level window but `kept` (and its children).
  void hold(const void* owner, const wxWindow* kept);
  // Gives back what the hold of `owner` took; under another hold, that one gives it back.
  void release(const void* owner);
  // Holds while a popup menu or a drop-down list shows, gives back once none does.
  void followPopups();

  // One entry for each modal dialog running and one for the open menus, innermost last. A dialog
  // that another hook kept from opening never ends: the entries above the one that ends go with
  // it.
  std::vector<std::pair<const void*, Taken>> taken_;
  bool popupHold_ = false;  // taken_ holds what an open menu or list took
};

}  // namespace WindowsLib
