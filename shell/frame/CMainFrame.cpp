#include "shell/frame/CMainFrame.h"

#include <gtk/gtk.h>
#include <wx/display.h>
#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/odcombo.h>
#include <wx/ribbon/buttonbar.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>

#include <algorithm>
#include <filesystem>

#include "controllers/AppDataController.h"
#include "controllers/ConfigController.h"
#include "controllers/DeviceDataController.h"
#include "controllers/DeviceMapController.h"
#include "controllers/DevicePropertiesController.h"
#include "controllers/FieldDataController.h"
#include "controllers/IPDeviceMapController.h"
#include "controllers/RouteHandler.h"
#include "controls/CMFCRibbonColorComboBox.h"
#include "controls/GridPaneMFC.h"
#include "controls/ModalPrompts.h"
#include "foundation/AppFolders.h"
#include "foundation/FileAppSettings.h"
#include "foundation/HexDisplayFlag.h"
#include "gauges/ui/CustomGaugeManDlg.h"
#include "nmea/devices/NMEADeviceInfo.h"
#include "shell/app/CAboutDlg.h"
#include "shell/app/UIManager.h"
#include "shell/dialogs/DiagnosticsSheet.h"
#include "shell/document/CDocManagerEx.h"
#include "shell/frame/DockingManager.h"
#include "shell/frame/FrameKeyboard.h"
#include "shell/frame/MainStatusBar.h"
#include "shell/frame/RibbonBuilder.h"
#include "shell/frame/RibbonIds.h"
#include "shell/frame/WindowManager.h"
#include "shell/frame/WindowsList.h"
#include "shell/menus/MessageBoxes.h"
#include "shell/menus/OpenInBrowser.h"
#include "shell/panes/DataViewPane.h"
#include "shell/panes/DeviceListPane.h"

