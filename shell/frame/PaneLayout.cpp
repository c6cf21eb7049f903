#include "shell/frame/PaneLayout.h"

#include <gtk/gtk.h>
#include <wx/aui/auibook.h>
#include <wx/dcmemory.h>
#include <wx/display.h>
#include <wx/settings.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <utility>

#include "foundation/SettingsFile.h"
#include "shell/frame/DockingManager.h"

namespace Pelorvane::Quayset {

namespace {

constexpr const char* kPerspectiveKey = "Perspective";
constexpr const char* kPagesKey = "Pages";
constexpr const char* kActiveKey = "ActivePage";
constexpr const char* kHiddenKey = "HiddenAtEdge";
// "<name>=<width>,...": the dock widths of panes hidden at an edge or closed, which the stored
// layout cannot hold, as the pane manager keeps no dock for a pane not shown.
constexpr const char* kAwayWidthsKey = "AwayWidths";
// "<name>=<width>,...": the width its dock showed of a pane hidden at an edge, less than the one
// it asks for where the window squeezed the dock; the pane slides out at it.
constexpr const char* kShownAtEdgeKey = "ShownAtEdge";
// "<width>x<height>": the work area of the screen the layout was stored on.
constexpr const char* kWorkAreaKey = "WorkArea";
// A strip's buttons, one per pane in the order the panes were added.
constexpr int kFirstEdgeTool = 30100;

std::vector<std::string> splitNames(const std::string& text) {
  std::vector<std::string> names;
  std::stringstream in(text);
  for (std::string name; std::getline(in, name, ',');) {
    if (!name.empty()) names.push_back(name);
  }
  return names;
}

std::string joinNames(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) {
    if (!text.empty()) text += ',';
    text += name;
  }
  return text;
}

// The panes a stored layout names: "name=<name>;" opens each pane's part of it.
std::set<std::string> perspectivePaneNames(const std::string& perspective) {
  std::set<std::string> names;
  std::stringstream in(perspective);
  for (std::string part; std::getline(in, part, '|');) {
    if (!part.starts_with("name=")) continue;
    names.insert(part.substr(5, part.find(';') - 5));
  }
  return names;
}

const char* edgeName(int direction) {
  switch (direction) {
    case wxAUI_DOCK_LEFT:
      return "EdgeLeft";
    case wxAUI_DOCK_RIGHT:
      return "EdgeRight";
    case wxAUI_DOCK_TOP:
      return "EdgeTop";
    default:
      return "EdgeBottom";
  }
}

// A strip's button shows its pane's caption; along the left and right edges it reads top to
// bottom, as the strip runs.
wxBitmap captionPicture(const wxWindow* window, const wxString& caption, bool vertical) {
  wxMemoryDC measure;
  measure.SetFont(window->GetFont());
  const wxSize text = measure.GetTextExtent(caption);
  const wxSize margin = window->FromDIP(wxSize(6, 3));
  wxBitmap canvas(text.x + 2 * margin.x, text.y + 2 * margin.y, 24);
  {
    wxMemoryDC dc(canvas);
    dc.SetFont(window->GetFont());
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    dc.SetTextForeground(*wxBLACK);
    dc.DrawText(caption, margin.x, margin.y);
  }
  // Drawn black on white, the text becomes the alpha of the toolkit's text colour, so it sits on
  // whatever the strip draws behind it.
  wxImage image = canvas.ConvertToImage();
  image.InitAlpha();
  const wxColour ink = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT);
  for (int y = 0; y < image.GetHeight(); ++y) {
    for (int x = 0; x < image.GetWidth(); ++x) {
      image.SetAlpha(x, y, static_cast<unsigned char>(255 - image.GetRed(x, y)));
      image.SetRGB(x, y, ink.Red(), ink.Green(), ink.Blue());
    }
  }
  return wxBitmap(vertical ? image.Rotate90(true) : image);
}

// What a pane newly floated gets at most: two thirds of the screen, which a page of a dock the
// window's height would take.
wxSize mostForAFloatingPane(const wxRect& area) {
  return wxSize(area.width * 2 / 3, area.height * 2 / 3);
}

}  // namespace

PaneLayout::PaneLayout(wxWindow* frame, FrameAuiManager& aui)
    : frame_(frame), aui_(aui), slideOut_(frame, aui, slideOutHooks()) {}

PaneLayout::~PaneLayout() {
  // Its page back in the group before the group goes.
  slideOut_.slideBack();
  aui_.joinsGroup = nullptr;
  aui_.leastSizeOf = nullptr;
  aui_.leastHeightAtWidth = nullptr;
  aui_.drawingHeld = nullptr;
  aui_.Unbind(wxEVT_AUI_PANE_CLOSE, &PaneLayout::onPaneClose, this);
  aui_.Unbind(wxEVT_AUI_PANE_BUTTON, &PaneLayout::onPaneButton, this);
  if (group_) frame_->Unbind(wxEVT_SHOW, &PaneLayout::onFrameShown, this);
  if (waitingForMap_) frame_->Unbind(wxEVT_IDLE, &PaneLayout::floatOnceMapped, this);
  for (auto& [direction, strip] : edges_) {
    aui_.DetachPane(strip);
    strip->Destroy();
  }
  if (group_) {
    aui_.DetachPane(group_);
    group_->Destroy();
  }
}

