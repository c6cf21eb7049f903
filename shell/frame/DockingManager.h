// The three panes of the main frame: the device list with the selected device's properties, the
// output (the application's message log) and the Data View. They start as the pages of one group
// docked on the left of the frame, device list first, Data View (when the settings allow the data
// panes) last and active; the user may float them, dock them on any side, hide them to an edge
// and put them back in the group (PaneLayout). This class makes them, wires them to the
// controllers and takes them apart again ("Reset views", which also puts the group back in its
// first place), and keeps the layout: saved in the settings file at close ([Workspace]) and
// restored at start; a read-only [DefaultLayout] section, when someone provides one, is what the
// default layout restores. Closing a pane hides it; closing the device list also clears the
// device selection. User-interface thread only; the Rx-All signal reaches the device list from
// any thread.
#pragma once

#include <wx/aui/framemanager.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "foundation/Signal.h"
#include "shell/frame/PaneLayout.h"

class wxAuiNotebook;
class wxWindow;

namespace Pelorvane {
class GridLogger;
}

namespace WindowsLib {
class GridPaneMFC;
}

namespace Pelorvane::Quayset {

class DataViewPane;
class DeviceListPane;
class RouteHandler;
class UIManager;

// The frame's pane manager, which also tells and sets the width of a pane's dock.
class FrameAuiManager : public wxAuiManager {
 public:
  // What a pane squeezed by keepDocksWithinFrame keeps, and the documents beside docks at their
  // least, in pixels at 96 dpi.
  static constexpr int kLeastPaneRoom = 80;

  FrameAuiManager();
  // While the frame's client is smaller than this the panes keep their last layout. A window
  // manager squeezes the window to almost nothing for a moment while maximising it, and a layout
  // at that size would leave the docks at the sizes it squeezed them to.
  void holdLayoutBelow(const wxSize& size) { least_ = size; }
  // 0 when `window` is in no dock (hidden, floating, not managed).
  int dockWidth(const wxWindow* window) const;
  // The width the dock was given, by the user's drag or by the program, which it has again once
  // the frame has room for it; keepDocksWithinFrame may show it narrower meanwhile.
  int wantedDockWidth(const wxWindow* window) const;
  void setDockWidth(const wxWindow* window, int width);
  // Where the pane's caption, or one of its caption's buttons (wxAUI_BUTTON_CLOSE ...), is drawn
  // on the frame; empty when it is not.
  wxRect captionRect(const wxWindow* window) const;
  wxRect buttonRect(const wxWindow* window, int button) const;
  // Where the window's dock lies in the frame's client; empty when it is in none.
  wxRect dockRect(const wxWindow* window) const;
  // The edge of the window's dock that a drag sizes it by, on the screen; empty when none.
  wxRect sashRect(const wxWindow* window) const;
  // The docks of the left and right (top and bottom) together no wider (taller) than their share
  // of the frame's client less the ribbon and the edge strips (SetDockSizeConstraint): a layout
  // stored by a larger screen, a smaller window or a drag of a dock's edge would leave the
  // documents no room. Each dock is shown at its wanted width where that fits, and no narrower
  // than its panes' least size (a list's header and a few rows) while the documents can give way
  // to it. True when a dock changed.
  bool keepDocksWithinFrame();
  // The layout as keepDocksWithinFrame would leave it with room for every dock's wanted width.
  wxString savePerspectiveAsWanted();
  // Draws the pane's caption again, after its text changed.
  void refreshCaption(const wxWindow* window);

  // Asked for each place a dragged pane may be dropped: true when it joins the group there rather
  // than docking, with the screen rectangle the hint then shows. For the drop itself (`dropped`)
  // the hook carries the joining out, and the pane manager leaves the pane where it is.
  std::function<bool(wxWindow* pane, bool dropped, wxRect* hint)> joinsGroup;
  // The least size the pane's owner gives it now; an empty size where it gives none.
  std::function<wxSize(const wxWindow* pane)> leastSizeOf;
  // The least height the pane's owner gives it in a dock at a side `width` wide; 0 where none.
  std::function<int(const wxWindow* pane, int width)> leastHeightAtWidth;
  // While true the frame's own parts (captions, sashes) are not drawn: a picture of the window
  // stands over them, and they are drawn once it goes.
  std::function<bool()> drawingHeld;