namespace Pelorvane::Quayset {

namespace {

using WindowsLib::CMFCRibbonColorComboBox;

constexpr const char* kHelpFile = "quayset-help.html";

wxString utf8(const std::string& text) { return wxString::FromUTF8(text); }

// wxGTK puts a top-level window's first show off until the window manager has told the size of
// its borders, and meanwhile creates the window at a 2x1 placeholder size unless it exists
// already; shown maximised from there, un-maximising left the program a dot on the screen. Created
// beforehand, at the size it was given, the window is shown at once.
void createAtItsOwnSize(wxTopLevelWindow* window) { gtk_widget_realize(window->GetHandle()); }

// A ribbon button bar is not told that the pointer left it for the modal dialog or popup menu that
// one of its buttons opened, which holds the pointer, and would keep that button lit after the
// dialog or menu closed. The bar is told where the pointer is now, as a move of the pointer tells.
void followPointer(wxRibbonButtonBar* bar) {
  if (bar == nullptr) return;
  const wxPoint at = bar->ScreenToClient(wxGetMousePosition());
  wxMouseEvent motion(bar->GetClientRect().Contains(at) ? wxEVT_MOTION : wxEVT_LEAVE_WINDOW);
  motion.SetPosition(at);
  motion.SetEventObject(bar);
  bar->ProcessWindowEvent(motion);
}

std::string selectedText(wxOwnerDrawnComboBox* list) {
  const int index = list->GetSelection();
  return index == wxNOT_FOUND ? std::string() : list->GetString(index).utf8_string();
}

// Selects the text; false when the list lacks it (the selection then stays).
bool selectText(wxOwnerDrawnComboBox* list, const std::string& text) {
  const int index = list->FindString(utf8(text), true);
  if (index == wxNOT_FOUND) return false;
  list->SetSelection(index);
  return true;
}

}  // namespace

CMainFrame::CMainFrame(wxDocManager* documents, UIManager* uiManager,
                       std::shared_ptr<RouteHandler> routeHandler, MainFrameOptions options)
    : CMainFrameBase(documents, nullptr, wxID_ANY, "Pelorvane Quayset", wxDefaultPosition,
                     wxSize(1280, 800)),
      uiManager_(uiManager),
      routeHandler_(std::move(routeHandler)),
      options_(std::move(options)),
      statusTimer_(this, 1) {
  adapters_ = options_.adaptersFromSystem
                  ? Discovery::getNetworkAdapters(true, true)
                  : std::vector<Discovery::NetworkAdapterEntry>{
                        {Discovery::kAnyAdapterName, {{0, "0.0.0.0"}}, {}},
                        {Discovery::kLoopbackAdapterName, {{0, "127.0.0.1"}}, {}}};
  aui_.SetManagedWindow(this);

  ribbon_ = std::make_unique<RibbonBuilder>(this);
  RibbonOptions ribbonOptions;
  ribbonOptions.dataPanes = uiManager_->getSettings().dataPanesAvailable();
  ribbonOptions.dataViewUrl = options_.dataViewUrl;
  for (const auto& adapter : adapters_) ribbonOptions.adapterNames.push_back(adapter.name);
  ribbonOptions.addMenuPanels = [this](IMenuPanelHost* host) { uiManager_->initialise(host); };
  // Only the ribbon's button bars take their state from update-UI events (they ask for them):
  // idle time then does not send one to every window of the frame and its panes.
  wxUpdateUIEvent::SetMode(wxUPDATE_UI_PROCESS_SPECIFIED);
  ribbon_->initialise(ribbonOptions);
  ribbon_->setFixedHint([](int id) -> std::string {
    // Never enabled: the properties have no window of their own.
    if (id == kIdShowProperties) {
      return "The properties of the selected device are shown beside the device list: use Show "
             "Devices to bring that window back.";
    }
    return {};
  });
  // Outermost of the frame's docks, so the ribbon spans the whole width above the panes.
  aui_.AddPane(ribbon_->bar(), wxAuiPaneInfo()
                                   .Name("ribbon")
                                   .Top()
                                   .Layer(kRibbonLayer)
                                   .CaptionVisible(false)
                                   .Floatable(false)
                                   .Movable(false)
                                   .DockFixed()
                                   .PaneBorder(false)
                                   .BestSize(ribbon_->bar()->GetBestSize()));
  aui_.AddPane(GetClientWindow(), wxAuiPaneInfo().Name("documents").CenterPane());
  aui_.holdLayoutBelow(
      wxSize(2 * FromDIP(DockingManager::kLeastWidth), 2 * ribbon_->bar()->GetBestSize().y));

  subscribe();
  if (auto appData = routeHandler_ ? routeHandler_->getAppDataController() : nullptr) {
    appData->emitAppAllData();
  }

  statusBar_ = std::make_unique<MainStatusBar>(this, uiManager_, ribbon_.get());
  statusBar_->create();
  statusBar_->syncStatusBarButton();
  docking_ =
      std::make_unique<DockingManager>(this, aui_, uiManager_, routeHandler_, options_.messageLog);
  docking_->createDockingWindows();
  docking_->restoreWorkspace();
  aui_.Update();
  // After the pane manager's own layout of the new size.
  Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
    event.Skip();
    if (docking_) docking_->shareWidth(GetClientSize().x);
  });
  docking_->shareWidth(GetClientSize().x);

  attachWindowsList(*GetNotebook(), [this] { runCommand(kIdWindowsDialog); });

  documents_ = dynamic_cast<CDocManagerEx*>(documents);
  if (documents_ != nullptr) {
    documents_->setDeviceListSelector(
        [this](const std::shared_ptr<NMEADeviceInfo>& device) { selectDeviceInList(device); });
  }

  Bind(wxEVT_RIBBONBUTTONBAR_CLICKED, [this](wxRibbonButtonBarEvent& event) {
    // A folded panel has done its work once its command is chosen; closed first, it stands over
    // no dialog the command opens.
    ribbon_->closeFoldedPanel();
    runCommand(event.GetId());
    followPointer(event.GetBar());
  });
  // The "?" right of the page tabs is the about box.
  Bind(wxEVT_RIBBONBAR_HELP_CLICK, [this](wxRibbonBarEvent&) { runCommand(kIdAbout); });
  Bind(wxEVT_RIBBONBUTTONBAR_DROPDOWN_CLICKED, [this](wxRibbonButtonBarEvent& event) {
    wxMenu menu;
    fillDropdownMenu(event.GetId(), menu);
    if (menu.GetMenuItemCount() > 0) event.PopupMenu(&menu);
    // The item chosen has run; a folded panel was opened to reach this menu only.
    ribbon_->closeFoldedPanel();
    followPointer(event.GetBar());
  });
  // The ribbon only changes its own height, and its dock follows: the toggle at its top right
  // folds it to its tabs; every page has the tallest page's height. A tab of the folded ribbon
  // opens it until the next click, and a double click on the tab folds or pins it, without an
  // event: those the dock follows at the next idle time.
  Bind(wxEVT_RIBBONBAR_TOGGLED, [this](wxRibbonBarEvent& event) {
    event.Skip();
    fitRibbonPane();
  });
  Bind(wxEVT_RIBBONBAR_PAGE_CHANGED, [this](wxRibbonBarEvent& event) {
    event.Skip();
    fitRibbonPane();
  });
  Bind(wxEVT_IDLE, [this](wxIdleEvent& event) {
    event.Skip();
    if (ribbon_->bar()->ArePanelsShown() != ribbonOpen_) fitRibbonPane();
  });
  Bind(wxEVT_MENU, [this](wxCommandEvent& event) {
    if (event.GetId() >= kIdFirstMenuCommand && event.GetId() <= kIdLastMenuCommand) {
      runCommand(event.GetId());
    } else if (event.GetId() == kIdUserGuide || event.GetId() == kIdDiagnostics ||
               (event.GetId() >= kIdFirstLook && event.GetId() <= kIdLastLook)) {
      runCommand(event.GetId());
    } else {
      event.Skip();
    }
  });
  Bind(
      wxEVT_COMBOBOX, [this](wxCommandEvent&) { comPortChosen(); }, kIdComPortList);
  // After the choice the closing list may carry: that one is of the rows the user saw.
  Bind(
      wxEVT_COMBOBOX_CLOSEUP,
      [this](wxCommandEvent& event) {
        event.Skip();
        if (!comPortsWhenClosed_) return;
        CallAfter([this] {
          if (!comPortsWhenClosed_) return;
          const std::vector<ComPortEntry> ports = std::move(*comPortsWhenClosed_);
          comPortsWhenClosed_.reset();
          onComPortList(ports);
        });
      },
      kIdComPortList);
  Bind(
      wxEVT_COMBOBOX,
      [this](wxCommandEvent&) {
        uiManager_->getSettings().setBaudRate(selectedText(ribbon_->baudList()));
        applyComPortSelection();
      },
      kIdBaudList);
  Bind(
      wxEVT_COMBOBOX,
      [this](wxCommandEvent&) {
        uiManager_->getSettings().setAdapter(selectedText(ribbon_->networkList()));
        applyAdapterSelection();
      },
      kIdNetworkList);
  Bind(wxEVT_UPDATE_UI, &CMainFrame::onUpdateUi, this);
  Bind(
      wxEVT_TIMER, [this](wxTimerEvent&) { statusBar_->refreshLoads(); }, 1);
  Bind(wxEVT_CLOSE_WINDOW, &CMainFrame::onClose, this);
  statusTimer_.Start(kStatusTimerMs);
  FrameKeyboard::Hooks keys;
  keys.runCommand = [this](int id) { runCommand(id); };
  keys.fillItems = [this](int id, wxMenu& menu) { fillDropdownMenu(id, menu); };
  keys.enabled = [this](int id) {
    wxUpdateUIEvent update(id);
    update.SetEventObject(this);
    ProcessWindowEvent(update);
    return !update.GetSetEnabled() || update.GetEnabled();
  };
  keyboard_ = std::make_unique<FrameKeyboard>(*this, *ribbon_, std::move(keys));
}

