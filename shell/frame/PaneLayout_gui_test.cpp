// The panes as the user moves them, on a desktop (openbox), by the pointer alone: a tab dragged
// out of the group floats, a floating pane dragged to the frame's right edge docks there, its pin
// hides it to that edge and the edge's button brings it back, its close box closes it and Show
// Devices brings it back, dragged onto the group's tabs it joins the group again, and the group's
// pin hides every page to the left edge. Reset views brings the first layout back from such a
// state with documents open, and the layout the user leaves is the next start's, on this screen
// even when a larger one stored it, where a floating pane gets no more than one floated here. A
// group pinned with any page in front comes back so, and the toolkit has nothing to say as the
// keyboard moves. Panes docked at the top of a laptop's window keep a few rows each. A page slid
// out stays out under a box of the program's own and while it holds the keyboard, and comes out
// at the size its dock showed, also after a restart.
#include "shell/frame/PaneLayout.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <wx/aui/auibook.h>
#include <wx/aui/floatpane.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "controllers/DeviceMapController.h"
#include "controls/DeviceGridCtrlMFC.h"
#include "controls/GridPaneMFC.h"
#include "controls/GridTableListCtrlMFC.h"
#include "controls/PropertyGridCtrlMFC.h"
#include "controls/testing/ShownTooltips.h"
#include "controls/testing/ShownWindows.h"
#include "datamodel/DeviceMap.h"
#include "datamodel/IGridTable.h"
#include "foundation/FileAppSettings.h"
#include "shell/frame/FrameKeyboard.h"
#include "shell/frame/MainStatusBar.h"
#include "shell/frame/RibbonIds.h"
#include "shell/panes/DataViewPane.h"
#include "shell/panes/DeviceListPane.h"
#include "shell/testing/BoxWatch.h"
#include "shell/testing/DesktopProgramFixture.h"
#include "shell/testing/ManualSlideDelay.h"
#include "shell/testing/RibbonTabStrip.h"

namespace Pelorvane::Quayset {
namespace pane_layout_gui_test {

using Pelorvane::Testing::captureWindow;
using Pelorvane::Testing::resizeWindow;
using Pelorvane::Testing::runPendingEvents;
using Pelorvane::Testing::runUntil;
using Pelorvane::Testing::saveScreenshot;
using Testing::kWindowManagerMs;

const std::string kGatewayKey = Testing::key(Testing::kGatewayName, "Local");

wxPoint centreOf(const wxRect& rect) {
  return wxPoint(rect.x + rect.width / 2, rect.y + rect.height / 2);
}

// Runs `step` at each idle time, from inside whatever loop runs the events, until it answers that
// it is done: inside a box's own loop too, where the test's helpers, which run events themselves,
// cannot.
class AtIdle {
 public:
  explicit AtIdle(std::function<bool()> step) : step_(std::move(step)) {}
  ~AtIdle() {
    if (started_) wxTheApp->Unbind(wxEVT_IDLE, &AtIdle::onIdle, this);
  }
  AtIdle(const AtIdle&) = delete;
  AtIdle& operator=(const AtIdle&) = delete;

  void start() {
    if (std::exchange(started_, true)) return;
    wxTheApp->Bind(wxEVT_IDLE, &AtIdle::onIdle, this);
    wxWakeUpIdle();
  }

 private:
  void onIdle(wxIdleEvent& event) {
    event.Skip();
    if (done_) return;
    done_ = step_();
    if (!done_) event.RequestMore();
  }

  std::function<bool()> step_;
  bool started_ = false;
  bool done_ = false;
};

class PaneLayoutOnADesktop : public Testing::DesktopProgramFixture {
 protected:
  // Node 37 too: four rows, which a squeezed list cannot show all of.
  void setUpGateway() override {
    DesktopProgramFixture::setUpGateway();
    Simulator::BusNode node;
    node.address = 37;
    node.name = Discovery::testing::makeName(0x2037, 273, 0, 160, 50);
    node.modelId = Discovery::testing::kMakerNodeModel;
    node.product.modelId = "TVY-1";
    node.product.serialCode = "0037";
    gateway.addBusNode(node);
  }
  FrameAuiManager& aui() {
    return *dynamic_cast<FrameAuiManager*>(wxAuiManager::GetManager(&frame()));
  }
  PaneLayout& layout() { return docking().layout(); }
  wxAuiNotebook& group() { return *docking().notebook(); }
  wxWindow* list() { return docking().deviceListPane(); }

  // Lets the server deliver the input and the toolkit handle it, up to the pointer being there.
  static void settle(const wxPoint& at) {
    runUntil([&] { return wxGetMousePosition() == at; }, kWindowManagerMs);
    for (int i = 0; i < 5; ++i) {
      runPendingEvents();
      wxMilliSleep(2);
    }
  }
  // A press at `from`, the pointer moved to `to`, and the release there. The last stretch goes
  // two pixels at a time, as a hand slows down to drop: the pane manager takes a jump of more
  // than a few pixels for a window thrown past, not dragged there.
  static void drag(const wxPoint& from, const wxPoint& to) {
    wxUIActionSimulator input;
    input.MouseMove(from);
    settle(from);
    input.MouseDown();
    settle(from);
    const wxPoint way = to - from;
    const int length = std::max(std::abs(way.x), std::abs(way.y));
    constexpr int kSlowStretch = 40;
    int done = 0;
    while (done < length) {
      const bool slow = length - done <= kSlowStretch;
      done = std::min(length, done + (slow ? 2 : 20));
      const wxPoint at(from.x + way.x * done / length, from.y + way.y * done / length);
      input.MouseMove(at);
      // Each slow step is seen on its own: motions the toolkit finds waiting together it takes as
      // one, which would be a jump again.
      if (slow) {
        settle(at);
      } else {
        runPendingEvents();
      }
    }
    settle(to);
    input.MouseUp();
    settle(to);
  }
  static void move(const wxPoint& at) {
    wxUIActionSimulator input;
    input.MouseMove(at);
    settle(at);
  }
  static void click(const wxPoint& at) {
    wxUIActionSimulator input;
    input.MouseMove(at);
    settle(at);
    input.MouseClick();
    settle(at);
  }

  // The window made 640x480, where the group's dock leaves the documents their share, and
  // maximised again.
  void smallWindowAndBack() {
    const wxRect area = wxDisplay(&frame()).GetClientArea();
    frame().Maximize(false);
    ASSERT_TRUE(runUntil(
        [&] { return !frame().IsMaximized() && frame().GetClientSize().x < area.width * 9 / 10; },
        kWindowManagerMs));
    frame().SetSize(wxRect(area.GetPosition() + wxPoint(40, 40), wxSize(640, 480)));
    ASSERT_TRUE(runUntil([&] { return frame().GetSize() == wxSize(640, 480); }, kWindowManagerMs))
        << frame().GetSize().x << "x" << frame().GetSize().y;
    runPendingEvents();
    // As shown, not only as the pane manager holds it.
    const int client = frame().GetClientSize().x;
    EXPECT_LE(aui().dockWidth(&group()), DockingManager::kMostOfWidth * client + 2);
    EXPECT_LE(group().GetSize().x, DockingManager::kMostOfWidth * client + 2);
    EXPECT_GE(frame().GetClientWindow()->GetSize().x,
              (1 - DockingManager::kMostOfWidth) * client - 12);
    frame().Maximize(true);
    ASSERT_NO_FATAL_FAILURE(waitUntilMaximised());
    runPendingEvents();
    EXPECT_EQ(group().GetSize().x + 2, aui().dockWidth(&group()));
  }