void PaneLayout::createGroup(const wxSize& best, const wxSize& least) {
  if (group_) return;
  groupBest_ = best;
  groupLeast_ = least;
  group_ = new wxAuiNotebook(
      frame_, wxID_ANY, wxDefaultPosition, best,
      wxAUI_NB_TOP | wxAUI_NB_TAB_MOVE | wxAUI_NB_SCROLL_BUTTONS | wxAUI_NB_CLOSE_ON_ACTIVE_TAB);
  group_->Bind(wxEVT_AUINOTEBOOK_PAGE_CLOSE, &PaneLayout::onPageClose, this);
  group_->Bind(wxEVT_AUINOTEBOOK_PAGE_CHANGED, [this](wxAuiNotebookEvent& event) {
    event.Skip();
    updateGroupCaption();
  });
  group_->Bind(wxEVT_AUINOTEBOOK_END_DRAG, &PaneLayout::onTabDragEnd, this);
  aui_.AddPane(group_, wxAuiPaneInfo().Name(kGroupName).Left().Layer(1));
  applyStyle(aui_.GetPane(group_));
  aui_.Bind(wxEVT_AUI_PANE_CLOSE, &PaneLayout::onPaneClose, this);
  aui_.Bind(wxEVT_AUI_PANE_BUTTON, &PaneLayout::onPaneButton, this);
  frame_->Bind(wxEVT_SHOW, &PaneLayout::onFrameShown, this);
  aui_.drawingHeld = [this] { return cover_.covering(); };
  aui_.leastSizeOf = [this](const wxWindow* pane) {
    return pane == group_ || ownPane(pane) ? leastSize(pane) : wxSize();
  };
  aui_.leastHeightAtWidth = [this](const wxWindow* pane, int width) {
    return pane == group_ || ownPane(pane) ? leastHeightAtWidth(pane, width) : 0;
  };
  aui_.joinsGroup = [this](wxWindow* pane, bool dropped, wxRect* hint) {
    if (!pointerOnGroup(pane)) return false;
    *hint = group_->GetScreenRect().Union(aui_.captionRect(group_));
    if (dropped) {
      // Not from inside the pane manager's own handling of the drop, which still uses the pane.
      frame_->CallAfter([this, pane] {
        if (ownPane(pane)) join(pane);
      });
    }
    return true;
  };
}

wxSize PaneLayout::leastSize(const wxWindow* paneWindow) const {
  const auto heightOf = [&](const Pane& pane) {
    return pane.leastHeight > 0 ? pane.leastHeight : groupLeast_.y;
  };
  // A page keeps its least size in the group too, below the group's tabs: the group as tall as
  // its tallest page needs.
  if (group_ != nullptr && paneWindow == group_) {
    int height = 0;
    for (const Pane& pane : panes_) {
      if (inGroup(pane.window)) height = std::max(height, heightOf(pane));
    }
    // The tabs and the line below them.
    const int tabs = group_->GetTabCtrlHeight() + group_->FromDIP(2);
    return wxSize(groupLeast_.x, (height > 0 ? height : groupLeast_.y) + tabs);
  }
  if (const Pane* pane = find(paneWindow)) return wxSize(groupLeast_.x, heightOf(*pane));
  return groupLeast_;
}

int PaneLayout::leastHeightAtWidth(const wxWindow* paneWindow, int width) const {
  const auto heightOf = [&](const Pane& pane) {
    return pane.leastHeightAtWidth ? pane.leastHeightAtWidth(width) : leastSize(pane.window).y;
  };
  if (group_ != nullptr && paneWindow == group_) {
    int height = 0;
    for (const Pane& pane : panes_) {
      if (inGroup(pane.window)) height = std::max(height, heightOf(pane));
    }
    return std::max(height + group_->GetTabCtrlHeight() + group_->FromDIP(2), leastSize(group_).y);
  }
  const Pane* pane = find(paneWindow);
  return pane == nullptr ? 0 : heightOf(*pane);
}

void PaneLayout::setLeastHeightAtWidth(wxWindow* window, std::function<int(int width)> height) {
  if (Pane* pane = find(window)) pane->leastHeightAtWidth = std::move(height);
}

void PaneLayout::setLeastHeight(wxWindow* window, int height) {
  Pane* pane = find(window);
  if (pane == nullptr) return;
  pane->leastHeight = height;
  if (ownPane(window)) aui_.GetPane(window).MinSize(leastSize(window));
  if (group_) aui_.GetPane(group_).MinSize(leastSize(group_));
}

void PaneLayout::applyStyle(wxAuiPaneInfo& info) const {
  info.CaptionVisible(true)
      .CloseButton(true)
      .MinimizeButton(false)
      .MaximizeButton(false)
      .PinButton(true)
      .Floatable(true)
      .Movable(true)
      .Dockable(true)
      .DestroyOnClose(false)
      .BestSize(groupBest_)
      .MinSize(leastSize(info.window));
  if (info.floating_size == wxDefaultSize) info.FloatingSize(groupBest_);
}

wxAuiPaneInfo PaneLayout::ownPaneInfo(const Pane& pane) const {
  wxAuiPaneInfo info;
  info.Name(wxString::FromUTF8(pane.name)).Caption(wxString::FromUTF8(pane.caption));
  applyStyle(info);
  return info;
}

void PaneLayout::dockGroupAtHome() {
  if (!group_) return;
  slideOut_.slideBack();
  std::set<int> directions;
  for (auto it = hidden_.begin(); it != hidden_.end();) {
    if (it->second.paneWindow == group_) {
      directions.insert(it->second.direction);
      it = hidden_.erase(it);
    } else {
      ++it;
    }
  }
  for (int direction : directions) rebuildEdge(direction);
  std::erase(waitingToFloat_, group_);
  closedWidth_.erase(group_);
  applyStyle(aui_.GetPane(group_).Left().Layer(1).Row(0).Position(0).Dock().Show());
}