CMainFrame::~CMainFrame() {
  keyboard_.reset();
  // The document manager outlives the frame.
  if (documents_ != nullptr) documents_->setDeviceListSelector({});
  // Last connected first, so no callback reaches a half-destroyed frame.
  while (!subscriptions_.empty()) subscriptions_.pop_back();
  uiManager_->getMenusObserver().releaseButtons();
  statusTimer_.Stop();
  // The panes leave the controllers before their windows go.
  docking_.reset();
  aui_.UnInit();
}

void CMainFrame::subscribe() {
  if (!routeHandler_) return;
  if (auto appData = routeHandler_->getAppDataController()) {
    subscriptions_.push_back(
        appData->appDataSignal().connect([this](const AppAllData& d) { onAppAllData(d); }));
    subscriptions_.push_back(appData->comPortListSignal().connect(
        [this](const std::vector<ComPortEntry>& ports) { onComPortList(ports); }));
    subscriptions_.push_back(appData->comPortChangeSignal().connect(
        [this](const ComPortChangeData& change) { onComPortChange(change); }));
    subscriptions_.push_back(
        appData->systemStatusSignal().connect([this](const SystemStatusData& status) {
          {
            std::lock_guard lock(mailboxMutex_);
            systemStatus_ = status;
          }
          CallAfter(&CMainFrame::showSystemStatus);
        }));
    subscriptions_.push_back(
        appData->errorSignal().connect([this](const ErrorData& error) { postError(error); }));
  }
  if (auto config = routeHandler_->getConfigController()) {
    subscriptions_.push_back(config->baudRateChangedSignal.connect(
        [this](unsigned baud) { onBaudRateAnnounced(baud); }));
    // The device's web page: a browser that does not start is told, as for the Data View.
    config->setUrlOpener(
        [](const std::string& url) { return openInBrowser("Open web browser", url); });
  }
  if (auto fieldData = routeHandler_->getFieldDataController()) {
    subscriptions_.push_back(
        fieldData->errorSignal().connect([this](const ErrorData& error) { postError(error); }));
  }
}

