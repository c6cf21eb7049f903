#include "shell/frame/DockingManager.h"

#include <wx/aui/auibook.h>
#include <wx/aui/framemanager.h>

#include <algorithm>
#include <sstream>
#include <vector>

#include "controllers/DeviceDataController.h"
#include "controllers/DeviceMapController.h"
#include "controllers/DevicePropertiesController.h"
#include "controllers/RouteHandler.h"
#include "controls/GridPaneMFC.h"
#include "datamodel/DeviceMap.h"
#include "datamodel/GridLogger.h"
#include "foundation/FileAppSettings.h"
#include "shell/app/UIManager.h"
#include "shell/panes/DataViewPane.h"
#include "shell/panes/DeviceListPane.h"

namespace Pelorvane::Quayset {

namespace {

constexpr const char* kDeviceListCaption = "Device List";
constexpr const char* kOutputCaption = "Output";
constexpr const char* kDataViewCaption = "Data View";
constexpr const char* kPerspectiveKey = "Perspective";
constexpr const char* kPagesKey = "Pages";
constexpr const char* kActiveKey = "ActivePage";
// "true" while the dock had only its share of the window, never a width of the user's.
constexpr const char* kSharedKey = "DockShared";
// The message log's columns: Line, Time, Result, Error.
constexpr int kLineColumn = 0;
constexpr int kTimeColumn = 1;
constexpr int kResultColumn = 2;

std::vector<std::string> splitNames(const std::string& text) {
  std::vector<std::string> names;
  std::stringstream in(text);
  for (std::string name; std::getline(in, name, ',');) {
    if (!name.empty()) names.push_back(name);
  }
  return names;
}

}  // namespace

FrameAuiManager::FrameAuiManager() {
  // Ahead of the manager's own size handler, which lays the panes out.
  Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
    const wxWindow* frame = GetManagedWindow();
    if (frame != nullptr) {
      const wxSize client = frame->GetClientSize();
      if (client.x < least_.x || client.y < least_.y) return;
    }
    event.Skip();
  });
}

int FrameAuiManager::dockWidth(const wxWindow* window) const {
  for (size_t d = 0; d < m_docks.GetCount(); ++d) {
    const wxAuiDockInfo& dock = m_docks.Item(d);
    for (size_t p = 0; p < dock.panes.GetCount(); ++p) {
      if (dock.panes.Item(p)->window == window) return dock.size;
    }
  }
  return 0;
}

void FrameAuiManager::setDockWidth(const wxWindow* window, int width) {
  for (size_t d = 0; d < m_docks.GetCount(); ++d) {
    wxAuiDockInfo& dock = m_docks.Item(d);
    for (size_t p = 0; p < dock.panes.GetCount(); ++p) {
      if (dock.panes.Item(p)->window == window) dock.size = width;
    }
  }
}

DockingManager::DockingManager(wxWindow* frame, FrameAuiManager& aui, UIManager* uiManager,
                               std::shared_ptr<RouteHandler> routeHandler,
                               std::shared_ptr<GridLogger> messageLog)
    : frame_(frame),
      aui_(aui),
      uiManager_(uiManager),
      routeHandler_(std::move(routeHandler)),
      messageLog_(std::move(messageLog)) {}

DockingManager::~DockingManager() {
  destroyPanes();
  if (notebook_) {
    aui_.DetachPane(notebook_);
    notebook_->Destroy();
  }
}

bool DockingManager::dataPanes() const {
  return uiManager_ != nullptr && uiManager_->getSettings().dataPanesAvailable();
}

