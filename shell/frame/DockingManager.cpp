#include "shell/frame/DockingManager.h"

#include <wx/aui/auibook.h>
#include <wx/aui/floatpane.h>
#include <wx/aui/framemanager.h>
#include <wx/dcclient.h>
#include <wx/display.h>
#include <wx/utils.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "controllers/DeviceDataController.h"
#include "controllers/DeviceMapController.h"
#include "controllers/DevicePropertiesController.h"
#include "controllers/RouteHandler.h"
#include "controls/DeviceGridCtrlMFC.h"
#include "controls/GridPaneMFC.h"
#include "controls/PropertyGridCtrlMFC.h"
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
// "true" while the dock had only its share of the window, never a width of the user's.
constexpr const char* kSharedKey = "DockShared";
// The message log's columns: Line, Time, Result, Error.
constexpr int kLineColumn = 0;
constexpr int kTimeColumn = 1;
constexpr int kResultColumn = 2;
// A value the properties would not send: a failure's colour in the message log.
constexpr int kRefusedCode = -1;

// A floating pane's window. The window manager lets the user drop a window past the screen's edge;
// one dropped with its title bar off the screen could not be moved back.
class FloatingPaneFrame : public wxAuiFloatingFrame {
 public:
  FloatingPaneFrame(wxWindow* parent, wxAuiManager* manager, const wxAuiPaneInfo& pane)
      : wxAuiFloatingFrame(parent, manager, pane) {
    Bind(wxEVT_MOVE, [this](wxMoveEvent& event) {
      event.Skip();
      moved_ = true;
    });
    Bind(wxEVT_IDLE, [this](wxIdleEvent& event) {
      event.Skip();
      // Once the drag is over: moved back under the pointer, the window would jump.
      if (!moved_ || wxGetMouseState().LeftIsDown()) return;
      moved_ = false;
      // After the pane manager's own end of the move, which may dock the pane.
      CallAfter([this] { keepTitleOnScreen(); });
    });
  }

 private:
  void keepTitleOnScreen() {
    if (IsBeingDeleted() || !IsShown()) return;
    const wxRect area = wxDisplay(this).GetClientArea();
    const wxRect now = GetRect();
    // The title bar is what the frame has above its client, or a caption's height before the
    // window manager has told.
    const int title = std::max(GetSize().y - GetClientSize().y, FromDIP(24));
    wxPoint at = now.GetPosition();
    at.x = std::clamp(at.x, area.x, std::max(area.x, area.GetRight() + 1 - now.width));
    at.y = std::clamp(at.y, area.y, std::max(area.y, area.GetBottom() + 1 - title));
    if (at != now.GetPosition()) Move(at);
  }

  bool moved_ = false;
};

}  // namespace

FrameAuiManager::FrameAuiManager() {
  // Ahead of the manager's own size handler, which lays the panes out.
  Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
    const wxWindow* frame = GetManagedWindow();
    if (frame != nullptr) {
      const wxSize client = frame->GetClientSize();
      if (client.x < least_.x || client.y < least_.y) {
        // A pane changed meanwhile is laid out at this size, so the next size is laid out anew.
        laidOutAt_ = wxSize();
        return;
      }
      // The toolkit also sends the frame its same size once a window in it has a new font and
      // is shown (a pane's list shown for the first time, an edge strip made): the manager's own
      // handler would lay out what is laid out and draw the whole frame again, documents too.
      if (client == laidOutAt_) return;
      laidOutAt_ = client;
    }
    // The manager's own size handler only places the parts it built last: docks sized anew
    // here must be built again to show at their new widths.
    if (keepDocksWithinFrame()) Update();
    event.Skip();
  });
  // Ahead of the manager's own drawing, which a layout change asks for at once, pane by pane.
  Bind(wxEVT_PAINT, [this](wxPaintEvent& event) {
    if (drawingHeld && drawingHeld()) {
      wxPaintDC counted(GetManagedWindow());  // the area counts as drawn until asked again
      return;
    }
    event.Skip();
  });
  Bind(wxEVT_AUI_RENDER, [this](wxAuiManagerEvent& event) {
    if (!drawingHeld || !drawingHeld()) event.Skip();
  });
  // A drag of a dock's edge ends with the button's release, after which the pane manager has
  // given the dock its new width: the documents keep their share whatever the drag took.
  Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& event) {
    event.Skip();
    CallAfter([this] {
      if (keepDocksWithinFrame()) Update();
    });
  });
}

