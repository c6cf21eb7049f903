// The one top-level window: an AUI MDI frame joined to the document manager, carrying the ribbon
// and the status bar. It owns the connection lists, routes the ribbon's commands (the menu range
// to the UI manager), and turns the controllers' signals into work on the user-interface
// thread: a worker's callback only fills a mailbox under the frame mutex and queues a call.
#pragma once

#include <wx/aui/aui.h>
#include <wx/aui/tabmdi.h>
#include <wx/docmdi.h>
#include <wx/docview.h>
#include <wx/menu.h>
#include <wx/timer.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "controllers/SignalRecords.h"
#include "discovery/NetworkAdapters.h"
#include "foundation/Signal.h"
#include "shell/frame/CChildFrame.h"
#include "shell/frame/DockingManager.h"

namespace Pelorvane {
class GridLogger;
class NMEADeviceInfo;
}  // namespace Pelorvane

namespace Pelorvane::Quayset {

class CDocManagerEx;
class UIManager;
class RouteHandler;
class RibbonBuilder;
class MainStatusBar;
class FrameKeyboard;

using CMainFrameBase = wxDocParentFrameAny<wxAuiMDIParentFrame>;

struct MainFrameOptions {
  std::optional<std::string> dataViewUrl;  // the browser Data View, when the server runs
  bool adaptersFromSystem = true;          // false: only "Any" and "Loopback"
  std::shared_ptr<GridLogger> messageLog;  // what the output pane shows
};

class CMainFrame : public CMainFrameBase {
 public:
  static constexpr const char* kOffline = "Offline";
  static constexpr int kStatusTimerMs = 1000;
  // Above the dock's layer: the ribbon spans the frame, the panes sit below it.
  static constexpr int kRibbonLayer = 10;

  CMainFrame(wxDocManager* documents, UIManager* uiManager,
             std::shared_ptr<RouteHandler> routeHandler, MainFrameOptions options);
  ~CMainFrame() override;

  UIManager* getUIManager() const { return uiManager_; }
  std::shared_ptr<RouteHandler> getRouteHandler() const { return routeHandler_; }
  RibbonBuilder* getRibbon() const { return ribbon_.get(); }
  MainStatusBar* getStatusBar() const { return statusBar_.get(); }
  DockingManager* getDockingManager() const { return docking_.get(); }
  FrameKeyboard* getKeyboard() const { return keyboard_.get(); }

  // The device's row in the device list pane becomes selected (or only focused).
  void selectDeviceInList(const std::shared_ptr<NMEADeviceInfo>& device);
  void focusDeviceInList(const std::shared_ptr<NMEADeviceInfo>& device);

  void restoreConnectionSelections();
  void applyFirstRunLayout();
  // `portGone`: the port in use went away, so the switch to "Offline" is not the user's.
  void applyComPortSelection(bool portGone = false);
  void applyAdapterSelection();
  // Shown maximised, coming back at a normal size when un-maximised.
  void showMaximised();
  std::string portForFriendlyName(const std::string& friendlyName);

  // Any thread: the gateway's baud rate was changed by a configuration transfer.
  void onBaudRateAnnounced(uint32_t baud);

  // Runs a ribbon command as a click would.
  void runCommand(int id);
  // The items the ribbon's drop-down button `id` offers (none for a plain button).
  void fillDropdownMenu(int id, wxMenu& menu) const;

 protected:
  bool ProcessEvent(wxEvent& event) override;

 private:
  bool comesFromDock(const wxEvent& event) const;
  void subscribe();
  void onAppAllData(const AppAllData& data);
  void onComPortList(const std::vector<ComPortEntry>& ports);
  void onComPortChange(const ComPortChangeData& change);
  // The ports removed since the last call: the one in use is let go even when it is listed
  // again by now; then the list is built again.
  void showComPortChange();
  // "Offline" chosen and stored for the port in use that went away, and the connection let go.
  void letPortInUseGo();
  void postError(const ErrorData& error);
  void showErrors();
  void showSystemStatus();
  void showBaudRate();
  void fillComPortList(const std::vector<ComPortEntry>& ports);
  void comPortChosen();
  void resetViews();
  void toggleLogging();
  void toggleHexDisplay();
  void openUserGuide();
  void openGaugeManager();
  // The ribbon's dock follows the ribbon's height: folded to its tabs, or open with the panels of
  // its page.
  void fitRibbonPane();
  void onUpdateUi(wxUpdateUIEvent& event);
  void onClose(wxCloseEvent& event);

  UIManager* uiManager_;
  CDocManagerEx* documents_ = nullptr;  // when the manager is the application's own
  std::shared_ptr<RouteHandler> routeHandler_;
  MainFrameOptions options_;
  FrameAuiManager aui_;
  std::unique_ptr<RibbonBuilder> ribbon_;
  std::unique_ptr<MainStatusBar> statusBar_;
  std::unique_ptr<DockingManager> docking_;
  std::unique_ptr<FrameKeyboard> keyboard_;
  wxTimer statusTimer_;
  bool ribbonOpen_ = true;  // as the ribbon's dock was last fitted

  std::mutex mailboxMutex_;
  SystemStatusData systemStatus_;
  // Every error is shown once, in arrival order, however close together they come.
  std::deque<ErrorData> errors_;
  uint32_t baud_ = 0;
  std::map<std::string, std::string> portNames_;  // port name -> friendly name
  // Every removal is acted on, however close together they come.
  std::vector<std::string> removedPorts_;
  // The newest COM port list that came while the list was open, shown once it closes.
  std::optional<std::vector<ComPortEntry>> comPortsWhenClosed_;
  std::vector<Discovery::NetworkAdapterEntry> adapters_;

  std::vector<Subscription> subscriptions_;
};

}  // namespace Pelorvane::Quayset