void CMainFrame::postError(const ErrorData& error) {
  {
    std::lock_guard lock(mailboxMutex_);
    errors_.push_back(error);
  }
  CallAfter(&CMainFrame::showErrors);
}

void CMainFrame::showErrors() {
  for (;;) {
    ErrorData error;
    {
      std::lock_guard lock(mailboxMutex_);
      if (errors_.empty()) return;
      error = errors_.front();
      errors_.pop_front();
    }
    showErrorMessage(this, error.caption, error.description);
  }
}

void CMainFrame::showSystemStatus() {
  SystemStatusData status;
  {
    std::lock_guard lock(mailboxMutex_);
    status = systemStatus_;
  }
  statusBar_->showSystemStatus(status);
}

void CMainFrame::onBaudRateAnnounced(uint32_t baud) {
  {
    std::lock_guard lock(mailboxMutex_);
    baud_ = baud;
  }
  CallAfter(&CMainFrame::showBaudRate);
}

void CMainFrame::showBaudRate() {
  uint32_t baud = 0;
  {
    std::lock_guard lock(mailboxMutex_);
    baud = baud_;
  }
  const std::string text = std::to_string(baud);
  selectText(ribbon_->baudList(), text);
  uiManager_->getSettings().setBaudRate(text);
  applyComPortSelection();
}

void CMainFrame::fillComPortList(const std::vector<ComPortEntry>& ports) {
  std::lock_guard lock(mailboxMutex_);
  portNames_.clear();
  ribbon_->comPortList()->Clear();
  for (const ComPortEntry& entry : ports) {
    // A port the system gives no friendly name (a pseudo-terminal) is listed under its path.
    const std::string& shown = entry.friendlyName.empty() ? entry.portName : entry.friendlyName;
    ribbon_->comPortList()->Append(utf8(shown));
    portNames_[entry.portName] = shown;
  }
}

void CMainFrame::onAppAllData(const AppAllData& data) {
  wxOwnerDrawnComboBox* bauds = ribbon_->baudList();
  bauds->Clear();
  for (const std::string& rate : data.baudRates) bauds->Append(utf8(rate));
  if (!data.baudRates.empty()) bauds->SetSelection(0);
  fillComPortList(data.comPorts);
  if (!data.comPorts.empty()) ribbon_->comPortList()->SetSelection(0);
  ribbon_->comPortList()->Refresh();
  uiManager_->setBaseConfigurations(data);
  uiManager_->getSettings().setVorLoggingEnabled(data.vorLoggingEnabled);
  uiManager_->getSettings().setVorLogPath(data.logFolder);
  ribbon_->setLargeImage(kIdEnableLogging, data.vorLoggingEnabled ? kImageOn : kImageOff);
  if (statusBar_) statusBar_->updateLoggingPane();
}

void CMainFrame::onComPortList(const std::vector<ComPortEntry>& ports) {
  CMFCRibbonColorComboBox* list = ribbon_->comPortList();
  // An open list keeps the height it was opened at: rows that came would go under a scroll bar
  // squeezed to nothing, and rows that went would stay drawn. Its rows change once it closes.
  if (list->IsPopupShown()) {
    comPortsWhenClosed_ = ports;
    return;
  }
  comPortsWhenClosed_.reset();
  fillComPortList(ports);
  AppSettingsModel& settings = uiManager_->getSettings();
  if (portForFriendlyName(settings.comPortFriendly()).empty()) {
    letPortInUseGo();
  } else {
    selectText(ribbon_->comPortList(), settings.comPortFriendly());
  }
}