  // Where the tab of `page` is on the screen.
  wxPoint tabOf(wxWindow* page) {
    for (wxWindow* child : group().GetChildren()) {
      auto* tabs = dynamic_cast<wxAuiTabCtrl*>(child);
      if (tabs == nullptr || !tabs->IsShown()) continue;
      const int index = tabs->GetIdxFromWindow(page);
      if (index == wxNOT_FOUND) continue;
      return tabs->ClientToScreen(centreOf(tabs->GetPage(static_cast<size_t>(index)).rect));
    }
    ADD_FAILURE() << "no tab for the page";
    return {};
  }
  // The slide-out's delays, due when the test says.
  Testing::ManualSlideDelay& manualDelays() {
    auto* delay = new Testing::ManualSlideDelay;
    layout().slideOut().setDelay(std::unique_ptr<SlideDelay>(delay));
    return *delay;
  }
  wxWindow* slidOut() { return layout().slideOut().page(); }
  // The device's row in the slid-out Device List clicked as the user clicks it.
  void clickDeviceInSlidOutList(const std::string& node) {
    auto& devices = *docking().deviceListPane()->deviceGrid();
    const int nodeRow = static_cast<int>(devices.currentTable()->findRow(node));
    devices.MakeCellVisible(nodeRow, 1);
    runPendingEvents();
    ASSERT_NO_FATAL_FAILURE(clickInSlidOutPage(devices.GetGridWindow(), [&] {
      return devices.CalcScrolledPosition(centreOf(devices.CellToRect(nodeRow, 1)));
    }));
  }
  static std::string describe(const wxRect& r) {
    return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
           std::to_string(r.height);
  }
  // A window of the slid-out page shown a moment ago is placed by the toolkit at its next frame:
  // clicked before, the press landed where it was not yet, outside the page, which went back.
  void clickInSlidOutPage(wxWindow* window, const std::function<wxPoint()>& clientPoint) {
    wxPoint last;
    ASSERT_TRUE(runUntil(
        [&] {
          const wxWindow* page = layout().slideOut().window();
          const wxPoint now = window->ClientToScreen(clientPoint());
          const bool placed = page != nullptr && window->IsShownOnScreen() &&
                              page->GetScreenRect().Contains(window->GetScreenRect()) &&
                              window->GetScreenRect().Contains(now) && now == last;
          last = now;
          return placed;
        },
        kWindowManagerMs))
        << "never placed in the slid-out page: "
        << (layout().slideOut().window() == nullptr
                ? "the page went back"
                : "the window at " + describe(window->GetScreenRect()) + ", the page at " +
                      describe(layout().slideOut().window()->GetScreenRect()))
        << ", the point at " << last.x << "," << last.y;
    click(window->ClientToScreen(clientPoint()));
  }
  // The page's strip button clicked, which brings it out over the documents, and the pin on its
  // caption there, which docks it again.
  void dockFromEdge(int direction, const wxString& caption) {
    click(edgeButton(direction, caption));
    ASSERT_TRUE(runUntil([&] { return slidOut() != nullptr && slidOut()->IsShownOnScreen(); },
                         kWindowManagerMs));
    ASSERT_EQ(slidOut(), pageCalledAnywhere(caption));
    click(centreOf(layout().slideOut().buttonRect(wxAUI_BUTTON_PIN)));
    ASSERT_TRUE(runUntil([&] { return slidOut() == nullptr; }, kWindowManagerMs));
  }
  wxWindow* pageCalledAnywhere(const wxString& caption) {
    if (caption == "Device List") return docking().deviceListPane();
    if (caption == "Output") return docking().outputPane();
    return docking().dataViewPane();
  }
  // The middle of a floating pane's title.
  static wxPoint titleOf(wxWindow* floating) {
    const wxRect outer = floating->GetScreenRect();
    const int clientTop = floating->ClientToScreen(wxPoint(0, 0)).y;
    return wxPoint(outer.x + outer.width / 2, (outer.y + clientTop) / 2);
  }
  // The button of the edge strip that shows `caption`.
  wxPoint edgeButton(int direction, const wxString& caption) {
    wxAuiToolBar* strip = layout().edge(direction);
    if (strip == nullptr) {
      ADD_FAILURE() << "no strip";
      return {};
    }
    for (size_t i = 0; i < strip->GetToolCount(); ++i) {
      wxAuiToolBarItem* tool = strip->FindToolByIndex(static_cast<int>(i));
      if (tool->GetLabel() == caption)
        return strip->ClientToScreen(centreOf(tool->GetSizerItem()->GetRect()));
    }
    ADD_FAILURE() << "no button " << caption;
    return {};
  }
  std::vector<wxString> edgeCaptions(int direction) {
    std::vector<wxString> captions;
    if (wxAuiToolBar* strip = layout().edge(direction)) {
      for (size_t i = 0; i < strip->GetToolCount(); ++i) {
        captions.push_back(strip->FindToolByIndex(static_cast<int>(i))->GetLabel());
      }
    }
    return captions;
  }
  wxWindow* pageCalled(const wxString& caption) {
    for (size_t i = 0; i < group().GetPageCount(); ++i) {
      if (group().GetPageText(i) == caption) return group().GetPage(i);
    }
    ADD_FAILURE() << "no page " << caption;
    return nullptr;
  }
  // Dragged by its title to the top edge of the documents, below the ribbon, where it docks.
  void dockAtTheTop(wxWindow* floating) {
    ASSERT_NE(floating, nullptr);
    ASSERT_TRUE(runUntil([&] { return floating->IsShownOnScreen(); }, kWindowManagerMs));
    const wxRect documents = frame().GetClientWindow()->GetScreenRect();
    drag(titleOf(floating), wxPoint(centreOf(documents).x, documents.y + 4));
  }
  std::vector<wxString> groupPages() {
    std::vector<wxString> pages;
    for (size_t i = 0; i < group().GetPageCount(); ++i) pages.push_back(group().GetPageText(i));
    return pages;
  }
  // The document in front: its child frame's client area, and its form, which fills it.
  wxSize activeDocumentClient() {
    wxWindow* child = frame().GetActiveChild();
    return child == nullptr ? wxSize() : child->GetClientSize();
  }
  wxSize activeFormSize() {
    wxWindow* child = frame().GetActiveChild();
    if (child == nullptr || child->GetChildren().empty()) return {};
    return child->GetChildren().front()->GetSize();
  }
  std::string selectedDevice() {
    auto device = ui().getDeviceRegistry().getSelectedDevice();
    return device ? device->getDeviceKey() : std::string("<none>");
  }
  // The documents keep the place between the panes: no docked pane covers them.
  void expectDocumentsBesideThePanes() {
    const wxRect documents = frame().GetClientWindow()->GetScreenRect();
    EXPECT_GT(documents.width, 100);
    for (const wxAuiPaneInfo* pane : {&aui().GetPane(&group()), &aui().GetPane(list())}) {
      if (!pane->IsOk() || !pane->IsShown() || pane->IsFloating()) continue;
      EXPECT_FALSE(documents.Intersects(pane->window->GetScreenRect())) << pane->name;
    }
  }
};

TEST_F(PaneLayoutOnADesktop, APaneFloatsDocksOnAnySideHidesToTheEdgeClosesAndJoinsTheGroup) {
  // First start: one group on the left, captioned by the page in front, with its pin and close box.
  const wxAuiPaneInfo& groupPane = aui().GetPane(&group());
  EXPECT_EQ(groupPane.dock_direction, wxAUI_DOCK_LEFT);
  EXPECT_EQ(groupPages(), (std::vector<wxString>{"Device List", "Output", "Data View"}));
  EXPECT_EQ(groupPane.caption, "Data View");
  EXPECT_FALSE(aui().buttonRect(&group(), wxAUI_BUTTON_CLOSE).IsEmpty());
  EXPECT_FALSE(aui().buttonRect(&group(), wxAUI_BUTTON_PIN).IsEmpty());
  newConfig("Mast");
  ASSERT_TRUE(tickUntil([&] {
    routes().getDeviceMapController()->getDeviceMap()->onTimer();
    runPendingEvents();
    return docking().deviceListPane()->deviceGrid()->itemCount() > 0;
  }));
  docking().deviceListPane()->selectDeviceRow(kGatewayKey);
  ASSERT_TRUE(runUntil([&] { return selectedDevice() == kGatewayKey; })) << selectedDevice();

  // The Device List's tab dragged out onto the documents floats it where it was dropped.
  const wxRect documents = frame().GetClientWindow()->GetScreenRect();
  const wxPoint drop = centreOf(documents);
  drag(tabOf(list()), drop);
  ASSERT_TRUE(runUntil([&] { return layout().ownPane(list()); }, kWindowManagerMs));
  const wxAuiPaneInfo& own = aui().GetPane(list());
  ASSERT_TRUE(own.IsFloating());
  ASSERT_NE(own.frame, nullptr);
  ASSERT_TRUE(runUntil([&] { return own.frame->IsShownOnScreen(); }, kWindowManagerMs));
  EXPECT_TRUE(own.frame->GetScreenRect().Contains(drop));
  EXPECT_EQ(own.frame->GetTitle(), "Device List");
  EXPECT_EQ(groupPages(), (std::vector<wxString>{"Output", "Data View"}));
  EXPECT_EQ(groupPane.caption, group().GetPageText(static_cast<size_t>(group().GetSelection())));
  EXPECT_EQ(activeDocument(), "Mast (Offline)");
  saveScreenshot(&frame(), "pane-floating");

  // Its title dragged to the frame's right edge docks it on the right, beside the documents.
  const wxRect client(frame().GetClientAreaOrigin() + frame().GetScreenPosition(),
                      frame().GetClientSize());
  const wxPoint rightEdge(frame().ClientToScreen(wxPoint(frame().GetClientSize().x - 4, 0)).x,
                          centreOf(documents).y);
  drag(titleOf(own.frame), rightEdge);
  ASSERT_TRUE(runUntil([&] { return !own.IsFloating(); }, kWindowManagerMs));
  runPendingEvents();
  EXPECT_EQ(own.dock_direction, wxAUI_DOCK_RIGHT);
  EXPECT_TRUE(list()->IsShownOnScreen());
  EXPECT_FALSE(aui().captionRect(list()).IsEmpty());
  expectDocumentsBesideThePanes();
  EXPECT_GT(list()->GetScreenRect().x, frame().GetClientWindow()->GetScreenRect().x);
  EXPECT_TRUE(runUntil([&] {
    return frame().GetClientWindow()->GetSize().x >=
           (1 - DockingManager::kMostOfWidth) * frame().GetClientSize().x - frame().FromDIP(16);
  })) << "the documents keep their share, short of the sashes";
  saveScreenshot(&frame(), "pane-docked-right");

  // Its pin hides it to the right edge; the edge's button brings it out, and the pin there docks
  // it back where it was.
  click(centreOf(aui().buttonRect(list(), wxAUI_BUTTON_PIN)));
  ASSERT_TRUE(runUntil([&] { return !own.IsShown(); }, kWindowManagerMs));
  EXPECT_FALSE(list()->IsShownOnScreen());
  EXPECT_EQ(edgeCaptions(wxAUI_DOCK_RIGHT), (std::vector<wxString>{"Device List"}));
  saveScreenshot(&frame(), "pane-hidden-right");
  ASSERT_NO_FATAL_FAILURE(dockFromEdge(wxAUI_DOCK_RIGHT, "Device List"));
  ASSERT_TRUE(
      runUntil([&] { return own.IsShown() && list()->IsShownOnScreen(); }, kWindowManagerMs));
  EXPECT_EQ(own.dock_direction, wxAUI_DOCK_RIGHT);
  EXPECT_EQ(layout().edge(wxAUI_DOCK_RIGHT), nullptr) << "the strip goes with its last button";

  // Its close box closes it, and clears the device selection; Show Devices brings it back there.
  click(centreOf(aui().buttonRect(list(), wxAUI_BUTTON_CLOSE)));
  ASSERT_TRUE(runUntil([&] { return !own.IsShown(); }, kWindowManagerMs));
  EXPECT_EQ(selectedDevice(), "<none>");
  clickRibbon(kIdShowDevices);
  ASSERT_TRUE(
      runUntil([&] { return own.IsShown() && list()->IsShownOnScreen(); }, kWindowManagerMs));
  EXPECT_EQ(own.dock_direction, wxAUI_DOCK_RIGHT);

  // Its caption dragged onto the group's tabs: it joins the group again, in its place, in front.
  wxRect tabs = group().GetScreenRect();
  tabs.height = group().GetTabCtrlHeight();
  drag(centreOf(aui().captionRect(list())) - wxPoint(60, 0),
       wxPoint(tabs.GetRight() - 20, centreOf(tabs).y));
  ASSERT_TRUE(runUntil([&] { return layout().inGroup(list()); }, kWindowManagerMs));
  EXPECT_FALSE(layout().ownPane(list()));
  EXPECT_EQ(groupPages(), (std::vector<wxString>{"Device List", "Output", "Data View"}));
  EXPECT_EQ(group().GetPage(static_cast<size_t>(group().GetSelection())), list());
  EXPECT_EQ(groupPane.caption, "Device List");
  EXPECT_EQ(activeDocument(), "Mast (Offline)");

  // The group's pin hides every page to the left edge; a page brought out from there and docked
  // by its pin brings the group back with that page in front, as wide as it was.
  const int groupWidth = group().GetSize().x;
  click(centreOf(aui().buttonRect(&group(), wxAUI_BUTTON_PIN)));
  ASSERT_TRUE(runUntil([&] { return !groupPane.IsShown(); }, kWindowManagerMs));
  EXPECT_EQ(edgeCaptions(wxAUI_DOCK_LEFT),
            (std::vector<wxString>{"Device List", "Output", "Data View"}));
  EXPECT_LE(frame().GetClientWindow()->GetScreenPosition().x - client.x, 60)
      << "the documents take the width";
  saveScreenshot(&frame(), "group-hidden-left");
  ASSERT_NO_FATAL_FAILURE(dockFromEdge(wxAUI_DOCK_LEFT, "Output"));
  ASSERT_TRUE(runUntil([&] { return groupPane.IsShown(); }, kWindowManagerMs));
  EXPECT_EQ(group().GetPage(static_cast<size_t>(group().GetSelection())), docking().outputPane());
  EXPECT_EQ(groupPane.dock_direction, wxAUI_DOCK_LEFT);
  EXPECT_EQ(group().GetSize().x, groupWidth);
  EXPECT_EQ(layout().edge(wxAUI_DOCK_LEFT), nullptr);
  expectDocumentsBesideThePanes();
}

TEST_F(PaneLayoutOnADesktop, ResetViewsBringsTheFirstLayoutBackWithTwoDocumentsOpen) {
  newConfig("Mast");
  newConfig("Keel");
  // The Device List floating, the rest of the group hidden to the left edge.
  drag(tabOf(list()), centreOf(frame().GetClientWindow()->GetScreenRect()));
  ASSERT_TRUE(runUntil([&] { return layout().ownPane(list()); }, kWindowManagerMs));
  click(tabOf(docking().outputPane()));
  click(centreOf(aui().buttonRect(&group(), wxAUI_BUTTON_PIN)));
  ASSERT_TRUE(
      runUntil([&] { return layout().edge(wxAUI_DOCK_LEFT) != nullptr; }, kWindowManagerMs));
  EXPECT_EQ(edgeCaptions(wxAUI_DOCK_LEFT), (std::vector<wxString>{"Output", "Data View"}));
  saveScreenshot(&frame(), "before-reset-views");

  boxes.answerWith(kIdYes);
  clickRibbon(kIdResetViews);
  runPendingEvents();
  const wxAuiPaneInfo& groupPane = aui().GetPane(&group());
  EXPECT_TRUE(groupPane.IsShown());
  EXPECT_EQ(groupPane.dock_direction, wxAUI_DOCK_LEFT);
  EXPECT_EQ(groupPages(), (std::vector<wxString>{"Device List", "Output", "Data View"}));
  EXPECT_EQ(group().GetPage(static_cast<size_t>(group().GetSelection())), docking().dataViewPane());
  EXPECT_EQ(groupPane.caption, "Data View");
  EXPECT_EQ(layout().edge(wxAUI_DOCK_LEFT), nullptr);
  EXPECT_FALSE(layout().ownPane(docking().deviceListPane()));
  const std::vector<std::string> windows = Pelorvane::Testing::shownProgramWindows();
  EXPECT_EQ(std::count(windows.begin(), windows.end(), "Device List"), 0) << "no floating frame";
  EXPECT_LE(group().GetSize().x, DockingManager::kSharedWidth * frame().GetClientSize().x + 2);
  // The documents stay as they were, beside the group.
  EXPECT_EQ(documents().GetDocumentsVector().size(), 2u);
  EXPECT_EQ(activeDocument(), "Keel (Offline)");
  EXPECT_EQ(frame().GetNotebook()->GetPageCount(), 2u);
  expectDocumentsBesideThePanes();
  saveScreenshot(&frame(), "after-reset-views");
}

// The panes' places, the group's pages and the page in front come back at the next start; a layout
// stored on a screen larger than this one (a pane floating beyond this screen, a dock wider than
// this window) comes back on this screen.
TEST_F(PaneLayoutOnADesktop, TheLayoutLeftIsTheNextStartsOnThisScreenEvenFromALargerOne) {
  const wxRect documents = frame().GetClientWindow()->GetScreenRect();
  drag(tabOf(list()), centreOf(documents));
  ASSERT_TRUE(runUntil([&] { return layout().ownPane(list()); }, kWindowManagerMs));
  wxWindow* floating = aui().GetPane(list()).frame;
  ASSERT_NE(floating, nullptr);
  ASSERT_TRUE(runUntil([&] { return floating->IsShownOnScreen(); }, kWindowManagerMs));
  drag(titleOf(floating),
       wxPoint(frame().ClientToScreen(wxPoint(frame().GetClientSize().x - 4, 0)).x,
               centreOf(documents).y));
  ASSERT_TRUE(runUntil([&] { return !aui().GetPane(list()).IsFloating(); }, kWindowManagerMs));
  click(tabOf(docking().outputPane()));

  ASSERT_NO_FATAL_FAILURE(restartOnTheDesktop());
  {
    SCOPED_TRACE("the next start");
    const wxAuiPaneInfo& own = aui().GetPane(list());
    ASSERT_TRUE(layout().ownPane(list()));
    EXPECT_TRUE(own.IsShown());
    EXPECT_FALSE(own.IsFloating());
    EXPECT_EQ(own.dock_direction, wxAUI_DOCK_RIGHT);
    EXPECT_EQ(own.caption, "Device List");
    EXPECT_EQ(groupPages(), (std::vector<wxString>{"Output", "Data View"}));
    EXPECT_EQ(group().GetPage(static_cast<size_t>(group().GetSelection())), docking().outputPane());
    EXPECT_EQ(aui().GetPane(&group()).caption, "Output");
    EXPECT_FALSE(aui().buttonRect(list(), wxAUI_BUTTON_CLOSE).IsEmpty());
    expectDocumentsBesideThePanes();
    saveScreenshot(&frame(), "layout-next-start");
  }

  // The Data View floated, then the layout stored as a screen twice this size stores it.
  drag(tabOf(docking().dataViewPane()), centreOf(frame().GetClientWindow()->GetScreenRect()));
  ASSERT_TRUE(
      runUntil([&] { return layout().ownPane(docking().dataViewPane()); }, kWindowManagerMs));
  ASSERT_NO_FATAL_FAILURE(stop());
  const wxRect screen = wxDisplay(0u).GetGeometry();
  {
    FileAppSettings settings;
    std::string perspective = settings.file().readText("Workspace", "Perspective").value_or("");
    const std::regex dataView("(name=DataView;[^|]*)floatx=-?[0-9]+;floaty=-?[0-9]+;");
    ASSERT_TRUE(std::regex_search(perspective, dataView)) << perspective;
    perspective =
        std::regex_replace(perspective, dataView,
                           "$1floatx=" + std::to_string(2 * screen.width - 300) +
                               ";floaty=" + std::to_string(2 * screen.height - 200) + ";");
    const std::regex rightDock("dock_size\\(2,([0-9]+),([0-9]+)\\)=[0-9]+");
    ASSERT_TRUE(std::regex_search(perspective, rightDock)) << perspective;
    perspective = std::regex_replace(perspective, rightDock,
                                     "dock_size(2,$1,$2)=" + std::to_string(2 * screen.width));
    settings.file().writeText("Workspace", "Perspective", perspective);
  }
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(waitUntilMaximised());
  SCOPED_TRACE("stored by a larger screen");
  const wxRect area = wxDisplay(&frame()).GetClientArea();
  const wxAuiPaneInfo& dataView = aui().GetPane(docking().dataViewPane());
  ASSERT_TRUE(dataView.IsFloating());
  ASSERT_TRUE(runUntil([&] { return dataView.frame && dataView.frame->IsShownOnScreen(); },
                       kWindowManagerMs));
  EXPECT_TRUE(area.Contains(dataView.frame->GetScreenRect()))
      << dataView.frame->GetScreenRect().x << "," << dataView.frame->GetScreenRect().y;
  EXPECT_LE(list()->GetSize().x, DockingManager::kMostOfWidth * frame().GetClientSize().x + 2);
  EXPECT_TRUE(area.Contains(list()->GetScreenRect()));
  expectDocumentsBesideThePanes();
  saveScreenshot(&frame(), "layout-from-a-larger-screen");
}

// A floating pane comes back at the next start, on the screen and shown, with the group pinned to
// its edge at exit: the mix of a floating pane and a pinned group lost it before.
TEST_F(PaneLayoutOnADesktop, AFloatingPaneComesBackBesideAPinnedGroup) {
  const int shared = aui().dockWidth(&group());
  wxWindow* output = docking().outputPane();
  drag(tabOf(output), centreOf(frame().GetClientWindow()->GetScreenRect()));
  ASSERT_TRUE(runUntil([&] { return layout().ownPane(output); }, kWindowManagerMs));
  ASSERT_TRUE(aui().GetPane(output).IsFloating());
  ASSERT_TRUE(runUntil([&] { return output->IsShownOnScreen(); }, kWindowManagerMs));
  click(centreOf(aui().buttonRect(&group(), wxAUI_BUTTON_PIN)));
  ASSERT_TRUE(runUntil([&] { return !aui().GetPane(&group()).IsShown(); }, kWindowManagerMs));

  ASSERT_NO_FATAL_FAILURE(restartOnTheDesktop());
  SCOPED_TRACE("the next start");
  output = docking().outputPane();
  const wxAuiPaneInfo& own = aui().GetPane(output);
  ASSERT_TRUE(layout().ownPane(output));
  EXPECT_TRUE(own.IsFloating());
  // On the screen as the window system has it: the toolkit may hold a window shown that is not.
  const auto onScreen = [&] {
    const wxAuiPaneInfo& info = aui().GetPane(output);
    return info.frame != nullptr && gtk_widget_get_mapped(info.frame->GetHandle());
  };
  EXPECT_TRUE(runUntil(onScreen, kWindowManagerMs)) << "the floating Output is not on the screen";
  EXPECT_FALSE(aui().GetPane(&group()).IsShown()) << "the group stays pinned";
  EXPECT_EQ(edgeCaptions(wxAUI_DOCK_LEFT), (std::vector<wxString>{"Device List", "Data View"}));
  saveScreenshot(&frame(), "floating-beside-pinned-group");

  // Show Output brings it to the front where it floats; a page of the strip docks the group.
  clickRibbon(kIdShowOutput);
  EXPECT_TRUE(runUntil(onScreen, kWindowManagerMs));
  ASSERT_NO_FATAL_FAILURE(dockFromEdge(wxAUI_DOCK_LEFT, "Data View"));
  EXPECT_TRUE(runUntil([&] { return aui().GetPane(&group()).IsShown(); }, kWindowManagerMs));
  EXPECT_TRUE(onScreen());
  // The group comes back at its share of the window, and keeps following the window.
  EXPECT_EQ(aui().dockWidth(&group()), shared);
  ASSERT_NO_FATAL_FAILURE(smallWindowAndBack());
  EXPECT_EQ(aui().dockWidth(&group()), shared);
}

// The dock keeps the width it was given through whatever happens to the window: its share of the
// window while the user never dragged its edge, the dragged width where that fits, and the width it
// had when its pane closed and showed again. Whatever the user drags, the documents keep their
// share of the room beside the docks and below the ribbon.
TEST_F(PaneLayoutOnADesktop, TheDocksKeepTheirWidthsAndTheDocumentsTheirRoom) {
  const auto smallAndBack = [&] { smallWindowAndBack(); };
  const auto sashOf = [&](wxWindow* pane) { return centreOf(aui().sashRect(pane)); };

  const int shared = aui().dockWidth(&group());
  ASSERT_NO_FATAL_FAILURE(smallAndBack());
  EXPECT_EQ(aui().dockWidth(&group()), shared) << "the dock's share after a small window";
  EXPECT_TRUE(docking().sharesWidth());

  drag(sashOf(&group()), sashOf(&group()) + wxPoint(150, 0));
  const int dragged = aui().dockWidth(&group());
  EXPECT_NEAR(dragged, shared + 150, 6);
  ASSERT_NO_FATAL_FAILURE(smallAndBack());
  EXPECT_EQ(aui().dockWidth(&group()), dragged) << "the dragged width after a small window";
  EXPECT_FALSE(docking().sharesWidth());

  // Every page of the group closed and one shown again.
  for (wxWindow* page : {list(), static_cast<wxWindow*>(docking().outputPane()),
                         static_cast<wxWindow*>(docking().dataViewPane())}) {
    layout().close(page);
  }
  runPendingEvents();
  ASSERT_FALSE(aui().GetPane(&group()).IsShown());
  // Closed at exit too: the stored layout has no dock for it.
  ASSERT_NO_FATAL_FAILURE(restartOnTheDesktop());
  ASSERT_FALSE(aui().GetPane(&group()).IsShown());
  clickRibbon(kIdShowDevices);
  ASSERT_TRUE(runUntil([&] { return list()->IsShownOnScreen(); }, kWindowManagerMs));
  EXPECT_EQ(aui().dockWidth(&group()), dragged) << "the width after a close and a restart";
  ASSERT_NO_FATAL_FAILURE(smallAndBack());
  EXPECT_EQ(aui().dockWidth(&group()), dragged) << "the width after a restart and a small window";

  // A pane of its own, docked on the right, closed by its caption's close box.
  clickRibbon(kIdShowOutput);
  wxWindow* output = docking().outputPane();
  const wxRect documents = frame().GetClientWindow()->GetScreenRect();
  drag(tabOf(output), centreOf(documents));
  ASSERT_TRUE(runUntil([&] { return layout().ownPane(output); }, kWindowManagerMs));
  wxWindow* floating = aui().GetPane(output).frame;
  ASSERT_NE(floating, nullptr);
  ASSERT_TRUE(runUntil([&] { return floating->IsShownOnScreen(); }, kWindowManagerMs));
  drag(titleOf(floating),
       wxPoint(frame().ClientToScreen(wxPoint(frame().GetClientSize().x - 4, 0)).x,
               centreOf(documents).y));
  ASSERT_TRUE(runUntil([&] { return !aui().GetPane(output).IsFloating(); }, kWindowManagerMs));
  runPendingEvents();
  drag(sashOf(output), sashOf(output) - wxPoint(60, 0));
  const int outputWidth = aui().dockWidth(output);
  click(centreOf(aui().buttonRect(output, wxAUI_BUTTON_CLOSE)));
  ASSERT_TRUE(runUntil([&] { return !aui().GetPane(output).IsShown(); }, kWindowManagerMs));
  clickRibbon(kIdShowOutput);
  ASSERT_TRUE(runUntil([&] { return output->IsShownOnScreen(); }, kWindowManagerMs));
  EXPECT_EQ(aui().dockWidth(output), outputWidth) << "the own pane's width after a close";

  // The group's edge dragged almost to the other dock.
  drag(sashOf(&group()), sashOf(output) - wxPoint(20, 0));
  runPendingEvents();
  const int client = frame().GetClientSize().x;
  EXPECT_LE(aui().dockWidth(&group()) + aui().dockWidth(output),
            DockingManager::kMostOfWidth * client + 4);
  EXPECT_GE(frame().GetClientWindow()->GetSize().x,
            (1 - DockingManager::kMostOfWidth) * client - 40);
  expectDocumentsBesideThePanes();
  saveScreenshot(&frame(), "docks-after-a-wide-drag");
}

// A page floated from the group opens at a size that fits the screen with room beside it, however
// tall the dock was; moved with its title bar past an edge of the screen, by the window manager or
// by a stored place, it comes back until its title bar is on the screen, where the user can take
// it.
TEST_F(PaneLayoutOnADesktop, AFloatingPaneFitsTheScreenAndKeepsItsTitleBarOnIt) {
  wxWindow* view = docking().dataViewPane();
  drag(tabOf(view), centreOf(frame().GetClientWindow()->GetScreenRect()));
  ASSERT_TRUE(runUntil([&] { return layout().ownPane(view); }, kWindowManagerMs));
  wxWindow* floating = aui().GetPane(view).frame;
  ASSERT_NE(floating, nullptr);
  ASSERT_TRUE(runUntil([&] { return floating->IsShownOnScreen(); }, kWindowManagerMs));
  runPendingEvents();
  const wxRect area = wxDisplay(&frame()).GetClientArea();
  EXPECT_LE(floating->GetClientSize().y, area.height * 2 / 3);
  EXPECT_LE(floating->GetClientSize().x, area.width * 2 / 3);
  EXPECT_TRUE(area.Contains(floating->GetScreenRect()));
  saveScreenshot(floating, "floating-pane-size");

  // The title bar is what lies above the pane's client.
  const auto titleOnScreen = [&] {
    const wxRect outer = floating->GetScreenRect();
    const int clientTop = floating->ClientToScreen(wxPoint(0, 0)).y;
    return area.Contains(wxRect(outer.x, outer.y, outer.width, clientTop - outer.y + 1));
  };
  for (const wxPoint& at :
       {wxPoint(area.x + 100, area.GetBottom() - 4), wxPoint(area.x + 100, area.y - 300),
        wxPoint(area.GetRight() - 40, area.y + 100)}) {
    SCOPED_TRACE(std::to_string(at.x) + "," + std::to_string(at.y));
    floating->Move(at);
    EXPECT_TRUE(runUntil(titleOnScreen, kWindowManagerMs))
        << "the title bar stays at " << floating->GetScreenRect().x << ","
        << floating->GetScreenRect().y;
  }
}

// A group pinned to its edge with any of its pages in front, its tab dragged first among the tabs,
// comes back so at the next start, and the toolkit has nothing to say as the keyboard moves: the
// first click, on the ribbon's File tab, takes it from wherever it was, and the page brought out
// from the strip and docked by its pin brings the group back with that page.
class APinnedGroup : public PaneLayoutOnADesktop,
                     public ::testing::WithParamInterface<const char*> {};

TEST_P(APinnedGroup, ComesBackWithItsPageInFrontAndTheToolkitQuiet) {
  const wxString caption = GetParam();
  wxWindow* page = pageCalled(caption);
  // Its tab dragged onto the first one's left half: the tabs swap places.
  if (group().GetPage(0) != page) drag(tabOf(page), tabOf(group().GetPage(0)) - wxPoint(20, 0));
  ASSERT_TRUE(runUntil([&] { return group().GetPage(0) == page; }, kWindowManagerMs));
  click(tabOf(page));
  ASSERT_TRUE(runUntil([&] { return group().GetCurrentPage() == page; }, kWindowManagerMs));
  click(centreOf(aui().buttonRect(&group(), wxAUI_BUTTON_PIN)));
  ASSERT_TRUE(runUntil([&] { return !aui().GetPane(&group()).IsShown(); }, kWindowManagerMs));

  ASSERT_NO_FATAL_FAILURE(restartOnTheDesktop());
  EXPECT_FALSE(aui().GetPane(&group()).IsShown());
  ASSERT_NE(group().GetSelection(), wxNOT_FOUND);
  EXPECT_EQ(group().GetPageText(static_cast<size_t>(group().GetSelection())), caption);
  wxRibbonBar* ribbon = frame().getRibbon()->bar();
  Pelorvane::Testing::clickAt(ribbon, centreOf(Testing::TabStrip(*ribbon).tab(0)));
  ASSERT_TRUE(runUntil([&] { return ribbon->GetActivePage() == 0; }, kWindowManagerMs));
  settle(wxGetMousePosition());
  ASSERT_NO_FATAL_FAILURE(dockFromEdge(wxAUI_DOCK_LEFT, caption));
  ASSERT_TRUE(runUntil([&] { return aui().GetPane(&group()).IsShown(); }, kWindowManagerMs));
  EXPECT_EQ(group().GetCurrentPage(), pageCalled(caption));
  EXPECT_TRUE(group().GetCurrentPage()->IsShownOnScreen());
}

INSTANTIATE_TEST_SUITE_P(Pages, APinnedGroup,
                         ::testing::Values("Device List", "Output", "Data View"),
                         [](const auto& info) {
                           std::string name = info.param;
                           std::erase(name, ' ');
                           return name;
                         });

// The Output, the Data View and then the group dragged by their titles to the top of a laptop's
// window: each keeps its caption, a list's header and a few rows, so a device is chosen in the
// list with a click, and the documents below give way to them.
TEST_F(PaneLayoutOnADesktop, ThreePanesDockedAtTheTopOfALaptopWindowEachKeepAFewRows) {
  const wxSize laptop(1280, 800);
  frame().Maximize(false);
  ASSERT_TRUE(runUntil([&] { return !frame().IsMaximized(); }, kWindowManagerMs));
  const wxRect area = wxDisplay(&frame()).GetClientArea();
  // Asked again while it is not so: the toolkit may size the window before the window manager has
  // told it the size of its borders.
  std::chrono::steady_clock::time_point asked;
  ASSERT_TRUE(runUntil(
      [&] {
        if (frame().GetSize() == laptop) return true;
        if (std::chrono::steady_clock::now() - asked > std::chrono::milliseconds(500)) {
          frame().SetSize(wxRect(area.GetPosition(), laptop));
          asked = std::chrono::steady_clock::now();
        }
        return false;
      },
      kWindowManagerMs))
      << frame().GetSize().x << "x" << frame().GetSize().y;
  runPendingEvents();

  auto* output = docking().outputPane();
  DataViewPane* view = docking().dataViewPane();
  for (wxWindow* pane : {static_cast<wxWindow*>(output), static_cast<wxWindow*>(view)}) {
    drag(tabOf(pane), centreOf(frame().GetClientWindow()->GetScreenRect()));
    ASSERT_TRUE(runUntil([&] { return aui().GetPane(pane).IsFloating(); }, kWindowManagerMs));
    ASSERT_NO_FATAL_FAILURE(dockAtTheTop(aui().GetPane(pane).frame));
    ASSERT_TRUE(runUntil([&] { return aui().GetPane(pane).dock_direction == wxAUI_DOCK_TOP; },
                         kWindowManagerMs));
  }
  const wxRect documents = frame().GetClientWindow()->GetScreenRect();
  drag(centreOf(aui().captionRect(&group())), wxPoint(centreOf(documents).x, documents.y + 4));
  ASSERT_TRUE(runUntil([&] { return aui().GetPane(&group()).dock_direction == wxAUI_DOCK_TOP; },
                       kWindowManagerMs));
  for (int i = 0; i < 5; ++i) runPendingEvents();
  saveScreenshot(&frame(), "three-panes-docked-at-the-top");

  auto& devices = *docking().deviceListPane()->deviceGrid();
  const std::pair<const char*, WindowsLib::GridListView*> lists[] = {
      {"Device List", &devices},
      {"Output", output->list()},
      {"Data View", view->listHalf()->list()}};
  for (const auto& [name, list] : lists) {
    EXPECT_TRUE(list->IsShownOnScreen()) << name;
    EXPECT_GE(list->rowsPerPage(), 3)
        << name << ": " << list->GetGridWindow()->GetClientSize().y << " px below its header";
  }
  EXPECT_GE(frame().GetClientWindow()->GetSize().y,
            frame().FromDIP(FrameAuiManager::kLeastPaneRoom))
      << "the documents keep some room";

  ASSERT_TRUE(tickUntil([&] {
    routes().getDeviceMapController()->getDeviceMap()->onTimer();
    runPendingEvents();
    return devices.itemCount() > 1;
  }));
  const wxRect second = devices.CellToRect(1, 1);
  click(devices.GetGridWindow()->ClientToScreen(devices.CalcScrolledPosition(centreOf(second))));
  const std::string key = devices.currentTable()->getCellMetaData(1, 0);
  EXPECT_TRUE(tickUntil([&] {
    routes().getDeviceMapController()->getDeviceMap()->onTimer();
    runPendingEvents();
    return selectedDevice() == key;
  })) << "chosen: "
      << selectedDevice();
  EXPECT_EQ(devices.selectedRow(), 1);

  // Node 37's row is out of view: the list's scrollbar stands beside the rows, taking its room
  // rather than showing only while the pointer moves there, and scrolls to the row.
  ASSERT_TRUE(tickUntil([&] {
    routes().getDeviceMapController()->getDeviceMap()->onTimer();
    runPendingEvents();
    return devices.itemCount() == 4;
  }));
  for (int i = 0; i < 5; ++i) runPendingEvents();
  wxWindow* body = devices.GetGridWindow();
  ASSERT_LT(body->GetClientSize().y, 4 * devices.GetDefaultRowSize()) << "the list shows all rows";
  // An overlay scrollbar, shown only while the pointer moves over the list, takes no room.
  EXPECT_LE(devices.GetClientSize().x + devices.FromDIP(8), devices.GetSize().x)
      << "no scrollbar beside the rows";
  saveScreenshot(&frame(), "three-panes-docked-at-the-top-scrollbar");
  int last = -1;
  for (int row = 0; row < 4; ++row) {
    if (devices.cellText(row, 0) == "37") last = row;
  }
  ASSERT_NE(last, -1) << "no row for node 37";
  devices.MakeCellVisible(last, 0);
  runPendingEvents();
  const wxRect cell = devices.CellToRect(last, 0);
  const wxPoint top = devices.CalcScrolledPosition(cell.GetTopLeft());
  EXPECT_GE(top.y, 0);
  EXPECT_LE(top.y + cell.height, body->GetClientSize().y) << "node 37's row cannot be reached";
}

// A pinned page comes out over the documents as an auto-hide pane does, with two documents open:
// after a short rest of the pointer on its strip button (the keyboard stays in the document) or
// at once on a click or a show command (the keyboard goes into it), at the width its dock had,
// with its caption, and without the documents moving. It goes back a short while after the
// pointer left it, unless it holds the keyboard, and at once on Escape or a click in a document;
// the strip shows no tooltip to be left hanging. The pin on its caption docks the group again; a
// page left out at exit is pinned at the next start.
TEST_F(PaneLayoutOnADesktop, APinnedPageSlidesOutOverTheDocumentsAndBack) {
  newConfig("Mast");
  newConfig("Keel");
  Testing::ManualSlideDelay& delay = manualDelays();
  const wxAuiPaneInfo& groupPane = aui().GetPane(&group());
  const int docked = aui().dockWidth(&group());
  click(centreOf(aui().buttonRect(&group(), wxAUI_BUTTON_PIN)));
  ASSERT_TRUE(runUntil([&] { return !groupPane.IsShown(); }, kWindowManagerMs));
  runPendingEvents();
  const wxRect documents = frame().GetClientWindow()->GetScreenRect();
  const wxRect strip = layout().edge(wxAUI_DOCK_LEFT)->GetScreenRect();
  wxWindow* output = docking().outputPane();
  wxWindow* view = docking().dataViewPane();
  wxWindow* typing = wxWindow::FindFocus();
  ASSERT_NE(typing, nullptr);
  PaneSlideOut& slide = layout().slideOut();

  // Resting on a button: out once the delay is over, not before.
  move(edgeButton(wxAUI_DOCK_LEFT, "Output"));
  EXPECT_EQ(delay.running(), PaneSlideOut::kShowDelayMs);
  EXPECT_EQ(slidOut(), nullptr);
  ASSERT_TRUE(delay.elapse());
  ASSERT_EQ(slidOut(), output);
  ASSERT_TRUE(runUntil([&] { return output->IsShownOnScreen(); }, kWindowManagerMs));
  runPendingEvents();
  const wxRect out = slide.window()->GetScreenRect();
  EXPECT_NEAR(out.x, strip.GetRight() + 1, 2) << "beside the strip";
  EXPECT_NEAR(out.width, docked, 2) << "as wide as its dock was";
  EXPECT_TRUE(documents.Contains(wxRect(out.x, out.y + out.height / 2, out.width, 1)))
      << "over the documents";
  EXPECT_EQ(frame().GetClientWindow()->GetScreenRect(), documents) << "the documents stay";
  EXPECT_FALSE(groupPane.IsShown()) << "the group stays pinned";
  const wxRect pin = slide.buttonRect(wxAUI_BUTTON_PIN);
  EXPECT_TRUE(out.Contains(pin));
  EXPECT_TRUE(out.Contains(slide.buttonRect(wxAUI_BUTTON_CLOSE)));
  EXPECT_LT(pin.GetBottom(), output->GetScreenRect().y) << "its caption above the page";
  EXPECT_FALSE(slide.holdsKeyboard());
  EXPECT_EQ(wxWindow::FindFocus(), typing);
  saveScreenshot(&frame(), "pinned-output-slid-out");

  // On to the next button: its page comes out in the other's place, after the delay again.
  move(edgeButton(wxAUI_DOCK_LEFT, "Data View"));
  EXPECT_EQ(delay.running(), PaneSlideOut::kShowDelayMs);
  ASSERT_TRUE(delay.elapse());
  EXPECT_EQ(slidOut(), view);
  EXPECT_FALSE(output->IsShownOnScreen());
  EXPECT_FALSE(runUntil([] { return !Pelorvane::Testing::shownTooltips().empty(); }, 1000))
      << "a tooltip stands over the strip";

  // The pointer over it keeps it; off it, it goes back once the delay is over.
  move(centreOf(slide.window()->GetScreenRect()));
  EXPECT_EQ(delay.running(), 0);
  move(wxPoint(documents.GetRight() - 40, centreOf(documents).y));
  EXPECT_EQ(delay.running(), PaneSlideOut::kHideDelayMs);
  EXPECT_EQ(slidOut(), view);
  move(centreOf(slide.window()->GetScreenRect()));
  EXPECT_EQ(delay.running(), 0) << "back over it before the delay ran out";
  move(wxPoint(documents.GetRight() - 40, centreOf(documents).y));
  ASSERT_TRUE(delay.elapse());
  EXPECT_EQ(slidOut(), nullptr);
  EXPECT_FALSE(view->IsShownOnScreen());
  EXPECT_EQ(edgeCaptions(wxAUI_DOCK_LEFT),
            (std::vector<wxString>{"Device List", "Output", "Data View"}));

  // Clicked, it comes out at once with the keyboard, and stays while it holds it; Escape takes
  // it back, and the keyboard back to the document.
  click(edgeButton(wxAUI_DOCK_LEFT, "Output"));
  ASSERT_TRUE(
      runUntil([&] { return slidOut() == output && slide.holdsKeyboard(); }, kWindowManagerMs));
  move(wxPoint(documents.GetRight() - 40, centreOf(documents).y));
  EXPECT_EQ(delay.running(), 0);
  Pelorvane::Testing::pressKey(WXK_ESCAPE);
  ASSERT_TRUE(runUntil([&] { return slidOut() == nullptr; }, kWindowManagerMs));
  EXPECT_EQ(wxWindow::FindFocus(), typing);
  EXPECT_EQ(activeDocument(), "Keel (Offline)");

  // A click in a document takes it back.
  click(edgeButton(wxAUI_DOCK_LEFT, "Device List"));
  ASSERT_TRUE(runUntil([&] { return slidOut() == list(); }, kWindowManagerMs));
  click(wxPoint(documents.GetRight() - 40, centreOf(documents).y));
  ASSERT_TRUE(runUntil([&] { return slidOut() == nullptr; }, kWindowManagerMs));
  EXPECT_FALSE(list()->IsShownOnScreen());

  // A show command brings it out with the keyboard; its pin docks the group with it in front.
  clickRibbon(kIdShowOutput);
  ASSERT_TRUE(
      runUntil([&] { return slidOut() == output && slide.holdsKeyboard(); }, kWindowManagerMs));
  click(centreOf(slide.buttonRect(wxAUI_BUTTON_PIN)));
  ASSERT_TRUE(
      runUntil([&] { return groupPane.IsShown() && output->IsShownOnScreen(); }, kWindowManagerMs));
  EXPECT_EQ(slidOut(), nullptr);
  EXPECT_EQ(group().GetCurrentPage(), output);
  EXPECT_EQ(layout().edge(wxAUI_DOCK_LEFT), nullptr);
  EXPECT_EQ(aui().dockWidth(&group()), docked);
  expectDocumentsBesideThePanes();

  // Left out at exit, pinned at the next start.
  click(centreOf(aui().buttonRect(&group(), wxAUI_BUTTON_PIN)));
  ASSERT_TRUE(runUntil([&] { return !groupPane.IsShown(); }, kWindowManagerMs));
  clickRibbon(kIdShowDataView);
  ASSERT_TRUE(runUntil([&] { return slidOut() == view; }, kWindowManagerMs));
  ASSERT_NO_FATAL_FAILURE(restartOnTheDesktop());
  EXPECT_FALSE(aui().GetPane(&group()).IsShown());
  EXPECT_EQ(slidOut(), nullptr);
  EXPECT_EQ(edgeCaptions(wxAUI_DOCK_LEFT),
            (std::vector<wxString>{"Device List", "Output", "Data View"}));
}

// Twenty rounds of a pinned page brought out and back, by the pointer and by the keys, and of the
// group docked and pinned again, with two documents open: the time of each step is printed, and
// the toolkit has nothing to say.
TEST_F(PaneLayoutOnADesktop, TwentyRoundsOfSlidingOutAndDockingWithTwoDocumentsOpen) {
  newConfig("Mast");
  newConfig("Keel");
  manualDelays();
  const wxAuiPaneInfo& groupPane = aui().GetPane(&group());
  wxWindow* output = docking().outputPane();
  using Clock = std::chrono::steady_clock;
  const auto timed = [](const std::function<void()>& step) {
    const Clock::time_point begun = Clock::now();
    step();
    runPendingEvents();
    return std::chrono::duration<double, std::milli>(Clock::now() - begun).count();
  };
  std::map<std::string, std::vector<double>> times;
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    times["pin"].push_back(timed([&] { layout().hideToEdge(&group()); }));
    ASSERT_FALSE(groupPane.IsShown());
    EXPECT_EQ(activeFormSize(), activeDocumentClient()) << "pinned";
    times["slide out"].push_back(timed([&] { layout().show(output, true); }));
    ASSERT_EQ(slidOut(), output);
    ASSERT_TRUE(output->IsShownOnScreen());
    times["slide back"].push_back(timed([&] { layout().slideBack(); }));
    ASSERT_EQ(slidOut(), nullptr);
    // By the pointer and the keys.
    click(edgeButton(wxAUI_DOCK_LEFT, round % 2 == 0 ? "Device List" : "Data View"));
    ASSERT_TRUE(runUntil([&] { return slidOut() != nullptr; }, kWindowManagerMs));
    Pelorvane::Testing::pressKey(WXK_ESCAPE);
    ASSERT_TRUE(runUntil([&] { return slidOut() == nullptr; }, kWindowManagerMs));
    layout().show(output, true);
    times["dock again"].push_back(timed([&] { layout().dockAgain(output); }));
    ASSERT_TRUE(groupPane.IsShown());
    ASSERT_TRUE(output->IsShownOnScreen());
    // The document in front is laid out again at the width the docks leave it, not left at the
    // width it had while they were hidden.
    EXPECT_EQ(activeFormSize(), activeDocumentClient()) << "docked again";
  }
  for (const auto& [step, each] : times) {
    std::vector<double> sorted = each;
    std::sort(sorted.begin(), sorted.end());
    std::printf("%-10s median %6.1f ms, most %6.1f ms over %zu steps\n", step.c_str(),
                sorted[sorted.size() / 2], sorted.back(), sorted.size());
  }
}

// What the screen shows of the main window, read from the server by a thread of its own every
// three milliseconds, as another program would read it: each part of the window (the ribbon,
// the docks and documents, the status bar) is looked at for being blank, one colour over nearly
// all of it. Read on the window's own thread after each round of its loop, the pictures took it
// more time than the steps they timed, and on a busy machine doubled what was measured.
class ScreenWatch {
 public:
  struct Part {
    const char* name;
    wxRect screen;
    // Its changes time the step: not so a part that changes on a clock of its own.
    bool timed = true;
  };
  explicit ScreenWatch(std::vector<Part> parts)
      : parts_(std::move(parts)), display_(XOpenDisplay(nullptr)) {
    if (display_ != nullptr) reader_ = std::thread([this] { readAll(); });
  }
  ~ScreenWatch() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    if (reader_.joinable()) reader_.join();
    for (Shared& shared : shared_) shared.release(display_);
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  ScreenWatch(const ScreenWatch&) = delete;
  ScreenWatch& operator=(const ScreenWatch&) = delete;
  bool open() const { return display_ != nullptr; }

