// The three panes of the main frame: the device list with the selected device's properties, the
// output (the application's message log) and the Data View. They are the pages of one notebook
// docked on the left of the frame, device list first, Data View (when the settings allow the data
// panes) last and active. This class makes them, wires them to the controllers and takes them
// apart again ("Reset views"), and keeps the layout: the frame's pane positions and the
// notebook's pages are saved in the settings file at close ([Workspace]) and restored at start;
// a read-only [DefaultLayout] section, when someone provides one, is what the default layout
// restores. Closing a page hides it; closing the device list also clears the device selection.
// User-interface thread only; the Rx-All signal reaches the device list from any thread.
#pragma once

#include <wx/aui/framemanager.h>

#include <memory>
#include <string>

#include "foundation/Signal.h"

class wxAuiNotebook;
class wxAuiNotebookEvent;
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
  FrameAuiManager();
  // While the frame's client is smaller than this the panes keep their last layout. A window
  // manager squeezes the window to almost nothing for a moment while maximising it, and a layout
  // at that size would leave the docks at the sizes it squeezed them to.
  void holdLayoutBelow(const wxSize& size) { least_ = size; }
  // 0 when `window` is in no dock (hidden, floating, not managed).
  int dockWidth(const wxWindow* window) const;
  void setDockWidth(const wxWindow* window, int width);

 private:
  wxSize least_;
};

class DockingManager {
 public:
  static constexpr const char* kNotebookPane = "Panes";
  static constexpr const char* kWorkspaceSection = "Workspace";
  static constexpr const char* kDefaultLayoutSection = "DefaultLayout";
  // The dock's width until the user sizes it or a stored layout gives it: what the device list's
  // main columns need, but no more than this share of the window, so the documents keep the
  // rest. The user may drag it up to the larger share.
  static constexpr double kSharedWidth = 0.4;
  static constexpr int kLeastWidth = 200;
  static constexpr double kMostOfWidth = 0.7;

  // `messageLog` (may be null) is what the output pane shows.
  DockingManager(wxWindow* frame, FrameAuiManager& aui, UIManager* uiManager,
                 std::shared_ptr<RouteHandler> routeHandler,
                 std::shared_ptr<GridLogger> messageLog);
  // Detaches the panes from the controllers and destroys them.
  ~DockingManager();

  bool createDockingWindows();
  void destroyPanes();
  void showAllPanes();
  // Shows one page again (a closed one is put back), in front of the others when `activate`;
  // false when that pane does not exist.
  bool showPane(wxWindow* pane, bool activate = false);
  // The layout of [DefaultLayout] when the section exists; otherwise the panes stay as they are.
  void resetToDefaultLayout();
  // The layout of the last close ([Workspace]); false when none was stored.
  bool restoreWorkspace();
  void saveWorkspace();
  // The frame's client is `frameWidth` wide: the dock takes its share (kSharedWidth), unless the
  // user sized it, now or before the layout restored was stored. True when the dock changed.
  bool shareWidth(int frameWidth);
  bool sharesWidth() const { return sharing_; }

  DeviceListPane* deviceListPane() const { return deviceList_; }
  WindowsLib::GridPaneMFC* outputPane() const { return output_; }
  DataViewPane* dataViewPane() const { return dataView_; }
  wxAuiNotebook* notebook() const { return notebook_; }

 private:
  void createNotebook();
  void createN2KDevicesWindow();
  void createOutputWindow();
  void createDataViewWindow();
  void destroyPane(wxWindow* pane);
  void onPageClose(wxAuiNotebookEvent& event);
  void showSelectedPageOnly();
  bool applyLayout(const std::string& section);
  std::string pageName(wxWindow* page) const;
  wxWindow* pageByName(const std::string& name) const;
  bool dataPanes() const;

  wxWindow* frame_;
  FrameAuiManager& aui_;
  UIManager* uiManager_;
  std::shared_ptr<RouteHandler> routeHandler_;
  std::shared_ptr<GridLogger> messageLog_;
  wxAuiNotebook* notebook_ = nullptr;
  DataViewPane* dataView_ = nullptr;
  DeviceListPane* deviceList_ = nullptr;
  WindowsLib::GridPaneMFC* output_ = nullptr;
  Subscription rxAll_;
  bool sharing_ = true;
  int sharedWidth_ = 0;  // what shareWidth last gave the dock
};

}  // namespace Pelorvane::Quayset