void DockingManager::createNotebook() {
  if (notebook_) return;
  notebook_ = new wxAuiNotebook(frame_, wxID_ANY, wxDefaultPosition, wxSize(600, 400),
                                wxAUI_NB_TOP | wxAUI_NB_TAB_MOVE | wxAUI_NB_TAB_SPLIT |
                                    wxAUI_NB_SCROLL_BUTTONS | wxAUI_NB_CLOSE_ON_ACTIVE_TAB);
  notebook_->Bind(wxEVT_AUINOTEBOOK_PAGE_CLOSE, &DockingManager::onPageClose, this);
  // The docks may take more than the toolkit's third of the window: the device list needs its
  // columns and the property values beside them.
  aui_.SetDockSizeConstraint(kMostOfWidth, 0.5);
  aui_.AddPane(notebook_, wxAuiPaneInfo()
                              .Name(kNotebookPane)
                              .Caption(kDeviceListCaption)
                              .CaptionVisible(false)
                              .Left()
                              .Layer(1)
                              .BestSize(notebook_->FromDIP(wxSize(600, 400)))
                              .MinSize(notebook_->FromDIP(wxSize(kLeastWidth, 150)))
                              .CloseButton(false));
}

bool DockingManager::createDockingWindows() {
  createNotebook();
  createN2KDevicesWindow();
  createOutputWindow();
  createDataViewWindow();
  aui_.Update();
  return true;
}

void DockingManager::createN2KDevicesWindow() {
  auto* pane = new DeviceListPane("Grid N2K Device List", 341, "N2K_SplitterRatio");
  pane->createPane(notebook_);
  if (!pane->GetHandle()) {
    delete pane;
    return;
  }
  deviceList_ = pane;
  notebook_->InsertPage(0, pane, kDeviceListCaption, false);
  if (uiManager_) pane->setContextMenuProvider(&uiManager_->getMenusObserver());
  pane->setHiddenColumns({2});
  if (!routeHandler_) return;
  std::shared_ptr<DeviceMapController> map = routeHandler_->getDeviceMapController();
  if (map) map->setDeviceListObserver(pane);
  if (auto properties = routeHandler_->devicePropertiesController()) {
    properties->setGridObserver(pane->propertiesObserver());
  }
  if (!map) return;
  std::weak_ptr<DeviceMapController> weakMap = map;
  pane->setRxAllClickHandler([weakMap] {
    if (auto controller = weakMap.lock()) controller->setLocalOperatingMode(2);
  });
  rxAll_ = map->rxAllHintSignal().connect([pane](bool needed) { pane->postRxAllNeeded(needed); });
  // The signal reports changes only: a pane made while Rx-All is needed must learn it now.
  pane->postRxAllNeeded(map->getRxAllHint());
  pane->setFilterHandler([weakMap](bool showN2K, bool showLocal, bool showIP) {
    if (auto controller = weakMap.lock()) {
      controller->getDeviceMap()->setSourceFilter(showN2K, showLocal, showIP);
    }
  });
}

void DockingManager::createOutputWindow() {
  // The message log's lines are read whole: Result is as wide as a long line, the rest narrow.
  auto* pane = new WindowsLib::GridPaneMFC(
      "Grid Log-Output", 363, {{kLineColumn, 60}, {kTimeColumn, 80}, {kResultColumn, 900}});
  if (!pane->createPane(notebook_) && !pane->GetHandle()) {
    delete pane;
    return;
  }
  output_ = pane;
  const size_t index = deviceList_ ? 1 : 0;
  notebook_->InsertPage(index, pane, kOutputCaption, true);
  if (messageLog_) {
    messageLog_->addObserver(pane);
    pane->onGridChanged(messageLog_);
  }
}

void DockingManager::createDataViewWindow() {
  if (!dataPanes()) return;
  auto* pane = new DataViewPane(383);
  if (!pane->createPane(notebook_)) {
    // Left out: no controller gets it.
    if (pane->GetHandle()) {
      pane->Destroy();
    } else {
      delete pane;
    }
    return;
  }
  dataView_ = pane;
  if (routeHandler_) {
    if (auto data = routeHandler_->getDeviceDataController()) {
      data->setDataViewPane(pane->listGridAdapter());
    }
    if (auto detail = routeHandler_->getDeviceDataDetailController()) {
      detail->setDataViewPane(pane->detailGridAdapter());
    }
  }
  notebook_->AddPage(pane, kDataViewCaption, true);
}