  // A step is taken now: what is read from now on counts, until the next.
  void start() {
    std::lock_guard<std::mutex> lock(mutex_);
    blank_.clear();
    pictures_.clear();
    reads_ = 0;
    lastChangeMs_ = 0;
    begun_ = lastChangeAt_ = std::chrono::steady_clock::now();
    last_ = lastRead_;
  }
  // Runs the main loop until `done` has held and the screen has stood still for a while, the
  // toolkit has nothing left to do and the screen has been read twice since everything the window
  // asked was drawn; false after `limitMs` from the start of the step.
  bool watch(const std::function<bool()>& done, int limitMs) {
    const auto end = begun() + std::chrono::milliseconds(limitMs);
    std::optional<std::chrono::steady_clock::time_point> doneSince;
    for (;;) {
      const auto now = std::chrono::steady_clock::now();
      if (now > end) return false;
      if (g_main_context_iteration(nullptr, FALSE)) continue;
      if (!done()) {
        doneSince.reset();
      } else if (!doneSince) {
        doneSince = now;
      } else if (now - std::max(*doneSince, lastChange()) >= kStillFor) {
        break;
      }
      wxMilliSleep(1);
    }
    gdk_display_sync(gdk_display_get_default());
    std::unique_lock<std::mutex> lock(mutex_);
    const size_t drawn = reads_ + 2;
    return changed_.wait_until(lock, end, [&] { return reads_ >= drawn || stopping_; });
  }
  // "the ribbon blank 3 times, ..." for each part seen blank; empty when none was.
  std::string blanks() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string text;
    for (const auto& [name, times] : blank_) {
      text += (text.empty() ? "" : ", ") + name + " blank " + std::to_string(times) + " times";
    }
    return text;
  }
  size_t reads() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return reads_;
  }
  // How many pictures the part showed between the first and the last of the watch, each counted
  // once.
  size_t inBetween(const std::string& part) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = pictures_.find(part);
    if (it == pictures_.end() || it->second.size() <= 2) return 0;
    std::set<uint64_t> seen(it->second.begin() + 1, it->second.end() - 1);
    seen.erase(it->second.front());
    seen.erase(it->second.back());
    return seen.size();
  }
  // From the step's start to the last picture of the last watch that differed from the one before.
  double lastChangeMs() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lastChangeMs_;
  }

 private:
  // Longer than a pause between two drawings of the window once its layout has settled.
  static constexpr std::chrono::milliseconds kStillFor{150};
  std::chrono::steady_clock::time_point lastChange() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lastChangeAt_;
  }
  std::chrono::steady_clock::time_point begun() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return begun_;
  }
  struct Seen {
    uint64_t picture;
    bool blank;
  };
  // A part's pixels, through memory shared with the server where it offers that, so that a read
  // costs the server and this process a copy of the part at most.
  struct Shared {
    XImage* image = nullptr;
    XShmSegmentInfo segment{};
    void release(Display* display) {
      if (image == nullptr) return;
      XShmDetach(display, &segment);
      XDestroyImage(image);
      shmdt(segment.shmaddr);
      image = nullptr;
    }
  };

  void readAll() {
    shared_.resize(parts_.size());
    if (XShmQueryExtension(display_)) {
      for (size_t i = 0; i < parts_.size(); ++i) share(parts_[i], shared_[i]);
    }
    std::vector<Seen> seen(parts_.size());
    for (;;) {
      for (size_t i = 0; i < parts_.size(); ++i) seen[i] = look(i);
      const auto now = std::chrono::steady_clock::now();
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) return;
        uint64_t hash = 1469598103934665603ULL;
        for (size_t i = 0; i < parts_.size(); ++i) {
          if (parts_[i].timed) hash = (hash ^ seen[i].picture) * 1099511628211ULL;
          if (now < begun_) continue;
          std::vector<uint64_t>& pictures = pictures_[parts_[i].name];
          if (pictures.empty() || pictures.back() != seen[i].picture) {
            pictures.push_back(seen[i].picture);
          }
          if (seen[i].blank) ++blank_[parts_[i].name];
        }
        if (now >= begun_) {
          if (hash != last_) {
            last_ = hash;
            lastChangeMs_ = std::chrono::duration<double, std::milli>(now - begun_).count();
            lastChangeAt_ = now;
          }
          ++reads_;
        }
        lastRead_ = hash;
      }
      changed_.notify_all();
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
  }

  void share(const Part& part, Shared& shared) {
    const int screen = DefaultScreen(display_);
    shared.image =
        XShmCreateImage(display_, DefaultVisual(display_, screen), DefaultDepth(display_, screen),
                        ZPixmap, nullptr, &shared.segment, part.screen.width, part.screen.height);
    if (shared.image == nullptr) return;
    shared.segment.shmid = shmget(
        IPC_PRIVATE, static_cast<size_t>(shared.image->bytes_per_line) * shared.image->height,
        IPC_CREAT | 0600);
    void* memory = shared.segment.shmid < 0 ? nullptr : shmat(shared.segment.shmid, nullptr, 0);
    if (memory == nullptr || memory == reinterpret_cast<void*>(-1)) {
      if (shared.segment.shmid >= 0) shmctl(shared.segment.shmid, IPC_RMID, nullptr);
      XDestroyImage(shared.image);
      shared.image = nullptr;
      return;
    }
    shared.segment.shmaddr = shared.image->data = static_cast<char*>(memory);
    shared.segment.readOnly = False;
    const bool attached = XShmAttach(display_, &shared.segment) != 0;
    XSync(display_, False);
    // Marked gone now, it goes once both ends have let it go.
    shmctl(shared.segment.shmid, IPC_RMID, nullptr);
    if (!attached) {
      XDestroyImage(shared.image);
      shmdt(memory);
      shared.image = nullptr;
    }
  }

  // A hash of what part `i` shows, and whether it is blank.
  Seen look(size_t i) {
    const Part& part = parts_[i];
    const Window root = DefaultRootWindow(display_);
    XImage* image = shared_[i].image;
    if (image == nullptr ||
        !XShmGetImage(display_, root, image, part.screen.x, part.screen.y, AllPlanes)) {
      image = XGetImage(display_, root, part.screen.x, part.screen.y, part.screen.width,
                        part.screen.height, AllPlanes, ZPixmap);
    }
    if (image == nullptr) return {0, false};
    const bool direct = image->bits_per_pixel == 32;
    const auto pixelAt = [&](int x, int y) {
      uint32_t pixel;
      if (direct) {
        std::memcpy(&pixel,
                    image->data + static_cast<ptrdiff_t>(y) * image->bytes_per_line +
                        static_cast<ptrdiff_t>(x) * 4,
                    sizeof pixel);
      } else {
        pixel = static_cast<uint32_t>(XGetPixel(image, x, y));
      }
      // The byte above the colours is not part of the picture: the server may leave it anything.
      return pixel & 0xFFFFFF;
    };
    // The colour most of the samples have, if one has: a vote, then a count.
    uint64_t picture = 1469598103934665603ULL;
    uint32_t candidate = 0;
    int votes = 0;
    int samples = 0;
    for (int y = 0; y < image->height; y += 4) {
      for (int x = 0; x < image->width; x += 4) {
        const uint32_t pixel = pixelAt(x, y);
        picture = (picture ^ pixel) * 1099511628211ULL;
        ++samples;
        if (votes == 0) candidate = pixel;
        votes += pixel == candidate ? 1 : -1;
      }
    }
    int most = 0;
    for (int y = 0; y < image->height; y += 4) {
      for (int x = 0; x < image->width; x += 4) most += pixelAt(x, y) == candidate;
    }
    if (image != shared_[i].image) XDestroyImage(image);
    return {picture, samples > 0 && most * 100 >= samples * 98};
  }

  const std::vector<Part> parts_;
  Display* display_;  // the reader's alone
  std::vector<Shared> shared_;
  std::thread reader_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;  // a read was made
  bool stopping_ = false;
  std::chrono::steady_clock::time_point begun_ = std::chrono::steady_clock::time_point::max();
  std::chrono::steady_clock::time_point lastChangeAt_;
  uint64_t lastRead_ = 0;
  uint64_t last_ = 0;
  std::map<std::string, int> blank_;
  std::map<std::string, std::vector<uint64_t>> pictures_;  // each part's, as they came
  size_t reads_ = 0;
  double lastChangeMs_ = 0;
};