PaneLayout::Pane* PaneLayout::find(const wxWindow* window) {
  auto it = std::find_if(panes_.begin(), panes_.end(),
                         [&](const Pane& pane) { return pane.window == window; });
  return it == panes_.end() ? nullptr : &*it;
}

const PaneLayout::Pane* PaneLayout::find(const wxWindow* window) const {
  return const_cast<PaneLayout*>(this)->find(window);
}

PaneLayout::Pane* PaneLayout::findByName(const std::string& name) {
  for (Pane& pane : panes_) {
    if (pane.name == name || pane.caption == name) return &pane;
  }
  return nullptr;
}

std::vector<wxWindow*> PaneLayout::managedPanes() const {
  std::vector<wxWindow*> windows;
  if (group_) windows.push_back(group_);
  for (const Pane& pane : panes_) {
    if (ownPane(pane.window)) windows.push_back(pane.window);
  }
  return windows;
}

bool PaneLayout::inGroup(const wxWindow* window) const {
  return group_ && window && group_->GetPageIndex(const_cast<wxWindow*>(window)) != wxNOT_FOUND;
}

bool PaneLayout::ownPane(const wxWindow* window) const {
  return window && find(window) && aui_.GetPane(const_cast<wxWindow*>(window)).IsOk();
}

bool PaneLayout::hiddenAtEdge(const wxWindow* window) const {
  return hidden_.count(const_cast<wxWindow*>(window)) > 0;
}

wxAuiToolBar* PaneLayout::edge(int direction) const {
  auto it = edges_.find(direction);
  return it == edges_.end() ? nullptr : it->second;
}

bool PaneLayout::owns(const wxWindow* window) const {
  if (window != nullptr && window == group_) return true;
  return std::any_of(edges_.begin(), edges_.end(),
                     [&](const auto& strip) { return strip.second == window; });
}

size_t PaneLayout::placeInGroup(const wxWindow* window) const {
  size_t index = 0;
  for (const Pane& pane : panes_) {
    if (pane.window == window) break;
    if (inGroup(pane.window)) ++index;
  }
  return index;
}

void PaneLayout::insertInGroup(Pane& pane, bool activate) {
  if (pane.window->GetParent() != group_) pane.window->Reparent(group_);
  group_->InsertPage(placeInGroup(pane.window), pane.window, wxString::FromUTF8(pane.caption),
                     activate);
}

void PaneLayout::takeOutOfGroup(Pane& pane) {
  const int index = group_ ? group_->GetPageIndex(pane.window) : wxNOT_FOUND;
  if (index != wxNOT_FOUND) group_->RemovePage(static_cast<size_t>(index));
  pane.window->Hide();
}

void PaneLayout::makeOwnPane(Pane& pane) {
  takeOutOfGroup(pane);
  pane.window->Reparent(frame_);
  aui_.AddPane(pane.window, ownPaneInfo(pane));
}

void PaneLayout::dropOwnPane(Pane& pane) {
  // A floating pane's frame goes, and the window comes back to the main frame.
  aui_.DetachPane(pane.window);
  pane.window->Hide();
}

void PaneLayout::addPage(wxWindow* window, const std::string& caption, const std::string& name,
                         bool activate) {
  panes_.push_back({window, caption, name, 0, {}});
  insertInGroup(panes_.back(), activate);
  // The tabs have their height once there is a page to show.
  aui_.GetPane(group_).MinSize(leastSize(group_));
  afterGroupChange();
}

void PaneLayout::remove(wxWindow* window) {
  Pane* pane = find(window);
  if (!pane) return;
  slideOut_.slideBack();
  std::erase(waitingToFloat_, window);
  closedWidth_.erase(window);
  if (auto it = hidden_.find(window); it != hidden_.end()) {
    const int direction = it->second.direction;
    hidden_.erase(it);
    rebuildEdge(direction);
  }
  if (ownPane(window)) {
    dropOwnPane(*pane);
  } else {
    takeOutOfGroup(*pane);
  }
  panes_.erase(panes_.begin() + (pane - panes_.data()));
  // The strips' buttons are numbered by the panes' order.
  std::vector<int> directions;
  for (const auto& [direction, strip] : edges_) directions.push_back(direction);
  for (int direction : directions) rebuildEdge(direction);
  afterGroupChange();
}

// The group shows while it has pages and is not hidden at an edge; its caption names the page
// in front, and only that page is drawn.
void PaneLayout::afterGroupChange() {
  if (!group_) return;
  const bool atEdge = std::any_of(hidden_.begin(), hidden_.end(), [&](const auto& entry) {
    return entry.second.paneWindow == group_;
  });
  const bool waiting =
      std::find(waitingToFloat_.begin(), waitingToFloat_.end(), group_) != waitingToFloat_.end();
  // As tall as the pages it holds now need.
  aui_.GetPane(group_).MinSize(leastSize(group_));
  aui_.GetPane(group_).Show(group_->GetPageCount() > 0 && !atEdge && !waiting);
  showSelectedPageOnly();
  updateGroupCaption();
}

// The notebook takes a choice of the page already in front for a click on its tab, and gives its
// tab strip the keyboard, shown or not: a strip hidden with its group then has the toolkit's focus
// without being on the screen, and the toolkit complains as the window gains or loses the focus.
void PaneLayout::bringToFront(wxWindow* page) {
  const int index = group_->GetPageIndex(page);
  if (index != wxNOT_FOUND && index != group_->GetSelection()) {
    group_->SetSelection(static_cast<size_t>(index));
  }
}

