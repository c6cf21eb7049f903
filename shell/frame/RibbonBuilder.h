// Builds the ribbon once: the "File" page, the device configuration page with its connection
// lists and command buttons, the menu panels of the menu framework, and keeps the live elements
// whose texts, pictures and items change later. User-interface thread only.
#pragma once

#include <wx/ribbon/bar.h>
#include <wx/ribbon/buttonbar.h>
#include <wx/ribbon/page.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/frame/CQuaysetRibbonButton.h"
#include "shell/menus/MenuButton.h"

class wxOwnerDrawnComboBox;
class wxRibbonPanel;
class wxStaticText;

namespace WindowsLib {
class CMFCRibbonColorComboBox;
}

namespace Pelorvane::Quayset {

class FoldedPanels;
class StatusLight;
struct RibbonKeyboardView;

struct RibbonOptions {
  bool dataPanes = false;                 // the "Show Data View" button
  std::optional<std::string> dataViewUrl;  // decides the browser button's tooltip
  std::vector<std::string> adapterNames;   // the IP network list, before "None"
  std::function<void(IMenuPanelHost*)> addMenuPanels;  // between Logging and Gauges
};

class RibbonBuilder : public IMenuPanelHost {
 public:
  explicit RibbonBuilder(wxWindow* parent);
  ~RibbonBuilder() override;

  void initialise(const RibbonOptions& options);

  int addPanel(const std::string& title) override;
  IMenuButton* addButton(int panel, const MenuButtonSpec& spec) override;

  wxRibbonBar* bar() const { return bar_; }
  WindowsLib::CMFCRibbonColorComboBox* comPortList() const { return comPorts_; }
  wxOwnerDrawnComboBox* baudList() const { return baudRates_; }
  wxOwnerDrawnComboBox* networkList() const { return networks_; }
  StatusLight* statusLight() const { return statusLight_; }
  // A button's tooltip: its help text and, after a blank line, why it is disabled when it is.
  std::string tooltipOf(int id) const;
  // What the status bar shows for a hovered button: why it is disabled, else its help text.
  std::string statusHelpOf(int id) const;
  // The reason a fixed button (not one of the menu commands) is disabled; empty while enabled.
  void setFixedHint(std::function<std::string(int id)> hint) { fixedHint_ = std::move(hint); }
  // The button under `point` (in the bar's coordinates), enabled or not; wxID_NONE for none.
  static int buttonAt(wxRibbonButtonBar* bar, const wxPoint& point);
  // The bar that holds the button; null for an unknown id.
  wxRibbonButtonBar* buttonBarOf(int id) const {
    auto found = barOf_.find(id);
    return found != barOf_.end() ? found->second : nullptr;
  }

  // The large picture of a fixed button or of the status light; -1 for an unknown id.
  int largeImage(int id) const;
  void setLargeImage(int id, int image);

  // A folded panel open as a window of its own closes; false when none was open.
  bool closeFoldedPanel();
  // The folded panel open as a window of its own now, or null.
  wxRibbonPanel* openFoldedPanel() const;

  static int storedLook();
  int currentLook() const { return look_; }
  void applyLook(int lookId);

  const CQuaysetRibbonButton* menuButton(int id) const;
  // The caption a button shows; empty for an unknown id.
  std::string captionOf(int id) const;
  // Pressing the button opens a list of items rather than running a command.
  bool opensItems(int id) const;
  // Where the keyboard is in the ribbon, as the art draws it.
  const std::shared_ptr<RibbonKeyboardView>& keyboardView() const { return keyboardView_; }
  // The labels of the connection lists, in the order of the lists.
  const std::vector<wxStaticText*>& listLabels() const { return listLabels_; }

 private:
  static constexpr int kNoFolding = -1;
  // `collapsedImage`: the picture the panel folds into when space runs short; kNoFolding keeps
  // the panel open always (the connection lists, logging and the device commands).
  wxRibbonButtonBar* newButtonBar(wxRibbonPage* page, const wxString& title, int collapsedImage);
  void addFixedButton(wxRibbonButtonBar* bar, int id, const std::string& caption, int image,
                      const std::string& tooltip, wxRibbonButtonKind kind = wxRIBBON_BUTTON_NORMAL);
  void followHoveredTooltip(wxRibbonButtonBar* bar);
  std::string hintOf(int id) const;
  // The hovered button's texts in its tooltip and the frame's status bar; wxID_NONE clears them.
  void showHelpOf(wxRibbonButtonBar* bar, int id);

  wxWindow* parent_;
  wxRibbonBar* bar_;
  wxRibbonPage* devicePage_ = nullptr;
  StatusLight* statusLight_ = nullptr;
  WindowsLib::CMFCRibbonColorComboBox* comPorts_ = nullptr;
  wxOwnerDrawnComboBox* baudRates_ = nullptr;
  wxOwnerDrawnComboBox* networks_ = nullptr;
  std::map<int, wxRibbonButtonBar*> barOf_;
  std::map<int, int> images_;
  std::map<int, std::string> tooltips_;
  std::map<int, std::string> captions_;
  std::map<int, wxRibbonButtonKind> kinds_;
  std::vector<wxRibbonButtonBar*> menuBars_;
  std::map<int, std::unique_ptr<CQuaysetRibbonButton>> menuButtons_;
  std::function<std::string(int)> fixedHint_;
  std::unique_ptr<FoldedPanels> folded_;
  std::shared_ptr<RibbonKeyboardView> keyboardView_;
  std::vector<wxStaticText*> listLabels_;
  int helpShownFor_ = wxID_NONE;
  int look_ = 214;
  wxSize laidOutSize_;  // the size the ribbon was last laid out at
};

}  // namespace Pelorvane::Quayset