// Counts what the toolkit draws, by the window it draws.
class PaintCount : public wxEventFilter {
 public:
  PaintCount() { wxEvtHandler::AddFilter(this); }
  ~PaintCount() override { wxEvtHandler::RemoveFilter(this); }
  PaintCount(const PaintCount&) = delete;
  PaintCount& operator=(const PaintCount&) = delete;
  int FilterEvent(wxEvent& event) override {
    if (event.GetEventType() == wxEVT_PAINT) {
      if (auto* window = dynamic_cast<wxWindow*>(event.GetEventObject())) ++drawn_[window];
    }
    return Event_Skip;
  }
  int total() const {
    int count = 0;
    for (const auto& [window, times] : drawn_) count += times;
    return count;
  }
  // The most times one window in `top` (or `top` itself) was drawn, and how many were.
  std::pair<int, int> within(const wxWindow* top) const {
    int most = 0;
    int windows = 0;
    for (const auto& [window, times] : drawn_) {
      for (const wxWindow* up = window; up != nullptr; up = up->GetParent()) {
        if (up == top) {
          most = std::max(most, times);
          ++windows;
          break;
        }
      }
    }
    return {most, windows};
  }

 private:
  std::map<const wxWindow*, int> drawn_;
};

// What the window system still has to show (the dialog just closed left its place to draw) and
// what the program still has to do is done: a round of both draws nothing. False when the program
// keeps drawing.
bool drawnAsItIs() {
  for (int round = 0; round < 100; ++round) {
    PaintCount drawn;
    gdk_display_sync(gdk_display_get_default());
    runPendingEvents();
    for (wxWindow* top : wxTopLevelWindows) top->Update();
    if (drawn.total() == 0) return true;
  }
  return false;
}