void DockingManager::destroyPanes() {
  if (dataView_) {
    if (routeHandler_) {
      auto data = routeHandler_->getDeviceDataController();
      // Stopped first, so the container lets go of both halves before they are forgotten.
      if (data) data->stop();
      if (data) data->setDataViewPane(nullptr);
      if (auto detail = routeHandler_->getDeviceDataDetailController()) {
        detail->setDataViewPane(nullptr);
      }
    }
    destroyPane(dataView_);
    dataView_ = nullptr;
  }
  if (output_) {
    if (messageLog_) messageLog_->removeObserver(output_);
    destroyPane(output_);
    output_ = nullptr;
  }
  if (deviceList_) {
    if (routeHandler_) {
      auto map = routeHandler_->getDeviceMapController();
      if (map && map->getDeviceListObserver() == deviceList_) map->setDeviceListObserver(nullptr);
      auto properties = routeHandler_->devicePropertiesController();
      if (properties && properties->getGridObserver() == deviceList_->propertiesObserver()) {
        properties->setGridObserver(nullptr);
      }
    }
    // Waits for a call in progress, so no signal reaches the pane once it is gone.
    rxAll_ = Subscription();
    destroyPane(deviceList_);
    deviceList_ = nullptr;
  }
}

void DockingManager::destroyPane(wxWindow* pane) {
  if (notebook_) {
    const int index = notebook_->GetPageIndex(pane);
    if (index != wxNOT_FOUND) notebook_->RemovePage(static_cast<size_t>(index));
  }
  pane->Destroy();
}

bool DockingManager::showPane(wxWindow* pane, bool activate) {
  if (!pane || !notebook_) return false;
  if (notebook_->GetPageIndex(pane) == wxNOT_FOUND) {
    // Back in its place among the pages that are shown.
    size_t index = 0;
    for (wxWindow* before : {static_cast<wxWindow*>(deviceList_), static_cast<wxWindow*>(output_),
                             static_cast<wxWindow*>(dataView_)}) {
      if (before == pane) break;
      if (before && notebook_->GetPageIndex(before) != wxNOT_FOUND) ++index;
    }
    notebook_->InsertPage(index, pane, pageName(pane), false);
  }
  if (activate) notebook_->SetSelection(static_cast<size_t>(notebook_->GetPageIndex(pane)));
  showSelectedPageOnly();
  aui_.GetPane(notebook_).Show();
  aui_.Update();
  return true;
}

// The notebook shows and hides pages only when the selection changes: a page put back or added
// while another stays selected would otherwise be drawn over it.
void DockingManager::showSelectedPageOnly() {
  const int selected = notebook_->GetSelection();
  for (size_t i = 0; i < notebook_->GetPageCount(); ++i) {
    notebook_->GetPage(i)->Show(static_cast<int>(i) == selected);
  }
}

void DockingManager::showAllPanes() {
  if (dataPanes()) showPane(dataView_);
  showPane(deviceList_);
  showPane(output_);
}

void DockingManager::onPageClose(wxAuiNotebookEvent& event) {
  // A closed pane is hidden, not destroyed: the show commands bring it back.
  event.Veto();
  const int index = event.GetSelection();
  if (index == wxNOT_FOUND) return;
  wxWindow* page = notebook_->GetPage(static_cast<size_t>(index));
  notebook_->RemovePage(static_cast<size_t>(index));
  page->Hide();
  if (page == deviceList_ && uiManager_) uiManager_->clearDeviceSelection();
}

std::string DockingManager::pageName(wxWindow* page) const {
  if (page && page == deviceList_) return kDeviceListCaption;
  if (page && page == output_) return kOutputCaption;
  if (page && page == dataView_) return kDataViewCaption;
  return {};
}

wxWindow* DockingManager::pageByName(const std::string& name) const {
  if (name == kDeviceListCaption) return deviceList_;
  if (name == kOutputCaption) return output_;
  if (name == kDataViewCaption) return dataView_;
  return nullptr;
}