void CMainFrame::letPortInUseGo() {
  selectText(ribbon_->comPortList(), kOffline);
  uiManager_->getSettings().setComPort(kOffline, kOffline);
  applyComPortSelection(true);
}

void CMainFrame::onComPortChange(const ComPortChangeData& change) {
  if (!change.added) {
    std::lock_guard lock(mailboxMutex_);
    portNames_.erase(change.name);
    removedPorts_.push_back(change.name);
  }
  CallAfter(&CMainFrame::showComPortChange);
}

void CMainFrame::showComPortChange() {
  std::vector<std::string> removed;
  {
    std::lock_guard lock(mailboxMutex_);
    removed.swap(removedPorts_);
  }
  // The list alone cannot tell: a gateway that resets comes back under the same path before
  // the list is read again, and the line the connection had is gone all the same.
  const std::string inUse = uiManager_->getSettings().comPort();
  if (std::find(removed.begin(), removed.end(), inUse) != removed.end()) letPortInUseGo();
  if (auto appData = routeHandler_ ? routeHandler_->getAppDataController() : nullptr) {
    appData->emitComPortList();
  }
}

std::string CMainFrame::portForFriendlyName(const std::string& friendlyName) {
  std::lock_guard lock(mailboxMutex_);
  for (const auto& [port, friendly] : portNames_) {
    if (friendly == friendlyName) return port;
  }
  return {};
}

void CMainFrame::applyComPortSelection(bool portGone) {
  CMFCRibbonColorComboBox* list = ribbon_->comPortList();
  if (list->GetSelection() == wxNOT_FOUND) return;
  // What the user typed was meant for a device of the connection being left.
  if (DeviceListPane* pane = docking_ ? docking_->deviceListPane() : nullptr) pane->dropTypedValue();
  const std::string text = selectedText(list);
  const bool ok = uiManager_->applyComPortSettings(portGone);
  std::string status = "Closed";
  if (text == kOffline) {
    list->setBackgroundColour(CMFCRibbonColorComboBox::kLightYellow);
  } else if (ok) {
    list->setBackgroundColour(CMFCRibbonColorComboBox::kLightGreen);
    status = "Open";
  } else {
    list->setBackgroundColour(CMFCRibbonColorComboBox::kLightRed);
  }
  // The light tells open from closed at once; a port that failed to open is closed too.
  ribbon_->setLargeImage(kIdStatus, status == "Open" ? kImageStatusOpen : kImageStatusOffline);
  list->Refresh();
  const AppSettingsModel& settings = uiManager_->getSettings();
  statusBar_->setComStatus(settings.comPortFriendly(), settings.baudRate(), status);
  statusBar_->resetBusLoadText();
  statusBar_->clearTotals();
}

void CMainFrame::comPortChosen() {
  CMFCRibbonColorComboBox* list = ribbon_->comPortList();
  if (list->GetSelection() == wxNOT_FOUND) return;
  AppSettingsModel& settings = uiManager_->getSettings();
  // Refused before anything changes: the connection and the chosen device stay, and the list
  // shows the port still in use.
  if (!uiManager_->mayChangeConnection()) {
    selectText(list, settings.comPortFriendly());
    list->Refresh();
    return;
  }
  const std::string text = selectedText(list);
  // Offline is stored as such, whatever the list of ports holds at the moment.
  const std::string port = text == kOffline ? std::string(kOffline) : portForFriendlyName(text);
  // Another connection: its devices are not the ones chosen on this one, so the list's row, the
  // properties and the commands are cleared together. The port the choice was made on, chosen
  // again after it went away, keeps it: the device is chosen again once it is listed.
  if (port != uiManager_->connectedPort()) uiManager_->clearDeviceSelection();
  settings.setComPort(port, text);
  applyComPortSelection();
}