// The notebook shows and hides pages only when the selection changes: a page put back or added
// while another stays selected would otherwise be drawn over it.
void PaneLayout::showSelectedPageOnly() {
  const int selected = group_->GetSelection();
  for (size_t i = 0; i < group_->GetPageCount(); ++i) {
    group_->GetPage(i)->Show(static_cast<int>(i) == selected);
  }
}

void PaneLayout::updateGroupCaption() {
  const int selected = group_->GetSelection();
  const wxString caption =
      selected == wxNOT_FOUND ? wxString() : group_->GetPageText(static_cast<size_t>(selected));
  wxAuiPaneInfo& info = aui_.GetPane(group_);
  if (info.caption == caption) return;
  info.Caption(caption);
  aui_.refreshCaption(group_);
}

bool PaneLayout::show(wxWindow* window, bool activate) {
  Pane* pane = find(window);
  if (!pane || !group_) return false;
  // A page closed from a group hidden at its edge goes back to the group, and to its strip.
  const auto groupAtEdge = std::find_if(hidden_.begin(), hidden_.end(), [&](const auto& entry) {
    return entry.second.paneWindow == group_;
  });
  if (!hiddenAtEdge(window) && !ownPane(window) && !inGroup(window) &&
      groupAtEdge != hidden_.end()) {
    slideOut_.slideBack();
    const Hidden where = groupAtEdge->second;
    insertInGroup(*pane, false);
    hidden_[window] = where;
    rebuildEdge(where.direction);
    afterGroupChange();
    aui_.Update();
  }
  if (hiddenAtEdge(window)) {
    if (activate) slideOut_.slideOut(window, true);
    return true;
  }
  slideOut_.slideBack();
  if (ownPane(window)) {
    aui_.GetPane(window).Show();
    window->Show();
  } else {
    if (!inGroup(window)) insertInGroup(*pane, false);
    if (activate) bringToFront(window);
  }
  afterGroupChange();
  aui_.Update();
  // The pane manager let the dock go with its last pane: it comes back at the width it had.
  wxWindow* paneWindow = ownPane(window) ? window : group_;
  if (auto it = closedWidth_.find(paneWindow); it != closedWidth_.end()) {
    if (aui_.GetPane(paneWindow).IsShown()) {
      aui_.setDockWidth(paneWindow, it->second);
      closedWidth_.erase(it);
    }
  }
  // A dock made again beside the others leaves the documents their room.
  aui_.keepDocksWithinFrame();
  aui_.Update();
  return true;
}

void PaneLayout::close(wxWindow* window) {
  if (!find(window)) return;
  slideOut_.slideBack();
  // A page closed from its strip leaves it; the last to go keeps the width its dock had.
  const auto atEdge = hidden_.find(window);
  const bool wasAtEdge = atEdge != hidden_.end();
  if (wasAtEdge) {
    const Hidden where = atEdge->second;
    forgetHidden(window);
    const bool last = std::none_of(hidden_.begin(), hidden_.end(), [&](const auto& entry) {
      return entry.second.paneWindow == where.paneWindow;
    });
    if (last && where.dockSize > 0) closedWidth_[where.paneWindow] = where.dockSize;
  }
  if (ownPane(window)) {
    if (!wasAtEdge) keepClosedWidth(window);
    aui_.ClosePane(aui_.GetPane(window));
  } else {
    const int index = group_->GetPageIndex(window);
    if (index == wxNOT_FOUND) return;
    if (group_->GetPageCount() == 1 && !wasAtEdge) keepClosedWidth(group_);
    group_->RemovePage(static_cast<size_t>(index));
    window->Hide();
    afterGroupChange();
  }
  aui_.Update();
  if (onClosed) onClosed(window);
}

void PaneLayout::keepClosedWidth(wxWindow* paneWindow) {
  const int width = aui_.wantedDockWidth(paneWindow);
  if (width > 0) {
    closedWidth_[paneWindow] = width;
  } else {
    closedWidth_.erase(paneWindow);
  }
}

void PaneLayout::floatAt(wxWindow* window, const wxPoint& screenPoint) {
  Pane* pane = find(window);
  if (!pane) return;
  slideOut_.slideBack();
  forgetHidden(window);
  // As large as it was shown, but no more than a floating pane gets, and never smaller than it can
  // be used.
  wxSize size = window->GetSize();
  size.DecTo(mostForAFloatingPane(wxDisplay(frame_).GetClientArea()));
  size.IncTo(groupLeast_);
  if (!ownPane(window)) makeOwnPane(*pane);
  aui_.GetPane(window).Float().FloatingPosition(screenPoint).FloatingSize(size).Show();
  window->Show();
  afterGroupChange();
  keepFloatingOnScreen(false);
  aui_.Update();
}

void PaneLayout::join(wxWindow* window) {
  Pane* pane = find(window);
  if (!pane || !ownPane(window)) return;
  slideOut_.slideBack();
  forgetHidden(window);
  dropOwnPane(*pane);
  insertInGroup(*pane, true);
  afterGroupChange();
  aui_.Update();
}

void PaneLayout::hideToEdge(wxWindow* paneWindow) {
  // Seen once, as it ends up: the strip made and the docks laid out again would each draw the
  // frame, the documents with it.
  LayoutCover::Hold covered(cover_);
  slideOut_.slideBack();
  const wxAuiPaneInfo& info = aui_.GetPane(paneWindow);
  if (!info.IsOk() || !info.IsShown() || info.IsFloating() ||
      info.dock_direction == wxAUI_DOCK_CENTER || info.dock_direction == wxAUI_DOCK_NONE) {
    return;
  }
  std::vector<wxWindow*> pages;
  if (paneWindow == group_) {
    for (size_t i = 0; i < group_->GetPageCount(); ++i) pages.push_back(group_->GetPage(i));
  } else if (find(paneWindow)) {
    pages.push_back(paneWindow);
  }
  if (pages.empty()) return;
  const int dockSize = aui_.wantedDockWidth(paneWindow);
  const int shownSize = aui_.dockWidth(paneWindow);
  aui_.GetPane(paneWindow).Hide();
  for (wxWindow* page : pages) {
    hidden_[page] = {paneWindow, info.dock_direction, dockSize, shownSize};
  }
  rebuildEdge(info.dock_direction);
  afterGroupChange();
  aui_.Update();
}