bool FrameAuiManager::keepDocksWithinFrame() {
  const wxWindow* frame = GetManagedWindow();
  if (frame == nullptr) return false;
  const wxSize client = frame->GetClientSize();
  const auto sized = [](const wxAuiDockInfo& dock) {
    return !dock.fixed && dock.IsOk() && dock.dock_direction != wxAUI_DOCK_CENTER;
  };
  // Each dock starts from its wanted width: one the frame squeezed before grows back. A width
  // other than the one left here was given since, by a drag or by the program, and is wanted now;
  // one the pane manager raised to the dock's least is not.
  std::map<DockKey, DockWidths> widths;
  std::map<DockKey, int> before;
  // Each pane's own least size, which an earlier call may have lowered, back first; a pane gone
  // takes its entry with it.
  std::map<const wxWindow*, PaneLeast> least;
  for (size_t i = 0; i < m_panes.GetCount(); ++i) {
    wxAuiPaneInfo& pane = m_panes.Item(i);
    PaneLeast entry{pane.min_size, pane.min_size};
    if (auto it = paneLeast_.find(pane.window);
        it != paneLeast_.end() && pane.min_size == it->second.given) {
      entry.own = it->second.own;
    }
    // As its owner has it now: a group's tabs, for one, have their height only once shown.
    if (leastSizeOf) {
      if (const wxSize now = leastSizeOf(pane.window); now != wxSize()) entry.own = now;
    }
    pane.min_size = entry.given = entry.own;
    least[pane.window] = entry;
  }
  paneLeast_ = std::move(least);
  for (size_t d = 0; d < m_docks.GetCount(); ++d) {
    wxAuiDockInfo& dock = m_docks.Item(d);
    if (!sized(dock)) continue;
    before[keyOf(dock)] = dock.size;
    auto it = widths_.find(keyOf(dock));
    if (it != widths_.end() && (it->second.shown == dock.size ||
                                (dock.size == dock.min_size && it->second.shown < dock.size))) {
      dock.size = it->second.wanted;
    }
    widths[keyOf(dock)] = {dock.size, dock.size};
  }
  const int floor = frame->FromDIP(kLeastPaneRoom);
  const int border = 2 * GetArtProvider()->GetMetric(wxAUI_DOCKART_PANE_BORDER_SIZE);
  const int caption = GetArtProvider()->GetMetric(wxAUI_DOCKART_CAPTION_SIZE);
  // Across the dock: its panes' caption and borders, then what its widest pane needs.
  const auto frameOf = [&](const wxAuiDockInfo& dock) {
    return border + (dock.IsHorizontal() ? caption : 0);
  };
  // The pane owners' least sizes, which keep a list's header and a few rows in view.
  const auto leastOf = [&](const wxAuiDockInfo& dock) {
    int least = 0;
    for (size_t p = 0; p < dock.panes.GetCount(); ++p) {
      const wxSize own = dock.panes.Item(p)->min_size;
      least = std::max(least, dock.IsHorizontal() ? own.y : own.x);
    }
    return least + frameOf(dock);
  };
  // The docks share `allowed` as their sizes do; one its share leaves below its least keeps that,
  // and the others share what is left. Where not even the least sizes fit, each dock keeps its
  // part of them.
  const auto share = [&](std::vector<wxAuiDockInfo*> docks, int allowed) {
    int leastTotal = 0;
    for (const wxAuiDockInfo* dock : docks) leastTotal += leastOf(*dock);
    if (allowed <= leastTotal) {
      for (wxAuiDockInfo* dock : docks) {
        dock->size = static_cast<int>(static_cast<int64_t>(leastOf(*dock)) * allowed /
                                      std::max(1, leastTotal));
      }
      return;
    }
    int left = allowed;
    for (bool belowLeast = true; belowLeast && !docks.empty();) {
      int64_t sum = 0;
      for (const wxAuiDockInfo* dock : docks) sum += dock->size;
      if (sum <= 0) break;
      const auto below = std::find_if(docks.begin(), docks.end(), [&](const wxAuiDockInfo* dock) {
        return dock->size * left / sum < leastOf(*dock);
      });
      belowLeast = below != docks.end();
      if (belowLeast) {
        (*below)->size = leastOf(**below);
        left -= (*below)->size;
        docks.erase(below);
      } else {
        for (wxAuiDockInfo* dock : docks) dock->size = static_cast<int>(dock->size * left / sum);
      }
    }
  };
  const int sash = GetArtProvider()->GetMetric(wxAUI_DOCKART_SASH_SIZE);
  // The docks of each side pair together take no more than their share, so the documents between
  // them keep the rest, unless that would leave a dock less than its least: then the documents
  // give way, down to the least room a pane keeps. The ribbon and the edge strips are not the
  // documents' room.
  int roomAcross = client.y;
  for (const bool horizontal : {false, true}) {
    int room = horizontal ? client.y : client.x;
    int total = 0;
    int leastTotal = 0;
    std::vector<wxAuiDockInfo*> side;
    for (size_t d = 0; d < m_docks.GetCount(); ++d) {
      wxAuiDockInfo& dock = m_docks.Item(d);
      if (!dock.IsOk() || dock.dock_direction == wxAUI_DOCK_CENTER ||
          dock.IsHorizontal() != horizontal) {
        continue;
      }
      if (dock.fixed) {
        room -= dock.size;
      } else {
        total += dock.size;
        leastTotal += leastOf(dock);
        side.push_back(&dock);
      }
    }
    if (horizontal) roomAcross = room;
    const int most = static_cast<int>((horizontal ? m_dockConstraintY : m_dockConstraintX) * room);
    if (most <= 0 || total <= most) continue;
    // Each dock has its sash beside the documents.
    const int sashes = static_cast<int>(side.size()) * sash;
    share(side, std::max(most, std::min(leastTotal, room - sashes - floor)));
  }
  // A dock at the top or bottom spans the docks at the sides of its layer and of the layers inside
  // it, which have only the height it leaves: it gives way to their panes' least height (a list's
  // header and a few rows) down to its own least, as the documents do.
  for (size_t s = 0; s < m_docks.GetCount(); ++s) {
    const wxAuiDockInfo& beside = m_docks.Item(s);
    if (!sized(beside) || beside.IsHorizontal()) continue;
    int needs = 0;
    for (size_t p = 0; p < beside.panes.GetCount(); ++p) {
      const wxAuiPaneInfo& pane = *beside.panes.Item(p);
      if (!pane.IsShown()) continue;
      const int atWidth =
          leastHeightAtWidth ? leastHeightAtWidth(pane.window, beside.size - border) : 0;
      needs += std::max(pane.min_size.y, atWidth) + caption + border;
    }
    std::vector<wxAuiDockInfo*> across;
    int total = 0;
    int leastTotal = 0;
    for (size_t d = 0; d < m_docks.GetCount(); ++d) {
      wxAuiDockInfo& dock = m_docks.Item(d);
      if (!sized(dock) || !dock.IsHorizontal() || dock.dock_layer < beside.dock_layer) continue;
      across.push_back(&dock);
      total += dock.size;
      leastTotal += leastOf(dock);
    }
    const int room = roomAcross - static_cast<int>(across.size()) * sash;
    if (across.empty() || total <= room - needs) continue;
    // Too short for both: the two give way in the parts of their least heights.
    const int allowed =
        std::max(room - needs,
                 std::min(leastTotal, static_cast<int>(static_cast<int64_t>(room) * leastTotal /
                                                       std::max(1, leastTotal + needs))));
    if (allowed < total) share(across, allowed);
  }
  // A pane's least size gives way where the room is short even for that, down to what its lists
  // need to scroll: the pane manager would otherwise widen the dock back to it.
  for (size_t d = 0; d < m_docks.GetCount(); ++d) {
    wxAuiDockInfo& dock = m_docks.Item(d);
    if (!sized(dock)) continue;
    const int room = std::max(floor, dock.size - frameOf(dock));
    for (size_t p = 0; p < dock.panes.GetCount(); ++p) {
      wxAuiPaneInfo& pane = *dock.panes.Item(p);
      int& least = dock.IsHorizontal() ? pane.min_size.y : pane.min_size.x;
      least = std::min(least, room);
      paneLeast_[pane.window].given = pane.min_size;
    }
  }
  bool changed = false;
  for (size_t d = 0; d < m_docks.GetCount(); ++d) {
    const wxAuiDockInfo& dock = m_docks.Item(d);
    if (!sized(dock)) continue;
    widths[keyOf(dock)].shown = dock.size;
    changed = changed || before[keyOf(dock)] != dock.size;
  }
  // A dock gone takes its wanted width with it.
  widths_ = std::move(widths);
  return changed;
}