void CMainFrame::fillDropdownMenu(int id, wxMenu& menu) const {
  if (id == kIdHelp) {
    menu.Append(kIdUserGuide, "User Guide");
    menu.Append(kIdDiagnostics, "Diagnostics...");
  } else if (id == kIdStyleMenu) {
    const char* names[] = {"Office 2007 (&Blue Style)", "Office 2007 (B&lack Style)",
                           "Office 2007 (&Silver Style)", "Office 2007 (&Aqua Style)"};
    for (int look = 215; look <= kIdLastLook; ++look) {
      menu.AppendRadioItem(look, names[look - 215])->Check(look == ribbon_->currentLook());
    }
  } else if (const CQuaysetRibbonButton* button = ribbon_->menuButton(id)) {
    for (const auto& [item, caption] : button->subItems()) menu.Append(item, utf8(caption));
  }
}

void CMainFrame::selectDeviceInList(const std::shared_ptr<NMEADeviceInfo>& device) {
  if (device && docking_->deviceListPane()) {
    docking_->deviceListPane()->selectDeviceRow(device->getDeviceKey());
  }
}

void CMainFrame::focusDeviceInList(const std::shared_ptr<NMEADeviceInfo>& device) {
  if (device && docking_->deviceListPane()) {
    docking_->deviceListPane()->focusDeviceRow(device->getDeviceKey());
  }
}

void CMainFrame::applyAdapterSelection() {
  auto ipMap = routeHandler_ ? routeHandler_->getIPDeviceMapController() : nullptr;
  if (ipMap) ipMap->stop();
  const std::string text = selectedText(ribbon_->networkList());
  if (text == "None") return;
  auto adapter = Discovery::findAdapterByName(adapters_, text);
  // An adapter without an IPv4 address has nothing to browse on: discovery stays off.
  if (adapter == adapters_.end() || adapter->ipv4.empty() || !ipMap) return;
  ipMap->selectAdapter(adapter->ipv4.front().text, "IPv4");
  ipMap->start();
}

void CMainFrame::restoreConnectionSelections() {
  AppSettingsModel& settings = uiManager_->getSettings();
  wxOwnerDrawnComboBox* bauds = ribbon_->baudList();
  if (bauds->GetCount() > 0) {
    if (settings.baudRate().empty() || !selectText(bauds, settings.baudRate())) {
      settings.setBaudRate(selectedText(bauds));
    }
  }
  CMFCRibbonColorComboBox* ports = ribbon_->comPortList();
  if (ports->GetCount() > 0) {
    if (settings.comPortFriendly().empty() || settings.comPort().empty() ||
        !selectText(ports, settings.comPortFriendly())) {
      settings.setComPort(kOffline, kOffline);
      selectText(ports, kOffline);
    }
  }
  if (!selectText(ribbon_->networkList(), settings.adapter())) {
    settings.setAdapter(selectedText(ribbon_->networkList()));
  }
  statusBar_->updateLoggingPane();
  statusBar_->refreshLoads();
}

void CMainFrame::applyFirstRunLayout() {
  AppSettingsModel& settings = uiManager_->getSettings();
  if (settings.firstRunComplete()) return;
  Freeze();
  docking_->resetToDefaultLayout();
  docking_->showAllPanes();
  Thaw();
  Refresh(true);
  aui_.Update();
  settings.setFirstRunComplete(true);
}

void CMainFrame::showMaximised() {
  const wxRect area = wxDisplay(this).GetClientArea();
  if (windowManagerRuns()) {
    // Un-maximised, the window manager gives back the size the window was created at.
    SetSize(normalWindowRect(area));
    createAtItsOwnSize(this);
  } else {
    // Nobody carries out the maximising: the window covers the work area itself.
    SetSize(area);
  }
  Maximize();
  Show();
}

void CMainFrame::resetViews() {
  if (showMessage(this, "Reset views", "Are you sure you want to reset all views ?",
                  kMbYesNo | kMbIconQuestion) != kIdYes) {
    return;
  }
  Freeze();
  docking_->destroyPanes();
  docking_->createDockingWindows();
  docking_->showAllPanes();
  Thaw();
  // The new list chooses no row, so nothing else stays chosen: no command acts on a device the
  // window does not show as chosen.
  uiManager_->clearDeviceSelection();
  Refresh(true);
  aui_.Update();
  // The new group takes its share of the window, as at a start.
  docking_->shareWidth(GetClientSize().x);
  // The ribbon too comes back open, however the user left it.
  if (ribbon_->bar()->GetDisplayMode() != wxRIBBON_BAR_PINNED) {
    ribbon_->bar()->ShowPanels(wxRIBBON_BAR_PINNED);
  }
  fitRibbonPane();
  applyComPortSelection();
  applyAdapterSelection();
}