// A pane's page brought to the front for the first time, the group pinned and docked again: each
// draws the ribbon and the documents once at most. The toolkit tells the frame its same size
// again once a window in it with a font set is first shown (the Output's list, a new edge strip),
// and that laid the frame out again and drew all of it a second time.
TEST_F(PaneLayoutOnADesktop, AStepDrawsTheRibbonAndTheDocumentsOnceAtMost) {
  newConfig("Mast");
  wxWindow* output = docking().outputPane();
  ASSERT_FALSE(output->IsShownOnScreen());
  wxWindow* ribbon = frame().getRibbon()->bar();
  wxWindow* documents = frame().GetClientWindow();
  struct Step {
    const char* what;
    std::function<void()> act;
    std::function<bool()> done;
    // Then drawn under the picture that covers the change, once more there on a busy machine
    // where their new size is laid out a frame later, and as the picture goes.
    bool resizesDocuments;
  };
  const Step steps[] = {
      {"the Output's tab clicked", [&] { click(tabOf(output)); },
       [&] { return output->IsShownOnScreen(); }, false},
      {"the group pinned", [&] { layout().hideToEdge(&group()); },
       [&] { return !group().IsShownOnScreen(); }, true},
      {"docked again", [&] { layout().dockAgain(output); },
       [&] { return output->IsShownOnScreen(); }, true},
      {"pinned again", [&] { layout().hideToEdge(&group()); },
       [&] { return !group().IsShownOnScreen(); }, true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    ASSERT_TRUE(drawnAsItIs());
    PaintCount drawn;
    step.act();
    ASSERT_TRUE(runUntil(step.done, kWindowManagerMs));
    ASSERT_TRUE(drawnAsItIs());
    EXPECT_LE(drawn.within(ribbon).first, 1) << drawn.within(ribbon).second << " windows";
    EXPECT_LE(drawn.within(documents).first, step.resizesDocuments ? 3 : 1)
        << drawn.within(documents).second << " windows";
  }
}

// With two documents open, the group pinned and docked again, by its pin and from its slid-out
// page, three times: the screen shows the old picture until the new one is drawn, never a blank
// ribbon, dock or status bar, nor a picture between the two. The time from each step to its last
// change is printed.
TEST_F(PaneLayoutOnADesktop, PinningAndDockingAgainShowNoBlankWindow) {
  newConfig("Mast");
  newConfig("Keel");
  wxWindow* output = docking().outputPane();
  click(tabOf(output));
  ASSERT_TRUE(runUntil([&] { return output->IsShownOnScreen(); }, kWindowManagerMs));
  ASSERT_TRUE(drawnAsItIs());
  const wxRect client(frame().ClientToScreen(wxPoint(0, 0)), frame().GetClientSize());
  const wxRect ribbon = frame().getRibbon()->bar()->GetScreenRect();
  const wxRect status = frame().getStatusBar()->window()->GetScreenRect();
  const wxRect middle(client.x, ribbon.GetBottom() + 1, client.width,
                      status.y - ribbon.GetBottom() - 1);
  ASSERT_GT(middle.height, 100);
  const char* const docks = "the docks and documents";
  // The status bar writes the loads again every second, whatever the step: read for blanks only.
  const std::vector<ScreenWatch::Part> parts = {
      {"the ribbon", ribbon}, {docks, middle}, {"the status bar", status, false}};
  ScreenWatch screen(parts);
  ASSERT_TRUE(screen.open()) << "no display to read";
  struct Step {
    const char* what;
    std::function<void()> act;
    std::function<bool()> done;
    bool oneChange;  // the old picture, then the new one
  };
  const auto pinned = [&] { return !group().IsShownOnScreen() && slidOut() == nullptr; };
  const Step steps[] = {
      {"the group pinned", [&] { layout().hideToEdge(&group()); }, pinned, true},
      {"the group docked again", [&] { layout().dockAgain(output); },
       [&] { return group().IsShownOnScreen(); }, true},
      {"the group pinned again", [&] { layout().hideToEdge(&group()); }, pinned, true},
      {"the page slid out", [&] { layout().slideOut().slideOut(output, false); },
       [&] { return slidOut() == output && output->IsShownOnScreen(); }, false},
      {"docked again from its slid-out page",
       [&] { layout().slideOut().captionButton(wxAUI_BUTTON_PIN); },
       [&] { return slidOut() == nullptr && group().IsShownOnScreen(); }, true},
  };
  std::map<std::string, std::vector<double>> times;
  for (int round = 0; round < 3; ++round) {
    for (const Step& step : steps) {
      SCOPED_TRACE(std::string(step.what) + ", round " + std::to_string(round));
      ASSERT_TRUE(drawnAsItIs());
      screen.start();
      step.act();
      ASSERT_TRUE(screen.watch([&] { return step.done() && !layout().settling(); }, 20000));
      times[step.what].push_back(screen.lastChangeMs());
      EXPECT_EQ(screen.blanks(), "") << "over " << screen.reads() << " reads of the screen";
      if (step.oneChange) {
        EXPECT_EQ(screen.inBetween(docks), 0u) << "pictures between the two";
      }
    }
  }
  for (const auto& [step, each] : times) {
    std::printf("%-36s last change after the step", step.c_str());
    for (double ms : each) std::printf(" %.0f", ms);
    std::printf(" ms\n");
  }
}

// A pane pinned while the window is below the size the panes keep their layout under (a window
// manager squeezes the window so for a moment while maximising it) is laid out again once the
// window is back at the size it was last laid out at: the documents take the pane's room there.
TEST_F(PaneLayoutOnADesktop, APanePinnedWhileTheWindowWasSqueezedIsLaidOutAtTheSizeItComesBackTo) {
  const wxRect area = wxDisplay(&frame()).GetClientArea();
  frame().Maximize(false);
  ASSERT_TRUE(runUntil(
      [&] { return !frame().IsMaximized() && frame().GetClientSize().x < area.width * 9 / 10; },
      kWindowManagerMs));
  const wxRect shown(area.GetPosition() + wxPoint(40, 40), wxSize(900, 700));
  const auto sizeTo = [&](const wxSize& size) {
    ASSERT_TRUE(resizeWindow(frame(), wxRect(shown.GetPosition(), size), kWindowManagerMs))
        << frame().GetSize().x << "x" << frame().GetSize().y;
  };
  ASSERT_NO_FATAL_FAILURE(sizeTo(shown.GetSize()));
  const wxSize client = frame().GetClientSize();
  aui().holdLayoutBelow(client - wxSize(50, 50));
  ASSERT_NO_FATAL_FAILURE(sizeTo(shown.GetSize() - wxSize(100, 100)));
  layout().hideToEdge(&group());
  runPendingEvents();
  ASSERT_NO_FATAL_FAILURE(sizeTo(shown.GetSize()));
  ASSERT_EQ(frame().GetClientSize(), client);
  const wxRect documents = frame().GetClientWindow()->GetRect();
  aui().Update();
  runPendingEvents();
  EXPECT_EQ(frame().GetClientWindow()->GetRect(), documents) << "the layout of another size";
  EXPECT_EQ(documents.GetRight(), client.x - 1);
}

// A layout left on a larger screen with a pane floating over two thirds of it comes back on this
// one with the pane no larger than a pane floated here, rather than over the whole main window; one
// left on this screen keeps the size the user gave it, no larger than the screen. A layout that
// does not say where it was left came from a larger screen when its pane does not fit this one.
TEST_F(PaneLayoutOnADesktop, AFloatingPaneFromALargerScreenGetsNoMoreThanOneFloatedHere) {
  wxWindow* output = docking().outputPane();
  drag(tabOf(output), centreOf(frame().GetClientWindow()->GetScreenRect()));
  ASSERT_TRUE(runUntil([&] { return layout().ownPane(output); }, kWindowManagerMs));
  const wxRect area = wxDisplay(&frame()).GetClientArea();
  const wxSize floated(area.width * 2 / 3, area.height * 2 / 3);
  struct Left {
    const char* where;
    std::string workArea;  // as stored; empty: not stored
    wxSize size;
    bool squeezed;
  };
  const Left cases[] = {
      {"a screen twice this one",
       std::to_string(2 * area.width) + "x" + std::to_string(2 * area.height),
       wxSize(area.width * 4 / 3, area.height * 4 / 3), true},
      {"a screen it does not name", "", wxSize(area.width * 4 / 3, area.height * 4 / 3), true},
      {"this screen", std::to_string(area.width) + "x" + std::to_string(area.height),
       wxSize(area.width * 5 / 6, area.height * 5 / 6), false},
      // Where the stored work area and the pane's size alone tell different stories, the work
      // area decides.
      {"a screen twice this one, with a pane this one holds",
       std::to_string(2 * area.width) + "x" + std::to_string(2 * area.height),
       wxSize(area.width * 5 / 6, area.height * 5 / 6), true},
      {"this screen, with a pane larger than it",
       std::to_string(area.width) + "x" + std::to_string(area.height),
       wxSize(area.width * 4 / 3, area.height * 4 / 3), false},
  };
  for (const Left& left : cases) {
    SCOPED_TRACE(left.where);
    ASSERT_NO_FATAL_FAILURE(stop());
    {
      FileAppSettings settings;
      std::string perspective = settings.file().readText("Workspace", "Perspective").value_or("");
      const std::regex floating(
          "(name=Output;[^|]*)floatx=-?[0-9]+;floaty=-?[0-9]+;floatw=-?[0-9]+;floath=-?[0-9]+");
      ASSERT_TRUE(std::regex_search(perspective, floating)) << perspective;
      perspective = std::regex_replace(
          perspective, floating,
          "$1floatx=" + std::to_string(area.x) + ";floaty=" + std::to_string(area.y) +
              ";floatw=" + std::to_string(left.size.x) + ";floath=" + std::to_string(left.size.y));
      settings.file().writeText("Workspace", "Perspective", perspective);
      settings.file().writeText("Workspace", "WorkArea", left.workArea);
    }
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(waitUntilMaximised());
    output = docking().outputPane();
    const wxAuiPaneInfo& pane = aui().GetPane(output);
    ASSERT_TRUE(pane.IsFloating());
    ASSERT_TRUE(
        runUntil([&] { return pane.frame && pane.frame->IsShownOnScreen(); }, kWindowManagerMs));
    runPendingEvents();
    const wxRect shown = pane.frame->GetScreenRect();
    EXPECT_TRUE(area.Contains(shown))
        << shown.x << "," << shown.y << " " << shown.width << "x" << shown.height;
    const wxSize client = pane.frame->GetClientSize();
    if (left.squeezed) {
      EXPECT_LE(client.x, floated.x);
      EXPECT_LE(client.y, floated.y);
    } else {
      EXPECT_GT(client.x, floated.x);
      EXPECT_GT(client.y, floated.y);
    }
  }
  saveScreenshot(&frame(), "floating-from-a-larger-screen");
}

// A dock the window squeezed, pinned, slides out at the width it was seen at, not at the wider
// width it was dragged to; docked again it still asks for that width, which it takes once the
// window has room.
TEST_F(PaneLayoutOnADesktop, ASqueezedDockSlidesOutAtTheWidthItShowed) {
  manualDelays();
  const wxPoint sash = centreOf(aui().sashRect(&group()));
  drag(sash, sash + wxPoint(300, 0));
  const int dragged = aui().dockWidth(&group());
  const wxRect area = wxDisplay(&frame()).GetClientArea();
  frame().Maximize(false);
  ASSERT_TRUE(runUntil([&] { return !frame().IsMaximized(); }, kWindowManagerMs));
  frame().SetSize(wxRect(area.GetPosition() + wxPoint(40, 40), wxSize(800, 600)));
  // The window manager may keep it a few pixels larger, to the frame's least size.
  ASSERT_TRUE(runUntil(
      [&] {
        const wxSize size = frame().GetSize();
        return std::abs(size.x - 800) <= 8 && std::abs(size.y - 600) <= 8;
      },
      kWindowManagerMs))
      << frame().GetSize().x << "x" << frame().GetSize().y;
  runPendingEvents();
  const int shown = aui().dockWidth(&group());
  ASSERT_LT(shown, dragged - 50) << "the window squeezes the dock";

  click(centreOf(aui().buttonRect(&group(), wxAUI_BUTTON_PIN)));
  ASSERT_TRUE(runUntil([&] { return !aui().GetPane(&group()).IsShown(); }, kWindowManagerMs));
  click(edgeButton(wxAUI_DOCK_LEFT, "Device List"));
  ASSERT_TRUE(
      runUntil([&] { return slidOut() == list() && list()->IsShownOnScreen(); }, kWindowManagerMs));
  EXPECT_NEAR(layout().slideOut().window()->GetSize().x, shown, 2);
  saveScreenshot(&frame(), "squeezed-dock-slid-out");

  click(centreOf(layout().slideOut().buttonRect(wxAUI_BUTTON_PIN)));
  ASSERT_TRUE(runUntil([&] { return slidOut() == nullptr; }, kWindowManagerMs));
  EXPECT_EQ(aui().wantedDockWidth(&group()), dragged);
  frame().Maximize(true);
  ASSERT_NO_FATAL_FAILURE(waitUntilMaximised());
  runPendingEvents();
  EXPECT_EQ(aui().dockWidth(&group()), dragged) << "docked again with room";
}

// A page of a group pinned at the bottom, whose dock the window squeezed below the height it was
// given, slides out at the height the dock showed, before a restart and after it; docked again
// after the restart, it shows that height. After the restart it came out at the height asked for.
TEST_F(PaneLayoutOnADesktop, APinnedPageSlidesOutAtItsDockedHeightAcrossARestart) {
  manualDelays();
  aui().GetPane(&group()).Bottom().Dock();
  aui().Update();
  aui().setDockWidth(&group(), frame().GetClientSize().y);
  aui().keepDocksWithinFrame();
  aui().Update();
  runPendingEvents();
  const int docked = aui().dockWidth(&group());
  ASSERT_LT(docked, aui().wantedDockWidth(&group()) - 50) << "the window squeezes the dock";
  click(centreOf(aui().buttonRect(&group(), wxAUI_BUTTON_PIN)));
  ASSERT_TRUE(runUntil([&] { return !aui().GetPane(&group()).IsShown(); }, kWindowManagerMs));
  const auto slidOutHeight = [&] {
    click(edgeButton(wxAUI_DOCK_BOTTOM, "Device List"));
    EXPECT_TRUE(runUntil([&] { return slidOut() == list() && list()->IsShownOnScreen(); },
                         kWindowManagerMs));
    const int height = slidOut() == nullptr ? 0 : layout().slideOut().window()->GetSize().y;
    Pelorvane::Testing::pressKey(WXK_ESCAPE);
    EXPECT_TRUE(runUntil([&] { return slidOut() == nullptr; }, kWindowManagerMs));
    return height;
  };
  EXPECT_NEAR(slidOutHeight(), docked, 2) << "before a restart";

  ASSERT_NO_FATAL_FAILURE(restartOnTheDesktop());
  manualDelays();
  ASSERT_TRUE(layout().hiddenAtEdge(list()));
  EXPECT_NEAR(slidOutHeight(), docked, 2) << "after a restart";
  saveScreenshot(&frame(), "pinned-at-the-bottom-slid-out-after-a-restart");
  ASSERT_NO_FATAL_FAILURE(dockFromEdge(wxAUI_DOCK_BOTTOM, "Device List"));
  ASSERT_TRUE(runUntil([&] { return aui().GetPane(&group()).IsShown(); }, kWindowManagerMs));
  runPendingEvents();
  EXPECT_EQ(aui().GetPane(&group()).dock_direction, wxAUI_DOCK_BOTTOM);
  EXPECT_EQ(aui().dockWidth(&group()), docked) << "docked again after the restart";
}

// A page out that holds the keyboard stays out when the pointer leaves it and the delay for that
// runs out, however the keyboard came into it: with it, by its show command reached by keys (F10
// and the key tips), or after it came out under the pointer, while the delay for the pointer's
// leaving ran. The keyboard back in the document takes it back.
TEST_F(PaneLayoutOnADesktop, APageHoldingTheKeyboardOutlastsTheDelayAfterThePointerLeft) {
  newConfig("Mast");
  Testing::ManualSlideDelay& delay = manualDelays();
  click(centreOf(aui().buttonRect(&group(), wxAUI_BUTTON_PIN)));
  ASSERT_TRUE(runUntil([&] { return !aui().GetPane(&group()).IsShown(); }, kWindowManagerMs));
  runPendingEvents();
  wxWindow* typing = frame().GetActiveChild();
  ASSERT_NE(typing, nullptr);
  wxWindow* output = docking().outputPane();
  const wxRect documents = frame().GetClientWindow()->GetScreenRect();
  const wxPoint inDocuments(documents.GetRight() - 40, centreOf(documents).y);
  FrameKeyboard& keys = *frame().getKeyboard();
  // The tip shown now for `caption`, typed; empty when none is shown.
  const auto typeTipOf = [&](const std::string& caption) {
    for (const FrameKeyboard::Target& tip : keys.shownTips()) {
      if (tip.caption != caption) continue;
      for (const char letter : tip.tip) {
        Pelorvane::Testing::pressKey(std::tolower(static_cast<unsigned char>(letter)));
      }
      return tip.tip;
    }
    return std::string();
  };
  const auto tipShown = [&](const std::string& caption) {
    const auto tips = keys.shownTips();
    return std::any_of(tips.begin(), tips.end(),
                       [&](const auto& tip) { return tip.caption == caption; });
  };
  struct Way {
    const char* what;
    std::function<void()> bringOut;  // the pointer in the documents at its end
    bool delayRuns;                  // the pointer left it before the keyboard came
  };
  const Way ways[] = {
      {"by its show command reached by keys",
       [&] {
         move(inDocuments);
         typing->SetFocus();
         ASSERT_TRUE(runUntil(
             [&] {
               wxWindow* focus = wxWindow::FindFocus();
               return focus != nullptr && (focus == typing || typing->IsDescendant(focus));
             },
             kWindowManagerMs));
         Pelorvane::Testing::pressKey(WXK_F10);
         ASSERT_TRUE(runUntil([&] { return tipShown("File"); }, kWindowManagerMs));
         ASSERT_FALSE(typeTipOf("File").empty());
         ASSERT_TRUE(runUntil([&] { return tipShown("Show Output"); }, kWindowManagerMs));
         ASSERT_FALSE(typeTipOf("Show Output").empty());
         ASSERT_TRUE(runUntil([&] { return slidOut() == output; }, kWindowManagerMs));
         move(inDocuments + wxPoint(-10, 10));
       },
       false},
      {"out under the pointer, the keyboard given to it after the pointer left",
       [&] {
         move(edgeButton(wxAUI_DOCK_LEFT, "Output"));
         ASSERT_TRUE(delay.elapse());
         ASSERT_EQ(slidOut(), output);
         move(inDocuments);
         ASSERT_EQ(delay.running(), PaneSlideOut::kHideDelayMs);
         docking().outputPane()->list()->SetFocus();
       },
       true},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.what);
    ASSERT_NO_FATAL_FAILURE(way.bringOut());
    ASSERT_TRUE(runUntil([&] { return layout().slideOut().holdsKeyboard(); }, kWindowManagerMs));
    EXPECT_EQ(delay.elapse(), way.delayRuns);
    runPendingEvents();
    EXPECT_EQ(slidOut(), output) << "the delay took it back with the keyboard in it";
    EXPECT_TRUE(layout().slideOut().holdsKeyboard());
    typing->SetFocus();
    ASSERT_TRUE(runUntil([&] { return slidOut() == nullptr; }, kWindowManagerMs));
  }
}