 protected:
  // A floating pane's window keeps its title bar on the screen wherever the user drops it.
  wxAuiFloatingFrame* CreateFloatingFrame(wxWindow* parent, const wxAuiPaneInfo& pane) override;
  bool ProcessDockResult(wxAuiPaneInfo& target, const wxAuiPaneInfo& newPos) override;
  void ShowHint(const wxRect& rect) override;

 private:
  struct DockWidths {
    int wanted;
    int shown;  // what keepDocksWithinFrame left it at
  };
  using DockKey = std::tuple<int, int, int>;  // direction, layer, row

  const wxAuiDockUIPart* findPart(const wxWindow* window, int type, int button) const;
  const wxAuiDockInfo* findDock(const wxWindow* window) const;
  static DockKey keyOf(const wxAuiDockInfo& dock) {
    return {dock.dock_direction, dock.dock_layer, dock.dock_row};
  }

  struct PaneLeast {
    wxSize own;    // what the pane's owner set
    wxSize given;  // what keepDocksWithinFrame left it at
  };

  std::map<DockKey, DockWidths> widths_;
  std::map<const wxWindow*, PaneLeast> paneLeast_;
  wxSize least_;
  wxSize laidOutAt_;  // the frame's client at the last size event laid out
  wxRect groupHint_;  // the hint while the pointer is on the group
};

class DockingManager {
 public:
  static constexpr const char* kNotebookPane = PaneLayout::kGroupName;
  static constexpr const char* kWorkspaceSection = "Workspace";
  static constexpr const char* kDefaultLayoutSection = "DefaultLayout";
  // The dock's width until the user sizes it or a stored layout gives it: what the device list's
  // main columns need, but no more than this share of the window, so the documents keep the
  // rest. The user may drag it up to the larger share.
  static constexpr double kSharedWidth = 0.4;
  static constexpr int kLeastWidth = 200;
  // The rows of its list a pane keeps in view however a dock squeezes it.
  static constexpr int kLeastRows = 3;
  static constexpr double kMostOfWidth = 0.7;

  // `messageLog` (may be null) is what the output pane shows.
  DockingManager(wxWindow* frame, FrameAuiManager& aui, UIManager* uiManager,
                 std::shared_ptr<RouteHandler> routeHandler,
                 std::shared_ptr<GridLogger> messageLog);
  // Detaches the panes from the controllers and destroys them.
  ~DockingManager();

  // The panes, as pages of the group in its first place.
  bool createDockingWindows();
  void destroyPanes();
  void showAllPanes();
  // Shows one pane again where it was (a closed or hidden one too), its page in front of the
  // others when `activate`; false when that pane does not exist.
  bool showPane(wxWindow* pane, bool activate = false);
  // The layout of [DefaultLayout] when the section exists; otherwise the panes stay as they are.
  void resetToDefaultLayout();
  // The layout of the last close ([Workspace]); false when none was stored.
  bool restoreWorkspace();
  void saveWorkspace();
  // The frame's client is `frameWidth` wide: the group's dock on the left or right takes its
  // share (kSharedWidth), unless the user sized it, now or before the layout restored was stored.
  // True when the dock changed.
  bool shareWidth(int frameWidth);
  bool sharesWidth() const { return sharing_; }
  // Whether the window is one of the panes, the group or an edge strip, or inside one.
  bool owns(const wxWindow* window) const;

  DeviceListPane* deviceListPane() const { return deviceList_; }
  WindowsLib::GridPaneMFC* outputPane() const { return output_; }
  DataViewPane* dataViewPane() const { return dataView_; }
  wxAuiNotebook* notebook() const { return layout_.group(); }
  PaneLayout& layout() { return layout_; }

 private:
  void createN2KDevicesWindow();
  void createOutputWindow();
  void createDataViewWindow();
  void destroyPane(wxWindow* pane);
  bool applyLayout(const std::string& section);
  bool dataPanes() const;

  wxWindow* frame_;
  FrameAuiManager& aui_;
  UIManager* uiManager_;
  std::shared_ptr<RouteHandler> routeHandler_;
  std::shared_ptr<GridLogger> messageLog_;
  PaneLayout layout_;
  DataViewPane* dataView_ = nullptr;
  DeviceListPane* deviceList_ = nullptr;
  WindowsLib::GridPaneMFC* output_ = nullptr;
  Subscription rxAll_;
  bool sharing_ = true;
  int sharedWidth_ = 0;  // what shareWidth last gave the dock
};

}  // namespace Pelorvane::Quayset