// The page's button was pressed: its pane (or its whole group) comes back where it was docked,
// with this page in front.
void PaneLayout::dockAgain(wxWindow* page) {
  if (hiddenAtEdge(page)) bringBack(page);
}

void PaneLayout::bringBack(wxWindow* page) {
  auto it = hidden_.find(page);
  if (it == hidden_.end()) return;
  LayoutCover::Hold covered(cover_);
  slideOut_.slideBack();
  const Hidden where = it->second;
  for (auto each = hidden_.begin(); each != hidden_.end();) {
    each = each->second.paneWindow == where.paneWindow ? hidden_.erase(each) : std::next(each);
  }
  rebuildEdge(where.direction);
  aui_.GetPane(where.paneWindow).Show();
  if (where.paneWindow == group_) bringToFront(page);
  afterGroupChange();
  aui_.Update();
  // The pane manager let its dock go while it was hidden: it comes back at the width it had, and
  // beside the other docks it still leaves the documents their room.
  if (where.dockSize > 0) aui_.setDockWidth(where.paneWindow, where.dockSize);
  aui_.keepDocksWithinFrame();
  aui_.Update();
}

PaneSlideOut::Hooks PaneLayout::slideOutHooks() {
  PaneSlideOut::Hooks hooks;
  hooks.pageAt = [this](const wxWindow* window, const wxPoint& at) { return pageAt(window, at); };
  hooks.buttonRect = [this](wxWindow* page) { return stripButton(page); };
  hooks.placeOf = [this](wxWindow* page) { return placeOf(page); };
  hooks.lend = [this](wxWindow* page) { lend(page); };
  hooks.giveBack = [this](wxWindow* page) { giveBack(page); };
  hooks.dock = [this](wxWindow* page) { dockAgain(page); };
  hooks.close = [this](wxWindow* page) { close(page); };
  return hooks;
}

wxWindow* PaneLayout::pageAt(const wxWindow* strip, const wxPoint& at) const {
  for (const auto& [direction, each] : edges_) {
    if (each != strip) continue;
    const wxAuiToolBarItem* tool = each->FindToolByPosition(at.x, at.y);
    if (tool == nullptr) return nullptr;
    const size_t index = static_cast<size_t>(tool->GetId() - kFirstEdgeTool);
    return index < panes_.size() && hiddenAtEdge(panes_[index].window) ? panes_[index].window
                                                                       : nullptr;
  }
  return nullptr;
}

wxRect PaneLayout::stripButton(wxWindow* page) const {
  auto it = hidden_.find(page);
  const Pane* pane = find(page);
  wxAuiToolBar* strip = it == hidden_.end() ? nullptr : edge(it->second.direction);
  if (strip == nullptr || pane == nullptr) return {};
  const wxRect rect = strip->GetToolRect(kFirstEdgeTool + static_cast<int>(pane - panes_.data()));
  return rect.IsEmpty() ? rect : wxRect(strip->ClientToScreen(rect.GetPosition()), rect.GetSize());
}

std::optional<PaneSlideOut::Place> PaneLayout::placeOf(wxWindow* page) const {
  auto it = hidden_.find(page);
  const Pane* pane = find(page);
  wxAuiToolBar* strip = it == hidden_.end() ? nullptr : edge(it->second.direction);
  if (strip == nullptr || pane == nullptr) return std::nullopt;
  PaneSlideOut::Place place;
  place.caption = wxString::FromUTF8(pane->caption);
  place.direction = it->second.direction;
  place.stripDock = aui_.dockRect(strip);
  if (place.stripDock.IsEmpty()) place.stripDock = strip->GetRect();
  const bool vertical = place.direction == wxAUI_DOCK_LEFT || place.direction == wxAUI_DOCK_RIGHT;
  // Out at the size it was seen docked; docked again, it asks for the size it wanted.
  const Hidden& where = it->second;
  place.across = where.shownSize > 0  ? where.shownSize
                 : where.dockSize > 0 ? where.dockSize
                                      : (vertical ? groupBest_.x : groupBest_.y);
  return place;
}

// A page of the group leaves it while it is out, the page in front as it was kept; a pane of its
// own is already hidden.
void PaneLayout::lend(wxWindow* page) {
  Pane* pane = find(page);
  if (pane == nullptr || !inGroup(page)) return;
  frontBeforeLent_ = group_->GetCurrentPage();
  takeOutOfGroup(*pane);
}

void PaneLayout::giveBack(wxWindow* page) {
  Pane* pane = find(page);
  if (pane == nullptr) return;
  if (ownPane(page)) {
    page->Reparent(frame_);
    page->Hide();
    return;
  }
  insertInGroup(*pane, false);
  wxWindow* front = std::exchange(frontBeforeLent_, nullptr);
  bringToFront(front != nullptr && inGroup(front) ? front : page);
  afterGroupChange();
}

bool PaneLayout::forgetHidden(wxWindow* page) {
  auto it = hidden_.find(page);
  if (it == hidden_.end()) return false;
  const int direction = it->second.direction;
  hidden_.erase(it);
  rebuildEdge(direction);
  return true;
}