wxString FrameAuiManager::savePerspectiveAsWanted() {
  std::vector<std::pair<wxAuiDockInfo*, int>> shown;
  for (size_t d = 0; d < m_docks.GetCount(); ++d) {
    wxAuiDockInfo& dock = m_docks.Item(d);
    if (dock.panes.IsEmpty()) continue;
    const int wanted = wantedDockWidth(dock.panes.Item(0)->window);
    if (wanted == dock.size) continue;
    shown.emplace_back(&dock, dock.size);
    dock.size = wanted;
  }
  const wxString perspective = SavePerspective();
  for (auto& [dock, size] : shown) dock->size = size;
  return perspective;
}

const wxAuiDockInfo* FrameAuiManager::findDock(const wxWindow* window) const {
  for (size_t d = 0; d < m_docks.GetCount(); ++d) {
    const wxAuiDockInfo& dock = m_docks.Item(d);
    for (size_t p = 0; p < dock.panes.GetCount(); ++p) {
      if (dock.panes.Item(p)->window == window) return &dock;
    }
  }
  return nullptr;
}

int FrameAuiManager::wantedDockWidth(const wxWindow* window) const {
  const wxAuiDockInfo* dock = findDock(window);
  if (dock == nullptr) return 0;
  auto it = widths_.find(keyOf(*dock));
  const bool squeezed =
      it != widths_.end() && (it->second.shown == dock->size ||
                              (dock->size == dock->min_size && it->second.shown < dock->size));
  return squeezed ? it->second.wanted : dock->size;
}