void CMainFrame::toggleLogging() {
  AppSettingsModel& settings = uiManager_->getSettings();
  settings.toggleVorLogging();
  // The log starts and ends on the open connection: the port, the devices listed and the one
  // chosen stay as they are.
  uiManager_->setAppSettings();
  ribbon_->setLargeImage(kIdEnableLogging, settings.vorLoggingEnabled() ? kImageOn : kImageOff);
  statusBar_->updateLoggingPane();
}

void CMainFrame::toggleHexDisplay() {
  const bool on = !loadBoolFlag(hexDisplayFlag());
  storeBoolFlag(hexDisplayFlag(), on ? 1 : 0);
  FileAppSettings settings;
  settings.file().writeInt(FileAppSettings::kSection, "hex_display", on ? 1 : 0);
  if (DataViewPane* dataView = docking_->dataViewPane()) dataView->onHexDisplayChanged();
  uiManager_->invalidateDeviceMap();
}

void CMainFrame::openUserGuide() {
  const std::filesystem::path beside =
      std::filesystem::path(wxStandardPaths::Get().GetExecutablePath().utf8_string())
          .parent_path() /
      kHelpFile;
  std::error_code ec;
  if (std::filesystem::exists(beside, ec)) {
    openInBrowser("User Guide", beside.string());
  } else if (std::filesystem::exists(kHelpFile, ec)) {
    openInBrowser("User Guide", std::filesystem::absolute(kHelpFile, ec).string());
  } else {
    showMessage(this, "Pelorvane Quayset", std::string("Cannot find help file:'") + kHelpFile + "'",
                kMbOk);
  }
}

void CMainFrame::openGaugeManager() {
  GaugePrompts prompts;
  // Through the shell's boxes, over whichever gauge dialog asks.
  prompts.message = [](const std::string& text, const std::string& caption, long style) {
    return showMessageInWxStyle(wxGetActiveWindow(), caption, text, style);
  };
  openCustomGaugeManager(prompts, [this] {
    // The open engine documents offer the changed gauges.
    if (auto config = routeHandler_ ? routeHandler_->getConfigController() : nullptr) {
      config->refreshJQADocuments();
    }
  });
}

void CMainFrame::fitRibbonPane() {
  wxRibbonBar* bar = ribbon_->bar();
  ribbonOpen_ = bar->ArePanelsShown();
  // The bar and its pages keep the best sizes they last worked out, for the page shown then.
  for (size_t p = 0; p < bar->GetPageCount(); ++p) bar->GetPage(p)->InvalidateBestSize();
  bar->InvalidateBestSize();
  wxSize best = bar->GetBestSize();
  // One height for every page, the tallest's: the panes and documents below do not move when
  // the user changes pages.
  // The bar's own answer is not always its page's, so the height is the tab row's (where the
  // shown page begins) and the tallest page's.
  const wxRibbonPage* shown =
      bar->GetActivePage() != wxNOT_FOUND ? bar->GetPage(bar->GetActivePage()) : nullptr;
  if (ribbonOpen_ && shown != nullptr && shown->GetPosition().y > 0) {
    int tallest = 0;
    for (size_t p = 0; p < bar->GetPageCount(); ++p) {
      tallest = std::max(tallest, bar->GetPage(p)->GetBestSize().y);
    }
    best.y = shown->GetPosition().y + tallest;
  }
  wxAuiPaneInfo& pane = aui_.GetPane(bar);
  if (!pane.IsOk() || (pane.best_size.y == best.y && bar->GetSize().y == best.y)) return;
  pane.BestSize(best).MinSize(wxSize(-1, best.y)).MaxSize(wxSize(-1, best.y));
  aui_.Update();
}