void PaneLayout::clearEdges() {
  slideOut_.slideBack();
  hidden_.clear();
  while (!edges_.empty()) rebuildEdge(edges_.begin()->first);
}

void PaneLayout::rebuildEdge(int direction) {
  // A strip sized draws itself, and the documents beneath it, at once.
  LayoutCover::Hold covered(cover_);
  std::vector<const Pane*> pages;
  for (const Pane& pane : panes_) {
    auto it = hidden_.find(pane.window);
    if (it != hidden_.end() && it->second.direction == direction) pages.push_back(&pane);
  }
  auto it = edges_.find(direction);
  if (pages.empty()) {
    if (it != edges_.end()) {
      aui_.DetachPane(it->second);
      it->second->Destroy();
      edges_.erase(it);
    }
    return;
  }
  const bool vertical = direction == wxAUI_DOCK_LEFT || direction == wxAUI_DOCK_RIGHT;
  wxAuiToolBar* strip = it == edges_.end() ? nullptr : it->second;
  if (!strip) {
    strip = new wxAuiToolBar(
        frame_, wxID_ANY, wxDefaultPosition, wxDefaultSize,
        wxAUI_TB_PLAIN_BACKGROUND | (vertical ? wxAUI_TB_VERTICAL : wxAUI_TB_HORIZONTAL));
    strip->Bind(wxEVT_TOOL, [this](wxCommandEvent& event) {
      const size_t index = static_cast<size_t>(event.GetId() - kFirstEdgeTool);
      if (index >= panes_.size()) return;
      // Out with the keyboard, as a show command brings it; not from inside the strip's own
      // event, which the strip may still be handling.
      wxWindow* page = panes_[index].window;
      frame_->CallAfter([this, page] {
        if (find(page)) slideOut_.slideOut(page, true);
      });
    });
    aui_.AddPane(strip, wxAuiPaneInfo()
                            .Name(edgeName(direction))
                            .ToolbarPane()
                            .Direction(direction)
                            .Layer(kEdgeLayer)
                            .Gripper(false)
                            .Floatable(false)
                            .Movable(false)
                            .DockFixed());
    edges_[direction] = strip;
  }
  strip->ClearTools();
  for (const Pane* pane : pages) {
    const wxString caption = wxString::FromUTF8(pane->caption);
    const int id = kFirstEdgeTool + static_cast<int>(pane - panes_.data());
    // No tooltip: the button shows the caption, and its pane comes out where the tip would.
    strip->AddTool(id, caption, captionPicture(strip, caption, vertical), wxString());
  }
  strip->Realize();
  aui_.GetPane(strip).BestSize(strip->GetBestSize()).Show();
}

bool PaneLayout::pointerOnGroup(const wxWindow* dragged) const {
  if (!group_ || dragged == group_ || !find(dragged)) return false;
  const wxAuiPaneInfo& info = aui_.GetPane(group_);
  if (!info.IsShown() || info.IsFloating() || group_->GetPageCount() == 0) return false;
  wxRect tabs = group_->GetScreenRect();
  tabs.height = group_->GetTabCtrlHeight();
  const wxPoint at = wxGetMousePosition();
  return tabs.Contains(at) || aui_.captionRect(group_).Contains(at);
}

// A layout stored on a larger screen, or a pane floated off it, comes back whole on this one; from
// a larger screen, a floating pane gets no more than a pane floated here, so the main window stays
// in view beside it.
void PaneLayout::keepFloatingOnScreen(std::optional<bool> fromLargerScreen) {
  const wxRect area = wxDisplay(frame_).GetClientArea();
  // Its title bar, which the window manager adds, fits too.
  const wxSize fits = area.GetSize() - wxSize(0, frame_->FromDIP(24));
  for (wxWindow* window : managedPanes()) {
    wxAuiPaneInfo& info = aui_.GetPane(window);
    if (!info.IsFloating()) continue;
    wxSize size = info.floating_size == wxDefaultSize ? groupBest_ : info.floating_size;
    // A layout that does not say where it was stored came from a larger screen when a pane of it
    // does not fit this one.
    if (fromLargerScreen.value_or(size.x > fits.x || size.y > fits.y)) {
      size.DecTo(mostForAFloatingPane(area));
    }
    size.DecTo(fits);
    wxPoint at = info.floating_pos == wxDefaultPosition ? area.GetPosition() : info.floating_pos;
    at.x = std::clamp(at.x, area.x, area.GetRight() + 1 - size.x);
    at.y = std::clamp(at.y, area.y, area.GetBottom() + 1 - size.y);
    info.FloatingPosition(at).FloatingSize(size);
    if (info.frame) info.frame->SetSize(wxRect(at, size));
  }
}

void PaneLayout::onPageClose(wxAuiNotebookEvent& event) {
  // A closed pane is hidden, not destroyed: the show commands bring it back.
  event.Veto();
  const int index = event.GetSelection();
  if (index == wxNOT_FOUND) return;
  close(group_->GetPage(static_cast<size_t>(index)));
}

void PaneLayout::onTabDragEnd(wxAuiNotebookEvent& event) {
  event.Skip();
  auto* tabs = dynamic_cast<wxAuiTabCtrl*>(event.GetEventObject());
  if (!tabs) return;
  wxWindow* page = tabs->GetWindowFromIdx(event.GetSelection());
  const wxPoint at = wxGetMousePosition();
  // Dropped on the group itself, the tab only moved among the others.
  if (!page || group_->GetScreenRect().Union(aui_.captionRect(group_)).Contains(at)) return;
  // The floating pane's title comes under the pointer.
  const wxPoint corner = at - frame_->FromDIP(wxPoint(40, 10));
  frame_->CallAfter([this, page, corner] {
    if (inGroup(page)) floatAt(page, corner);
  });
}