wxRect FrameAuiManager::sashRect(const wxWindow* window) const {
  const wxAuiDockInfo* dock = findDock(window);
  if (dock == nullptr) return {};
  for (size_t i = 0; i < m_uiParts.GetCount(); ++i) {
    const wxAuiDockUIPart& part = m_uiParts.Item(i);
    if (part.type == wxAuiDockUIPart::typeDockSizer && part.dock == dock) {
      return wxRect(m_frame->ClientToScreen(part.rect.GetPosition()), part.rect.GetSize());
    }
  }
  return {};
}

wxRect FrameAuiManager::dockRect(const wxWindow* window) const {
  const wxAuiDockInfo* dock = findDock(window);
  return dock == nullptr ? wxRect() : dock->rect;
}

int FrameAuiManager::dockWidth(const wxWindow* window) const {
  const wxAuiDockInfo* dock = findDock(window);
  return dock == nullptr ? 0 : dock->size;
}

void FrameAuiManager::setDockWidth(const wxWindow* window, int width) {
  auto* dock = const_cast<wxAuiDockInfo*>(findDock(window));
  if (dock == nullptr) return;
  dock->size = width;
  widths_.erase(keyOf(*dock));
}

const wxAuiDockUIPart* FrameAuiManager::findPart(const wxWindow* window, int type,
                                                 int button) const {
  for (size_t i = 0; i < m_uiParts.GetCount(); ++i) {
    const wxAuiDockUIPart& part = m_uiParts.Item(i);
    if (part.type == type && part.pane != nullptr && part.pane->window == window &&
        (type != wxAuiDockUIPart::typePaneButton || part.button == button)) {
      return &part;
    }
  }
  return nullptr;
}

wxRect FrameAuiManager::captionRect(const wxWindow* window) const {
  const wxAuiDockUIPart* part = findPart(window, wxAuiDockUIPart::typeCaption, 0);
  if (part == nullptr || !part->pane->IsShown() || part->pane->IsFloating()) return {};
  return wxRect(m_frame->ClientToScreen(part->rect.GetPosition()), part->rect.GetSize());
}

wxRect FrameAuiManager::buttonRect(const wxWindow* window, int button) const {
  const wxAuiDockUIPart* part = findPart(window, wxAuiDockUIPart::typePaneButton, button);
  if (part == nullptr || !part->pane->IsShown() || part->pane->IsFloating()) return {};
  return wxRect(m_frame->ClientToScreen(part->rect.GetPosition()), part->rect.GetSize());
}