void DockingManager::saveWorkspace() {
  if (!notebook_) return;
  std::string pages;
  for (size_t i = 0; i < notebook_->GetPageCount(); ++i) {
    if (!pages.empty()) pages += ",";
    pages += pageName(notebook_->GetPage(i));
  }
  const int active = notebook_->GetSelection();
  FileAppSettings settings;
  settings.file().writeText(kWorkspaceSection, kPerspectiveKey,
                            aui_.SavePerspective().utf8_string());
  settings.file().writeText(kWorkspaceSection, kPagesKey, pages);
  settings.file().writeText(kWorkspaceSection, kActiveKey,
                            active == wxNOT_FOUND
                                ? std::string()
                                : pageName(notebook_->GetPage(static_cast<size_t>(active))));
  // A drag of the dock's edge is seen here too: it sends the frame no size event.
  const bool shared = sharing_ && sharedWidth_ != 0 && aui_.dockWidth(notebook_) == sharedWidth_;
  settings.file().writeText(kWorkspaceSection, kSharedKey, shared ? "true" : "false");
}

bool DockingManager::restoreWorkspace() {
  if (!applyLayout(kWorkspaceSection)) return false;
  // The width the user left the dock at is kept. One it had only as its share of a window of
  // another size would leave a smaller window's documents too little room: it is shared again.
  FileAppSettings settings;
  sharing_ = settings.file().readText(kWorkspaceSection, kSharedKey).value_or("") == "true";
  sharedWidth_ = 0;
  return true;
}

bool DockingManager::shareWidth(int frameWidth) {
  if (!sharing_ || !notebook_ || !deviceList_ || frameWidth <= 0) return false;
  const int now = aui_.dockWidth(notebook_);
  if (now == 0) return false;  // closed or floating
  if (sharedWidth_ != 0 && now != sharedWidth_) {
    // The user dragged the dock's edge: that width stays.
    sharing_ = false;
    return false;
  }
  const int least = notebook_->FromDIP(kLeastWidth);
  const int width = std::max(least, std::min(deviceList_->widthForMainColumns(),
                                             static_cast<int>(kSharedWidth * frameWidth)));
  sharedWidth_ = width;
  if (width == now) return false;
  aui_.setDockWidth(notebook_, width);
  aui_.Update();
  return true;
}

void DockingManager::resetToDefaultLayout() {
  frame_->Freeze();
  applyLayout(kDefaultLayoutSection);
  aui_.Update();
  frame_->Thaw();
  frame_->Refresh(true);
  if (deviceList_ && notebook_) {
    const int index = notebook_->GetPageIndex(deviceList_);
    if (index != wxNOT_FOUND)
      notebook_->SetPageText(static_cast<size_t>(index), kDeviceListCaption);
  }
}

bool DockingManager::applyLayout(const std::string& section) {
  if (!notebook_) return false;
  FileAppSettings settings;
  const auto perspective = settings.file().readText(section, kPerspectiveKey);
  const auto pages = settings.file().readText(section, kPagesKey);
  if (!perspective && !pages) return false;
  if (perspective && !perspective->empty()) {
    // Only the dock follows a stored layout; the frame's own panes (the ribbon, the documents)
    // keep their places, whatever an older layout said of them.
    const wxAuiPaneInfoArray before = aui_.GetAllPanes();
    aui_.LoadPerspective(wxString::FromUTF8(*perspective), false);
    for (size_t i = 0; i < before.GetCount(); ++i) {
      const wxAuiPaneInfo& fixed = before.Item(i);
      if (fixed.window != notebook_) aui_.GetPane(fixed.window).SafeSet(fixed);
    }
  }
  if (pages) {
    while (notebook_->GetPageCount() > 0) {
      notebook_->GetPage(0)->Hide();
      notebook_->RemovePage(0);
    }
    for (const std::string& name : splitNames(*pages)) {
      wxWindow* page = pageByName(name);
      if (!page || notebook_->GetPageIndex(page) != wxNOT_FOUND) continue;
      notebook_->AddPage(page, name, false);
    }
  }
  if (auto active = settings.file().readText(section, kActiveKey)) {
    const int index = notebook_->GetPageIndex(pageByName(*active));
    if (index != wxNOT_FOUND) notebook_->SetSelection(static_cast<size_t>(index));
  }
  showSelectedPageOnly();
  aui_.Update();
  return true;
}

}  // namespace Pelorvane::Quayset