void PaneLayout::onPaneClose(wxAuiManagerEvent& event) {
  event.Skip();
  wxAuiPaneInfo* pane = event.GetPane();
  if (!pane) return;
  if (pane->window == group_) {
    // The group's caption names the page in front: that page is the one that closes.
    event.Veto();
    const int selected = group_->GetSelection();
    if (selected != wxNOT_FOUND) {
      wxWindow* page = group_->GetPage(static_cast<size_t>(selected));
      frame_->CallAfter([this, page] {
        if (inGroup(page)) close(page);
      });
    }
    return;
  }
  if (!find(pane->window)) return;
  keepClosedWidth(pane->window);
  if (onClosed) onClosed(pane->window);
}

void PaneLayout::onPaneButton(wxAuiManagerEvent& event) {
  wxAuiPaneInfo* pane = event.GetPane();
  // The pin hides the pane to its edge, as the pin of a docking pane does; the pane manager's own
  // use of it, floating the pane, is what dragging its caption does.
  if (event.GetButton() != wxAUI_BUTTON_PIN || !pane) {
    event.Skip();
    return;
  }
  wxWindow* window = pane->window;
  frame_->CallAfter([this, window] {
    if (window == group_ || ownPane(window)) hideToEdge(window);
  });
}

void PaneLayout::save(SettingsFile& file, const std::string& section) {
  if (!group_) return;
  slideOut_.slideBack();
  std::vector<std::string> pages;
  for (size_t i = 0; i < group_->GetPageCount(); ++i) {
    pages.push_back(find(group_->GetPage(i))->caption);
  }
  std::vector<std::string> hidden;
  for (const Pane& pane : panes_) {
    auto it = hidden_.find(pane.window);
    if (it == hidden_.end()) continue;
    const std::string name = it->second.paneWindow == group_ ? kGroupName : pane.name;
    if (std::find(hidden.begin(), hidden.end(), name) == hidden.end()) {
      hidden.push_back(name);
    }
  }
  const int active = group_->GetSelection();
  file.writeText(section, kPerspectiveKey, aui_.savePerspectiveAsWanted().utf8_string());
  file.writeText(section, kPagesKey, joinNames(pages));
  file.writeText(section, kActiveKey,
                 active == wxNOT_FOUND
                     ? std::string()
                     : find(group_->GetPage(static_cast<size_t>(active)))->caption);
  file.writeText(section, kHiddenKey, joinNames(hidden));
  std::vector<std::string> away;
  for (wxWindow* window : managedPanes()) {
    if (aui_.GetPane(window).IsShown()) continue;
    const int width = dockWidthOf(window);
    const Pane* pane = find(window);
    if (width > 0 && (window == group_ || pane)) {
      away.push_back((window == group_ ? std::string(kGroupName) : pane->name) + '=' +
                     std::to_string(width));
    }
  }
  file.writeText(section, kAwayWidthsKey, joinNames(away));
  std::vector<std::string> shownAtEdge;
  for (wxWindow* window : managedPanes()) {
    const auto at = std::find_if(hidden_.begin(), hidden_.end(), [&](const auto& entry) {
      return entry.second.paneWindow == window && entry.second.shownSize > 0;
    });
    const Pane* pane = find(window);
    if (at == hidden_.end() || (window != group_ && !pane)) continue;
    shownAtEdge.push_back((window == group_ ? std::string(kGroupName) : pane->name) + '=' +
                          std::to_string(at->second.shownSize));
  }
  file.writeText(section, kShownAtEdgeKey, joinNames(shownAtEdge));
  const wxRect area = wxDisplay(frame_).GetClientArea();
  file.writeText(section, kWorkAreaKey,
                 std::to_string(area.width) + 'x' + std::to_string(area.height));
}

int PaneLayout::dockWidthOf(wxWindow* paneWindow) const {
  if (aui_.GetPane(paneWindow).IsShown()) return aui_.wantedDockWidth(paneWindow);
  for (const auto& [page, where] : hidden_) {
    if (where.paneWindow == paneWindow) return where.dockSize;
  }
  auto it = closedWidth_.find(paneWindow);
  return it == closedWidth_.end() ? 0 : it->second;
}