void CMainFrame::runCommand(int id) {
  if (id >= kIdFirstMenuCommand && id <= kIdLastMenuCommand) {
    if (uiManager_->isCommandAvailable(id)) uiManager_->onCommand(id);
    return;
  }
  if (id >= kIdFirstLook && id <= kIdLastLook) {
    ribbon_->applyLook(id);
    fitRibbonPane();
    return;
  }
  switch (id) {
    case kIdStatusBar:
      statusBar_->window()->Show(!statusBar_->window()->IsShown());
      SendSizeEvent();
      statusBar_->syncStatusBarButton();
      break;
    case kIdHexValues:
      toggleHexDisplay();
      break;
    case kIdResetViews:
      resetViews();
      break;
    case kIdRefresh:
      applyComPortSelection();
      break;
    case kIdEnableLogging:
      toggleLogging();
      break;
    case kIdSaveLocation: {
      const std::string folder = WindowsLib::askFolderPath(this, "Set Logging save location",
                                                           uiManager_->getSettings().vorLogPath());
      if (!folder.empty()) {
        uiManager_->getSettings().setVorLogPath(folder);
        uiManager_->setAppSettings();
      }
      break;
    }
    case kIdUserGuide:
      openUserGuide();
      break;
    case kIdDiagnostics: {
      DiagnosticsSheet sheet(uiManager_, this);
      sheet.ShowModal();
      break;
    }
    case kIdShowDevices:
      docking_->showPane(docking_->deviceListPane(), true);
      break;
    case kIdShowOutput:
      docking_->showPane(docking_->outputPane(), true);
      break;
    case kIdShowDataView:
      docking_->showPane(docking_->dataViewPane(), true);
      break;
    case kIdOpenInBrowser:
      if (options_.dataViewUrl) openInBrowser("Open in Browser", *options_.dataViewUrl);
      break;
    case kIdClose:
      // Closed as its tab's close button closes it: asked about, then gone with its page.
      if (wxDocument* document = GetDocumentManager()->GetCurrentDocument()) {
        GetDocumentManager()->CloseDocument(document);
      }
      break;
    case kIdExit:
      Close();
      break;
    case kIdGaugeManager:
      openGaugeManager();
      break;
    case kIdWindowsDialog: {
      WindowsDialog windows(this, *GetNotebook());
      windows.ShowModal();
      break;
    }
    case kIdAbout: {
      CAboutDlg about(*uiManager_, this);
      about.ShowModal();
      break;
    }
    default:
      break;
  }
}

bool CMainFrame::ProcessEvent(wxEvent& event) {
  // The MDI frame hands command events to the active document page first, and from that page they
  // climb to the document notebook. The panes, their group and its notebook are no document's:
  // the document notebook would take the group's page numbers for its own.
  if (event.IsCommandEvent() && comesFromDock(event)) return wxFrame::ProcessEvent(event);
  return CMainFrameBase::ProcessEvent(event);
}

bool CMainFrame::comesFromDock(const wxEvent& event) const {
  return docking_ && docking_->owns(dynamic_cast<wxWindow*>(event.GetEventObject()));
}

void CMainFrame::onUpdateUi(wxUpdateUIEvent& event) {
  const int id = event.GetId();
  if (id >= kIdFirstMenuCommand && id <= kIdLastMenuCommand) {
    event.Enable(uiManager_->isCommandAvailable(id));
  } else if (id == kIdOpenInBrowser) {
    event.Enable(options_.dataViewUrl.has_value());
  } else if (id == kIdHexValues) {
    event.Check(loadBoolFlag(hexDisplayFlag()));
  } else if (id == kIdShowProperties) {
    event.Enable(false);
  } else if (id == kIdShowDataView) {
    event.Enable(docking_ && docking_->dataViewPane() != nullptr);
  } else {
    event.Skip();
  }
}

void CMainFrame::onClose(wxCloseEvent& event) {
  // Documents go first: a refused close must leave the controllers running.
  if (!GetDocumentManager()->Clear(!event.CanVeto())) {
    event.Veto();
    return;
  }
  statusTimer_.Stop();
  if (routeHandler_) {
    if (auto appData = routeHandler_->getAppDataController()) appData->stop();
    if (auto deviceMap = routeHandler_->getDeviceMapController()) {
      deviceMap->stop();
      deviceMap->shutdown();
    }
    if (auto ipMap = routeHandler_->getIPDeviceMapController()) ipMap->stop();
  }
  if (docking_->dataViewPane()) {
    if (auto data = routeHandler_ ? routeHandler_->getDeviceDataController() : nullptr)
      data->stop();
  }
  docking_->saveWorkspace();
  uiManager_->saveSettings();
  FileAppSettings settings;
  settings.file().writeInt(FileAppSettings::kSection, "hex_display",
                           loadBoolFlag(hexDisplayFlag()) ? 1 : 0);
  Destroy();
}

}  // namespace Pelorvane::Quayset