// A box of the program's own over a page slid out is no leaving of the page: node 35 chosen in
// the Device List brought out from the left strip, a letter typed into its Device Instance and
// Enter, the box that refuses it comes up over the page, which stays out, and once the box is
// answered the keyboard is on the row again. The page went back to its strip as the box came up.
TEST_F(PaneLayoutOnADesktop, APageSlidOutStaysOutUnderABoxOfTheProgramsOwn) {
  manualDelays();
  const std::string node = Testing::key(Testing::kMakerNode, "N2K");
  ASSERT_TRUE(tickUntilListed(node));
  click(centreOf(aui().buttonRect(&group(), wxAUI_BUTTON_PIN)));
  ASSERT_TRUE(runUntil([&] { return !aui().GetPane(&group()).IsShown(); }, kWindowManagerMs));
  click(edgeButton(wxAUI_DOCK_LEFT, "Device List"));
  ASSERT_TRUE(
      runUntil([&] { return slidOut() == list() && list()->IsShownOnScreen(); }, kWindowManagerMs));

  ASSERT_NO_FATAL_FAILURE(clickDeviceInSlidOutList(node));
  ASSERT_TRUE(tickUntil([&] {
    routes().getDeviceMapController()->getDeviceMap()->onTimer();
    runPendingEvents();
    return selectedDevice() == node;
  })) << selectedDevice();
  WindowsLib::PropertyGridCtrlMFC* properties = docking().deviceListPane()->propertyGrid();
  const auto onTheRow = [&] {
    const wxPGProperty* chosen = properties->GetSelection();
    return chosen != nullptr && chosen->GetLabel() == "Device Instance";
  };
  const auto findRow = [&]() -> wxPGProperty* {
    for (wxPropertyGridIterator it = properties->GetIterator(); !it.AtEnd(); ++it) {
      if ((*it)->GetLabel() == "Device Instance") return *it;
    }
    return nullptr;
  };
  ASSERT_TRUE(tickUntil([&] { return findRow() != nullptr; }));
  // Rows still coming in as the device answers make the grid smaller or move the row between the
  // aim and the press: a press that chose another row is aimed again.
  int presses = 0;
  const auto countPress = [&](wxMouseEvent& event) {
    event.Skip();
    ++presses;
  };
  properties->Bind(wxEVT_LEFT_DOWN, countPress);
  for (int attempt = 0; attempt < 5 && !onTheRow() && !HasFatalFailure(); ++attempt) {
    const int before = presses;
    clickInSlidOutPage(properties, [&] {
      wxPGProperty* row = findRow();
      if (row == nullptr) return wxPoint(-1, -1);
      properties->EnsureVisible(row);
      const wxRect rowRect = properties->GetPropertyRect(row, row);
      return properties->CalcScrolledPosition(
          wxPoint(rowRect.x + 20, rowRect.y + rowRect.height / 2));
    });
    if (!HasFatalFailure()) {
      EXPECT_TRUE(runUntil([&] { return presses > before; }, kWindowManagerMs))
          << "the press never reached the grid";
      runPendingEvents();
    }
  }
  properties->Unbind(wxEVT_LEFT_DOWN, countPress);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(onTheRow()) << "the row chosen: "
                          << (properties->GetSelection() == nullptr
                                  ? wxString("none")
                                  : properties->GetSelection()->GetLabel())
                          << (slidOut() == list() ? ", the page out" : ", the page gone back");
  Pelorvane::Testing::typeText("x");
  ASSERT_TRUE(runUntil(
      [&] {
        auto* editor = dynamic_cast<wxTextCtrl*>(properties->GetEditorControl());
        return editor != nullptr && editor->GetValue() == "x" && wxWindow::FindFocus() == editor;
      },
      kWindowManagerMs));
  ASSERT_EQ(slidOut(), list());

  // The box is answered, as its OK button answers it, once it has the keyboard and the main
  // window has lost it; what the page shows is read a round of events after that.
  Testing::BoxWatch* watch = nullptr;
  bool outUnderTheBox = false;
  bool windowLeft = false;
  std::chrono::steady_clock::time_point asked;
  AtIdle answer([&] {
    wxMessageDialog* box = watch->box();
    GtkWidget* shown = box == nullptr ? nullptr : box->GetHandle();
    if (shown == nullptr || !gtk_widget_get_mapped(shown)) return false;
    if (!gtk_window_is_active(GTK_WINDOW(shown))) {
      // One lost on the way is asked again.
      if (std::chrono::steady_clock::now() - asked >= std::chrono::milliseconds(500) &&
          Pelorvane::Testing::askWindowManagerToActivate(*box)) {
        asked = std::chrono::steady_clock::now();
      }
      return false;
    }
    if (frame().IsActive() || !std::exchange(windowLeft, true)) return false;
    outUnderTheBox = slidOut() == list() && list()->IsShownOnScreen();
    gtk_dialog_response(GTK_DIALOG(shown), GTK_RESPONSE_OK);
    return true;
  });
  Testing::BoxWatch boxes([&] { answer.start(); });
  watch = &boxes;
  Pelorvane::Testing::pressKey(WXK_RETURN);
  ASSERT_TRUE(
      runUntil([&] { return boxes.shown == 1 && boxes.box() == nullptr; }, kWindowManagerMs));
  EXPECT_EQ(boxes.lastText, "Value must be numeric.");
  EXPECT_EQ(boxes.leftStanding, 0) << "the box was not answered";
  EXPECT_TRUE(outUnderTheBox) << "the page went back to its strip as the box came up";
  const auto keyboardOnTheRow = [&] {
    GtkWidget* held = gtk_window_get_focus(GTK_WINDOW(frame().GetHandle()));
    GtkWidget* grid = properties->GetHandle();
    return frame().IsActive() && wxWindow::FindFocus() == properties && onTheRow() &&
           held != nullptr && (held == grid || gtk_widget_is_ancestor(held, grid));
  };
  // Once back at its strip nothing brings it out again: the wait ends there.
  runUntil([&] { return slidOut() != list() || keyboardOnTheRow(); }, kWindowManagerMs);
  EXPECT_EQ(slidOut(), list()) << "the page went back to its strip after the box";
  const wxWindow* focus = wxWindow::FindFocus();
  EXPECT_TRUE(keyboardOnTheRow()) << "the keyboard is not on the row: main window "
                                  << (frame().IsActive() ? "active" : "not active")
                                  << ", keyboard in "
                                  << (focus == nullptr
                                          ? wxString("no window")
                                          : wxString(focus->GetClassInfo()->GetClassName()))
                                  << ", row " << (onTheRow() ? "chosen" : "not chosen");
  saveScreenshot(&frame(), "slid-out-after-the-programs-box");
}