void FrameAuiManager::refreshCaption(const wxWindow* window) {
  const wxAuiPaneInfo& pane = GetPane(const_cast<wxWindow*>(window));
  if (!pane.IsOk()) return;
  // A floating pane's caption is its frame's title.
  if (pane.frame != nullptr) pane.frame->SetTitle(pane.caption);
  if (const wxAuiDockUIPart* part = findPart(window, wxAuiDockUIPart::typeCaption, 0)) {
    m_frame->RefreshRect(part->rect, false);
  }
}

wxAuiFloatingFrame* FrameAuiManager::CreateFloatingFrame(wxWindow* parent,
                                                         const wxAuiPaneInfo& pane) {
  return new FloatingPaneFrame(parent, this, pane);
}

bool FrameAuiManager::ProcessDockResult(wxAuiPaneInfo& target, const wxAuiPaneInfo& newPos) {
  // The hint is worked out on copies of the panes; the drop moves the managed pane itself.
  const bool dropped = &target == &GetPane(target.window);
  wxRect hint;
  if (joinsGroup && joinsGroup(target.window, dropped, &hint)) {
    if (dropped) return false;
    groupHint_ = hint;
  } else {
    groupHint_ = wxRect();
  }
  if (newPos.IsToolbar()) return wxAuiManager::ProcessDockResult(target, newPos);
  if (dropped) {
    // A pane docked beside the others: together they still leave the documents their room.
    CallAfter([this] {
      keepDocksWithinFrame();
      Update();
    });
  }
  // Beside the documents, never among them; inside the edge strips and under the ribbon, which
  // spans the frame.
  if (newPos.dock_direction == wxAUI_DOCK_CENTER) return false;
  wxAuiPaneInfo inside = newPos;
  inside.Layer(std::min(inside.dock_layer, PaneLayout::kOutermostPaneLayer));
  return wxAuiManager::ProcessDockResult(target, inside);
}

void FrameAuiManager::ShowHint(const wxRect& rect) {
  wxAuiManager::ShowHint(groupHint_.IsEmpty() ? rect : groupHint_);
}

DockingManager::DockingManager(wxWindow* frame, FrameAuiManager& aui, UIManager* uiManager,
                               std::shared_ptr<RouteHandler> routeHandler,
                               std::shared_ptr<GridLogger> messageLog)
    : frame_(frame),
      aui_(aui),
      uiManager_(uiManager),
      routeHandler_(std::move(routeHandler)),
      messageLog_(std::move(messageLog)),
      layout_(frame, aui) {
  layout_.onClosed = [this](wxWindow* pane) {
    if (pane == deviceList_ && uiManager_) uiManager_->clearDeviceSelection();
  };
}

DockingManager::~DockingManager() { destroyPanes(); }

bool DockingManager::dataPanes() const {
  return uiManager_ != nullptr && uiManager_->getSettings().dataPanesAvailable();
}

bool DockingManager::createDockingWindows() {
  // The docks may take more than the toolkit's third of the window: the device list needs its
  // columns and the property values beside them.
  aui_.SetDockSizeConstraint(kMostOfWidth, 0.5);
  layout_.createGroup(frame_->FromDIP(wxSize(600, 400)), frame_->FromDIP(wxSize(kLeastWidth, 150)));
  layout_.dockGroupAtHome();
  createN2KDevicesWindow();
  createOutputWindow();
  createDataViewWindow();
  aui_.Update();
  // Back in its first place, the group takes its share again.
  sharing_ = true;
  sharedWidth_ = 0;
  return true;
}