bool PaneLayout::load(SettingsFile& file, const std::string& section) {
  if (!group_) return false;
  slideOut_.slideBack();
  const auto perspective = file.readText(section, kPerspectiveKey);
  const auto pages = file.readText(section, kPagesKey);
  if (!perspective && !pages) return false;
  clearEdges();
  closedWidth_.clear();

  // Which panes stand on their own, and which pages the group holds, in its order.
  const std::set<std::string> named = perspectivePaneNames(perspective.value_or(""));
  for (Pane& pane : panes_) {
    const bool own = named.count(pane.name) > 0;
    if (own && !ownPane(pane.window)) makeOwnPane(pane);
    if (!own && ownPane(pane.window)) dropOwnPane(pane);
  }
  if (pages) {
    while (group_->GetPageCount() > 0) {
      group_->GetPage(0)->Hide();
      group_->RemovePage(0);
    }
    for (const std::string& name : splitNames(*pages)) {
      Pane* pane = findByName(name);
      if (!pane || ownPane(pane->window) || inGroup(pane->window)) continue;
      insertInGroup(*pane, false);
    }
  } else {
    for (Pane& pane : panes_) {
      if (!ownPane(pane.window) && !inGroup(pane.window)) insertInGroup(pane, false);
    }
  }

  if (perspective && !perspective->empty()) {
    // The frame's own panes (the ribbon, the documents) keep their places, whatever an older
    // layout said of them; the panes take their places from the layout and their looks from here.
    const wxAuiPaneInfoArray before = aui_.GetAllPanes();
    aui_.LoadPerspective(wxString::FromUTF8(*perspective), false);
    for (size_t i = 0; i < before.GetCount(); ++i) {
      const wxAuiPaneInfo& fixed = before.Item(i);
      if (fixed.window != group_ && !find(fixed.window)) aui_.GetPane(fixed.window).SafeSet(fixed);
    }
    for (wxWindow* window : managedPanes()) {
      wxAuiPaneInfo& info = aui_.GetPane(window);
      applyStyle(info.Layer(std::min(info.dock_layer, kOutermostPaneLayer)));
      if (const Pane* pane = find(window)) info.Caption(wxString::FromUTF8(pane->caption));
    }
  }
  std::optional<bool> fromLargerScreen;
  if (const auto stored = file.readText(section, kWorkAreaKey)) {
    int width = 0;
    int height = 0;
    if (std::sscanf(stored->c_str(), "%dx%d", &width, &height) == 2) {
      const wxRect area = wxDisplay(frame_).GetClientArea();
      fromLargerScreen = width > area.width || height > area.height;
    }
  }
  keepFloatingOnScreen(fromLargerScreen);
  aui_.keepDocksWithinFrame();

  for (const std::string& name : splitNames(file.readText(section, kHiddenKey).value_or(""))) {
    wxWindow* window = name == kGroupName ? group_ : nullptr;
    if (Pane* pane = findByName(name); !window && pane && ownPane(pane->window)) {
      window = pane->window;
    }
    if (!window) continue;
    // Hidden when it was stored: shown for a moment, so it goes to its edge as the user sent it.
    aui_.GetPane(window).Show();
    hideToEdge(window);
  }
  // "<name>=<width>" entries of a pane not shown, by the window the pane manager holds.
  const auto forEachAwayWidth = [&](const char* key, const auto& take) {
    for (const std::string& entry : splitNames(file.readText(section, key).value_or(""))) {
      const size_t equals = entry.find('=');
      if (equals == std::string::npos) continue;
      const std::string name = entry.substr(0, equals);
      const int width = std::atoi(entry.c_str() + equals + 1);
      wxWindow* window = name == kGroupName ? group_ : nullptr;
      if (Pane* pane = findByName(name); !window && pane && ownPane(pane->window)) {
        window = pane->window;
      }
      if (window && width > 0 && !aui_.GetPane(window).IsShown()) take(window, width);
    }
  };
  // The pane manager holds no dock for a pane hidden at an edge: what its dock asked for and
  // showed come from here.
  forEachAwayWidth(kAwayWidthsKey, [&](wxWindow* window, int width) {
    bool atEdge = false;
    for (auto& [page, where] : hidden_) {
      if (where.paneWindow != window) continue;
      atEdge = true;
      if (where.dockSize == 0) where.dockSize = width;
    }
    if (!atEdge) closedWidth_[window] = width;
  });
  // Not laid out yet, the frame showed no dock: the size the user saw is the stored one.
  forEachAwayWidth(kShownAtEdgeKey, [&](wxWindow* window, int width) {
    for (auto& [page, where] : hidden_) {
      if (where.paneWindow == window) where.shownSize = width;
    }
  });
  if (auto active = file.readText(section, kActiveKey)) {
    if (const Pane* pane = findByName(*active)) bringToFront(pane->window);
  }
  for (const Pane& pane : panes_) {
    if (ownPane(pane.window)) pane.window->Show(aui_.GetPane(pane.window).IsShown());
  }
  afterGroupChange();
  if (!frame_->IsShown()) floatOnceShown();
  aui_.Update();
  return true;
}

// A floating pane made before the main window is on the screen would end up under it: it waits
// until the window is shown.
void PaneLayout::floatOnceShown() {
  waitingToFloat_.clear();
  for (wxWindow* window : managedPanes()) {
    wxAuiPaneInfo& info = aui_.GetPane(window);
    if (!info.IsFloating() || !info.IsShown()) continue;
    info.Hide();
    waitingToFloat_.push_back(window);
  }
}

void PaneLayout::onFrameShown(wxShowEvent& event) {
  event.Skip();
  if (!event.IsShown() || waitingToFloat_.empty() || waitingForMap_) return;
  waitingForMap_ = true;
  frame_->Bind(wxEVT_IDLE, &PaneLayout::floatOnceMapped, this);
}

// Shown is not yet on the screen: the floating windows, children of the main window, are shown
// once the window manager has mapped it.
void PaneLayout::floatOnceMapped(wxIdleEvent& event) {
  event.Skip();
  if (!gtk_widget_get_mapped(frame_->GetHandle())) return;
  frame_->Unbind(wxEVT_IDLE, &PaneLayout::floatOnceMapped, this);
  waitingForMap_ = false;
  for (wxWindow* window : waitingToFloat_) {
    if (window != group_ && !ownPane(window)) continue;
    wxAuiPaneInfo& info = aui_.GetPane(window);
    // The toolkit puts a window's first show off until the window manager has told its borders;
    // one hidden meanwhile is held shown though it never was, and would never be shown again.
    if (info.frame != nullptr && info.frame->IsShown() &&
        !gtk_widget_get_visible(info.frame->GetHandle())) {
      info.frame->Hide();
    }
    info.Show();
  }
  waitingToFloat_.clear();
  afterGroupChange();
  aui_.Update();
}

}  // namespace Pelorvane::Quayset