// Tab and Shift+Tab go round a slid-out page's windows and stay in it, as in a pane of its own:
// past its last window the keyboard comes back to its first. It went on to the frame's next
// window, and the page went back to its strip.
TEST_F(PaneLayoutOnADesktop, TabGoesRoundASlidOutPageAndStaysInIt) {
  manualDelays();
  const std::string node = Testing::key(Testing::kMakerNode, "N2K");
  ASSERT_TRUE(tickUntilListed(node));
  layout().hideToEdge(&group());
  ASSERT_TRUE(runUntil([&] { return !group().IsShownOnScreen(); }, kWindowManagerMs));
  PaneSlideOut& slide = layout().slideOut();
  slide.slideOut(list(), true);
  ASSERT_TRUE(
      runUntil([&] { return slidOut() == list() && list()->IsShownOnScreen(); }, kWindowManagerMs));
  ASSERT_TRUE(runUntil([&] { return slide.contains(wxWindow::FindFocus()); }, kWindowManagerMs));
  // A device chosen: its properties, and a row's editor, are on the round too.
  ASSERT_NO_FATAL_FAILURE(clickDeviceInSlidOutList(node));
  WindowsLib::PropertyGridCtrlMFC* properties = docking().deviceListPane()->propertyGrid();
  ASSERT_TRUE(tickUntil([&] {
    routes().getDeviceMapController()->getDeviceMap()->onTimer();
    runPendingEvents();
    return selectedDevice() == node && properties->GetRoot()->GetChildCount() > 0;
  })) << selectedDevice();
  bool editorSeen = false;
  for (const int modifiers : {wxMOD_NONE, wxMOD_SHIFT}) {
    SCOPED_TRACE(modifiers == wxMOD_NONE ? "Tab" : "Shift+Tab");
    wxWindow* start = wxWindow::FindFocus();
    bool round = false;
    for (int press = 0; press < 20 && !round; ++press) {
      Pelorvane::Testing::pressKey(WXK_TAB, modifiers);
      runPendingEvents();
      wxWindow* focus = wxWindow::FindFocus();
      ASSERT_EQ(slidOut(), list()) << "the page went back after " << press + 1 << " presses";
      ASSERT_TRUE(slide.contains(focus)) << "the keyboard left the page at press " << press + 1;
      wxWindow* editor = properties->GetEditorControl();
      editorSeen |= editor != nullptr && (focus == editor || editor->IsDescendant(focus));
      round = focus == start;
    }
    EXPECT_TRUE(round) << "the keyboard did not come back to where it started";
  }
  EXPECT_TRUE(editorSeen) << "no property's editor on the round";
}

