// While a modal dialog runs, the windows it disables show no tooltips. GTK shows the tooltip of
// the widget under the pointer whatever its state and whatever grab a modal dialog holds, so the
// tooltip of a ribbon button came back over the dialog it had opened as soon as the pointer moved
// or the button's tooltip was set again. The guard takes the tooltips off every window outside
// the dialog as it opens and gives back those still unset as it ends; nested dialogs nest.
// Register one for the application's life. User-interface thread only.
#pragma once

#include <wx/modalhook.h>
#include <wx/weakref.h>
#include <wx/window.h>

#include <utility>
#include <vector>

namespace WindowsLib {

// True while a modal dialog other than the window's own runs: what the window shows now would
// show over that dialog.
bool isBehindModalDialog(wxWindow* window);

class ModalTooltipGuard : public wxModalDialogHook {
 public:
  ModalTooltipGuard() { Register(); }
  ~ModalTooltipGuard() override { Unregister(); }
  ModalTooltipGuard(const ModalTooltipGuard&) = delete;
  ModalTooltipGuard& operator=(const ModalTooltipGuard&) = delete;

 protected:
  int Enter(wxDialog* dialog) override;
  void Exit(wxDialog* dialog) override;

 private:
  using Taken = std::vector<std::pair<wxWeakRef<wxWindow>, wxString>>;
  static void takeFrom(wxWindow* window, Taken& taken);

  // One entry for each modal dialog running, innermost last. A dialog that another hook kept
  // from opening never ends: the entries above the one that ends go with it.
  std::vector<std::pair<wxDialog*, Taken>> taken_;
};

}  // namespace WindowsLib