void DockingManager::createN2KDevicesWindow() {
  auto* pane = new DeviceListPane("Grid N2K Device List", 341, "N2K_SplitterRatio");
  pane->createPane(notebook());
  if (!pane->GetHandle()) {
    delete pane;
    return;
  }
  deviceList_ = pane;
  layout_.addPage(pane, kDeviceListCaption, "DeviceList", false);
  pane->deviceGrid()->keepScrollbarsInView();
  // Squeezed into a dock at the top or bottom, its filters and the list's header and rows; so
  // too over the properties in a narrow dock.
  const int listHeight = pane->deviceGrid()->heightForRows(kLeastRows);
  pane->setLeastListHeight(listHeight);
  layout_.setLeastHeight(pane, DeviceListPane::kFilterBarHeight + listHeight);
  layout_.setLeastHeightAtWidth(pane,
                                [pane](int width) { return pane->leastHeightAtWidth(width); });
  if (uiManager_) pane->setContextMenuProvider(&uiManager_->getMenusObserver());
  pane->setHiddenColumns({2});
  // The properties show no box for a number out of its bounds: the message log says why it was
  // not sent.
  std::weak_ptr<GridLogger> weakLog = messageLog_;
  pane->propertyGrid()->setRefusalHandler(
      [weakLog](const std::string& property, const std::string& text, const std::string& reason) {
        if (auto log = weakLog.lock()) {
          log->log(kRefusedCode, "Change '" + property + "' to '" + text + "' refused: " + reason,
                   "");
        }
      });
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
  if (!pane->createPane(notebook()) && !pane->GetHandle()) {
    delete pane;
    return;
  }
  output_ = pane;
  layout_.addPage(pane, kOutputCaption, "Output", true);
  pane->list()->keepScrollbarsInView();
  layout_.setLeastHeight(pane, pane->list()->heightForRows(kLeastRows));
  if (messageLog_) {
    messageLog_->addObserver(pane);
    pane->onGridChanged(messageLog_);
  }
}

void DockingManager::createDataViewWindow() {
  if (!dataPanes()) return;
  auto* pane = new DataViewPane(383);
  if (!pane->createPane(notebook())) {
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
  layout_.addPage(pane, kDataViewCaption, "DataView", true);
  pane->listHalf()->list()->keepScrollbarsInView();
  pane->detailHalf()->list()->keepScrollbarsInView();
  layout_.setLeastHeight(pane, pane->listHalf()->list()->heightForRows(kLeastRows));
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
  // Out of the group, its own pane or an edge first: a floating one's frame goes with it.
  layout_.remove(pane);
  pane->Destroy();
}

bool DockingManager::showPane(wxWindow* pane, bool activate) {
  return layout_.show(pane, activate);
}

void DockingManager::showAllPanes() {
  if (dataPanes()) showPane(dataView_);
  showPane(deviceList_);
  showPane(output_);
}

bool DockingManager::owns(const wxWindow* window) const {
  for (; window != nullptr && window != frame_; window = window->GetParent()) {
    if (window == deviceList_ || window == output_ || window == dataView_ || layout_.owns(window)) {
      return true;
    }
  }
  return false;
}

void DockingManager::saveWorkspace() {
  FileAppSettings settings;
  layout_.save(settings.file(), kWorkspaceSection);
  // A drag of the dock's edge is seen here too: it sends the frame no size event.
  // A group hidden or closed keeps the width it went with; one not shown at all this session
  // keeps what the stored layout said.
  const bool shared = sharing_ && notebook() != nullptr &&
                      (sharedWidth_ == 0 || layout_.dockWidthOf(notebook()) == sharedWidth_);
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
  if (!sharing_ || !notebook() || !deviceList_ || frameWidth <= 0) return false;
  const wxAuiPaneInfo& group = aui_.GetPane(notebook());
  // Only a dock beside the documents has a width to share.
  if (!group.IsOk() || !group.IsShown() || group.IsFloating() ||
      (group.dock_direction != wxAUI_DOCK_LEFT && group.dock_direction != wxAUI_DOCK_RIGHT)) {
    return false;
  }
  // A window too small for it shows the dock narrower, which is no drag of the user's.
  const int now = aui_.wantedDockWidth(notebook());
  if (now == 0) return false;  // closed or floating
  if (sharedWidth_ != 0 && now != sharedWidth_) {
    // The user dragged the dock's edge: that width stays.
    sharing_ = false;
    return false;
  }
  const int least = notebook()->FromDIP(kLeastWidth);
  const int width = std::max(least, std::min(deviceList_->widthForMainColumns(),
                                             static_cast<int>(kSharedWidth * frameWidth)));
  sharedWidth_ = width;
  if (width == now) return false;
  aui_.setDockWidth(notebook(), width);
  aui_.keepDocksWithinFrame();
  aui_.Update();
  return true;
}

void DockingManager::resetToDefaultLayout() {
  frame_->Freeze();
  applyLayout(kDefaultLayoutSection);
  aui_.Update();
  frame_->Thaw();
  frame_->Refresh(true);
}

bool DockingManager::applyLayout(const std::string& section) {
  FileAppSettings settings;
  return layout_.load(settings.file(), section);
}

}  // namespace Pelorvane::Quayset