// In a box of the program's own windows the keyboard moving from button to button, and a press on
// the box, keep a page slid out: the user is still in the program. After the box the page is out.
TEST_F(PaneLayoutOnADesktop, APageSlidOutStaysOutWhileTheKeyboardMovesAndAPressLandsInABox) {
  manualDelays();
  wxWindow* output = docking().outputPane();
  layout().hideToEdge(&group());
  ASSERT_TRUE(runUntil([&] { return !group().IsShownOnScreen(); }, kWindowManagerMs));
  layout().slideOut().slideOut(output, true);
  ASSERT_TRUE(
      runUntil([&] { return slidOut() == output && output->IsShownOnScreen(); }, kWindowManagerMs));

  wxDialog box(&frame(), wxID_ANY, "Box");
  auto* first = new wxButton(&box, wxID_ANY, "First", wxPoint(10, 10));
  auto* second = new wxButton(&box, wxID_ANY, "Second", wxPoint(10, 60));
  box.SetClientSize(320, 200);
  struct Presses : wxEventFilter {
    Presses() { wxEvtHandler::AddFilter(this); }
    ~Presses() override { wxEvtHandler::RemoveFilter(this); }
    int FilterEvent(wxEvent& event) override {
      if (event.GetEventType() == wxEVT_LEFT_DOWN) ++seen;
      return Event_Skip;
    }
    int seen = 0;
  } presses;
  enum class Stage { kActive, kFocusMoved, kPressed, kDone };
  Stage stage = Stage::kActive;
  int rounds = 0;
  bool outAfterTheFocus = false;
  bool outAfterThePress = false;
  std::chrono::steady_clock::time_point asked;
  AtIdle steps([&] {
    if (!box.IsShownOnScreen()) return false;
    switch (stage) {
      case Stage::kActive:
        if (!box.IsActive()) {
          if (std::chrono::steady_clock::now() - asked >= std::chrono::milliseconds(500) &&
              Pelorvane::Testing::askWindowManagerToActivate(box)) {
            asked = std::chrono::steady_clock::now();
          }
          return false;
        }
        first->SetFocus();
        second->SetFocus();
        stage = Stage::kFocusMoved;
        return false;
      case Stage::kFocusMoved: {
        // What the focus change queued runs in the rounds between.
        if (wxWindow::FindFocus() != second || ++rounds < 10) return false;
        outAfterTheFocus = slidOut() == output && output->IsShownOnScreen();
        rounds = 0;
        // Before the press: the simulator runs idle handlers, this one too, as it starts.
        stage = Stage::kPressed;
        wxUIActionSimulator input;
        input.MouseMove(box.ClientToScreen(wxPoint(250, 150)));
        input.MouseClick();
        return false;
      }
      case Stage::kPressed:
        if (presses.seen == 0 || ++rounds < 10) return false;
        outAfterThePress = slidOut() == output && output->IsShownOnScreen();
        stage = Stage::kDone;
        box.EndModal(wxID_OK);
        return true;
      case Stage::kDone:
        break;
    }
    return true;
  });
  steps.start();
  box.ShowModal();
  EXPECT_EQ(stage, Stage::kDone);
  EXPECT_TRUE(outAfterTheFocus) << "the page went back as the keyboard moved in the box";
  EXPECT_TRUE(outAfterThePress) << "the page went back at a press on the box";
  runPendingEvents();
  EXPECT_EQ(slidOut(), output) << "the page went back after the box";
}

// However the window that has the keyboard goes out of view, the keyboard stays in the main
// window, on a window in view, where F10 reaches the ribbon: the group pinned from the properties,
// a page slid out and closed, a document closed with the group pinned, the Device List closed
// from its list. The toolkit left it nowhere, where no key arrived until a click.
TEST_F(PaneLayoutOnADesktop, TheKeyboardStaysInTheWindowWhenTheWindowHoldingItGoes) {
  manualDelays();
  const wxAuiPaneInfo& groupPane = aui().GetPane(&group());
  FrameKeyboard& keyboard = *frame().getKeyboard();
  const auto keysArrive = [&] {
    GtkWidget* held = gtk_window_get_focus(GTK_WINDOW(frame().GetHandle()));
    EXPECT_TRUE(held != nullptr && gtk_widget_is_drawable(held)) << "the keyboard is out of view";
    Pelorvane::Testing::pressKey(WXK_F10);
    EXPECT_TRUE(runUntil([&] { return keyboard.ribbonHasKeyboard(); }, 5000)) << "F10 went nowhere";
    Pelorvane::Testing::pressKey(WXK_ESCAPE);
    EXPECT_TRUE(runUntil([&] { return !keyboard.ribbonHasKeyboard(); }, 5000));
  };
  const auto holdKeyboard = [&](wxWindow* window) {
    window->SetFocus();
    ASSERT_TRUE(runUntil(
        [&] {
          wxWindow* focus = wxWindow::FindFocus();
          return focus == window || window->IsDescendant(focus);
        },
        kWindowManagerMs));
  };
  ASSERT_TRUE(tickUntilListed(kGatewayKey));
  docking().deviceListPane()->selectDeviceRow(kGatewayKey);
  auto* properties = docking().deviceListPane()->propertyGrid();
  ASSERT_TRUE(tickUntil([&] { return properties->AcceptsFocusFromKeyboard(); }));
  {
    SCOPED_TRACE("the group pinned from the properties");
    ASSERT_NO_FATAL_FAILURE(holdKeyboard(properties));
    click(centreOf(aui().buttonRect(&group(), wxAUI_BUTTON_PIN)));
    ASSERT_TRUE(runUntil([&] { return !groupPane.IsShown(); }, kWindowManagerMs));
    keysArrive();
  }
  {
    SCOPED_TRACE("a page slid out by its command, then closed");
    clickRibbon(kIdShowOutput);
    ASSERT_TRUE(runUntil([&] { return layout().slideOut().holdsKeyboard(); }, kWindowManagerMs));
    click(centreOf(layout().slideOut().buttonRect(wxAUI_BUTTON_CLOSE)));
    ASSERT_TRUE(runUntil([&] { return slidOut() == nullptr; }, kWindowManagerMs));
    keysArrive();
  }
  {
    SCOPED_TRACE("a document closed with the group pinned");
    newConfig("Mast");
    ASSERT_NE(frame().GetActiveChild(), nullptr);
    ASSERT_NO_FATAL_FAILURE(holdKeyboard(frame().GetActiveChild()));
    closeDocument();
    ASSERT_EQ(frame().GetActiveChild(), nullptr);
    keysArrive();
  }
  {
    SCOPED_TRACE("the Device List closed from its list");
    ASSERT_NO_FATAL_FAILURE(dockFromEdge(wxAUI_DOCK_LEFT, "Device List"));
    ASSERT_TRUE(runUntil([&] { return groupPane.IsShown() && list()->IsShownOnScreen(); },
                         kWindowManagerMs));
    ASSERT_NO_FATAL_FAILURE(holdKeyboard(docking().deviceListPane()->deviceGrid()));
    click(centreOf(aui().buttonRect(&group(), wxAUI_BUTTON_CLOSE)));
    ASSERT_TRUE(runUntil([&] { return !list()->IsShownOnScreen(); }, kWindowManagerMs));
    keysArrive();
  }
}

// A page slid out is drawn over the docked panes beside it, its caption's pin and close box with
// it, also after another page has been out and docked again: that one, given back to the frame,
// was drawn over every later slide-out.
TEST_F(PaneLayoutOnADesktop, ASlidOutPageIsDrawnOverTheDocksAfterAnotherWasOutAndBack) {
  manualDelays();
  wxWindow* output = docking().outputPane();
  wxWindow* view = docking().dataViewPane();
  layout().floatAt(output, centreOf(frame().GetClientWindow()->GetScreenRect()));
  layout().floatAt(view, centreOf(frame().GetClientWindow()->GetScreenRect()));
  aui().GetPane(output).Right().Dock();
  aui().GetPane(view).Bottom().Dock();
  aui().Update();
  runPendingEvents();
  layout().hideToEdge(view);
  ASSERT_TRUE(layout().hiddenAtEdge(view));
  // The slid-out Data View's caption as the frame shows it; it spans the docked Output's foot.
  const auto slidOutCaption = [&] {
    click(edgeButton(wxAUI_DOCK_BOTTOM, "Data View"));
    EXPECT_TRUE(
        runUntil([&] { return slidOut() == view && view->IsShownOnScreen(); }, kWindowManagerMs));
    for (int i = 0; i < 5; ++i) runPendingEvents();
    const wxRect out = layout().slideOut().window()->GetScreenRect();
    const int caption = aui().GetArtProvider()->GetMetric(wxAUI_DOCKART_CAPTION_SIZE);
    const wxRect band(frame().ScreenToClient(out.GetPosition()), wxSize(out.width, caption + 2));
    const wxImage picture = captureWindow(&frame()).GetSubImage(band);
    Pelorvane::Testing::pressKey(WXK_ESCAPE);
    EXPECT_TRUE(runUntil([&] { return slidOut() == nullptr; }, kWindowManagerMs));
    return picture;
  };
  const wxImage first = slidOutCaption();
  ASSERT_GT(first.GetWidth(), aui().dockWidth(output));

  layout().hideToEdge(output);
  ASSERT_NO_FATAL_FAILURE(dockFromEdge(wxAUI_DOCK_RIGHT, "Output"));
  ASSERT_FALSE(layout().hiddenAtEdge(output));
  const wxImage again = slidOutCaption();
  ASSERT_EQ(again.GetSize(), first.GetSize());
  int differing = 0;
  for (int y = 0; y < first.GetHeight(); ++y) {
    for (int x = 0; x < first.GetWidth(); ++x) {
      differing += first.GetRed(x, y) != again.GetRed(x, y) ||
                   first.GetGreen(x, y) != again.GetGreen(x, y) ||
                   first.GetBlue(x, y) != again.GetBlue(x, y);
    }
  }
  EXPECT_LT(differing, first.GetWidth() * first.GetHeight() / 50)
      << "the caption is drawn over by a docked pane";
  saveScreenshot(first, "slid-out-caption-first");
  saveScreenshot(again, "slid-out-caption-after-another-was-out");
}

// A layout left on a screen twice this one's size, the Output docked on the right and the Data
// View across the bottom beside a group 1300 px wide, comes back in an 800x600 window with the
// Device List's header and three rows in view, as a fresh layout there shows them: the group
// there is narrow, so the list stands over the properties, and a Data View in the group's layer
// spans the group and would take its height.
TEST_F(PaneLayoutOnADesktop, ALayoutFromALargeScreenKeepsTheDeviceListsRowsInASmallWindow) {
  layout().floatAt(docking().outputPane(), centreOf(frame().GetClientWindow()->GetScreenRect()));
  layout().floatAt(docking().dataViewPane(), centreOf(frame().GetClientWindow()->GetScreenRect()));
  aui().GetPane(docking().outputPane()).Right().Dock();
  aui().GetPane(docking().dataViewPane()).Bottom().Dock();
  aui().Update();
  runPendingEvents();
  ASSERT_NO_FATAL_FAILURE(stop());
  FileAppSettings stored;
  const std::string docked = stored.file().readText("Workspace", "Perspective").value_or("");
  struct Left {
    const char* where;
    int groupLayer;
  };
  bool running = false;
  for (const Left& left : {Left{"the group outside the Data View", 1},
                           Left{"the group in the Data View's layer", 0}}) {
    SCOPED_TRACE(left.where);
    if (running) {
      ASSERT_NO_FATAL_FAILURE(stop());
    }
    running = true;
    {
      FileAppSettings settings;
      std::string perspective = docked;
      const std::string layer = std::to_string(left.groupLayer);
      perspective = std::regex_replace(perspective, std::regex("(name=Panes;[^|]*)layer=1;"),
                                       "$1layer=" + layer + ";");
      perspective = std::regex_replace(perspective, std::regex("dock_size\\(4,1,0\\)=[0-9]+"),
                                       "dock_size(4," + layer + ",0)=1300");
      for (const auto& [dock, size] : {std::pair{"2,0,0", 640}, std::pair{"3,0,0", 560}}) {
        const std::regex sized(std::string("dock_size\\(") + dock + "\\)=[0-9]+");
        ASSERT_TRUE(std::regex_search(perspective, sized)) << dock << ": " << perspective;
        perspective = std::regex_replace(
            perspective, sized, std::string("dock_size(") + dock + ")=" + std::to_string(size));
      }
      settings.file().writeText("Workspace", "Perspective", perspective);
      settings.file().writeText("Workspace", "WorkArea", "2560x1440");
    }
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(waitUntilMaximised());
    const wxSize small(800, 600);
    frame().Maximize(false);
    ASSERT_TRUE(runUntil([&] { return !frame().IsMaximized(); }, kWindowManagerMs));
    const wxRect area = wxDisplay(&frame()).GetClientArea();
    std::chrono::steady_clock::time_point asked;
    ASSERT_TRUE(runUntil(
        [&] {
          if (frame().GetSize() == small) return true;
          if (std::chrono::steady_clock::now() - asked > std::chrono::milliseconds(500)) {
            frame().SetSize(wxRect(area.GetPosition(), small));
            asked = std::chrono::steady_clock::now();
          }
          return false;
        },
        kWindowManagerMs));
    for (int i = 0; i < 5; ++i) runPendingEvents();
    ASSERT_EQ(aui().GetPane(docking().dataViewPane()).dock_direction, wxAUI_DOCK_BOTTOM);
    ASSERT_EQ(aui().GetPane(&group()).dock_layer, left.groupLayer);
    auto& devices = *docking().deviceListPane()->deviceGrid();
    EXPECT_TRUE(devices.IsShownOnScreen());
    EXPECT_GE(devices.rowsPerPage(), 3)
        << devices.GetGridWindow()->GetClientSize().y << " px below its header";
    EXPECT_GE(frame().GetClientWindow()->GetSize().y,
              frame().FromDIP(FrameAuiManager::kLeastPaneRoom))
        << "the documents keep some room";
    saveScreenshot(&frame(), std::string("layout-from-a-large-screen-group-layer-") +
                                 std::to_string(left.groupLayer));
  }
}

}  // namespace pane_layout_gui_test
}  // namespace Pelorvane::Quayset
