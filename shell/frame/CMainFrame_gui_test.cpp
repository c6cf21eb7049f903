#include "shell/frame/CMainFrame.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/artprov.h>
#include <wx/aui/tabmdi.h>
#include <wx/docview.h>
#include <wx/panel.h>
#include <wx/propgrid/propgrid.h>
#include <wx/ribbon/bar.h>
#include <wx/ribbon/buttonbar.h>
#include <wx/ribbon/page.h>
#include <wx/ribbon/panel.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "controls/CMFCRibbonColorComboBox.h"
#include "controls/testing/GuiTest.h"
#include "controls/testing/ModalScript.h"
#include "foundation/FileAppSettings.h"
#include "foundation/HexDisplayFlag.h"
#include "foundation/testing/HeapInUse.h"
#include "foundation/testing/TempHome.h"
#include "shell/app/UIManager.h"
#include "shell/frame/MainStatusBar.h"
#include "shell/frame/RibbonBuilder.h"
#include "shell/frame/RibbonIds.h"
#include "shell/testing/MessageBoxRecorder.h"
#include "shell/testing/WindowManagerForTest.h"

namespace Pelorvane::Quayset {
namespace {

using Pelorvane::Testing::runUntil;

CMainFrame* g_frame = nullptr;

class BlankDocument : public wxDocument {
  wxDECLARE_DYNAMIC_CLASS(BlankDocument);
};
wxIMPLEMENT_DYNAMIC_CLASS(BlankDocument, wxDocument);

// A document page as the configuration documents make theirs.
class BlankView : public wxView {
 public:
  bool OnCreate(wxDocument* document, long) override {
    auto* page = new CChildFrame(document, this, g_frame, wxID_ANY, "Boat");
    SetFrame(page);
    page->Show();
    return true;
  }
  void OnDraw(wxDC*) override {}
  wxDECLARE_DYNAMIC_CLASS(BlankView);
};
wxIMPLEMENT_DYNAMIC_CLASS(BlankView, wxView);

class MainFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    storeBoolFlag(hexDisplayFlag(), 0);
    ui = std::make_unique<UIManager>();
    MainFrameOptions options;
    options.adaptersFromSystem = false;
    frame = new CMainFrame(&documents, ui.get(), nullptr, options);
    g_frame = frame;
    new wxDocTemplate(&documents, "Blank", "*.blank", "", "blank", "Blank Doc", "Blank View",
                      wxCLASSINFO(BlankDocument), wxCLASSINFO(BlankView));
    frame->Show();
    ASSERT_TRUE(runUntil([&] { return frame->IsShownOnScreen(); }));
  }
  void TearDown() override {
    frame->Destroy();
    Pelorvane::Testing::runPendingEvents();
    storeBoolFlag(hexDisplayFlag(), 0);
  }

  Pelorvane::Testing::TempHome home;
  wxDocManager documents;
  std::unique_ptr<UIManager> ui;
  CMainFrame* frame = nullptr;
};

TEST_F(MainFrameTest, DocumentPagesLiveInTheAuiClientBesideTheRibbonAndStatusBar) {
  wxAuiMDIClientWindow* client = frame->GetClientWindow();
  ASSERT_NE(client, nullptr);
  EXPECT_GT(client->GetSize().GetHeight(), 100);
  EXPECT_GT(frame->getRibbon()->bar()->GetSize().GetHeight(), 0);
  EXPECT_LT(frame->getRibbon()->bar()->GetPosition().y, client->GetPosition().y);

  ASSERT_NE(documents.CreateNewDocument(), nullptr);
  EXPECT_TRUE(runUntil([&] { return client->GetPageCount() == 1; }));

  // Without a menu controller there are no menu panels.
  EXPECT_EQ(frame->getRibbon()->menuButton(10005), nullptr);
  EXPECT_EQ(frame->getRibbon()->tooltipOf(kIdOpenInBrowser),
            "The Quayset web server could not start (port in use?) - the browser Data View is "
            "unavailable");
  EXPECT_EQ(frame->getRibbon()->networkList()->GetString(2), "None");
  // Without a server the browser button is disabled; so is a menu command nothing allows.
  for (int id : {int{kIdOpenInBrowser}, 10004}) {
    wxUpdateUIEvent update(id);
    frame->ProcessWindowEvent(update);
    EXPECT_TRUE(update.GetSetEnabled()) << id;
    EXPECT_FALSE(update.GetEnabled()) << id;
  }

  const std::string shot = Pelorvane::Testing::saveScreenshot(frame, "main_frame");
  std::string why;
  EXPECT_TRUE(Pelorvane::Testing::looksDrawn(wxImage(shot), &why)) << why;
  documents.CloseDocuments(true);
}

// Idle time asks the ribbon's buttons for their state and leaves every other window alone.
TEST_F(MainFrameTest, IdleTimeAsksOnlyTheRibbonButtonsForTheirState) {
  auto* plain = new wxPanel(frame, wxID_ANY);
  int plainAsked = 0;
  plain->Bind(wxEVT_UPDATE_UI, [&](wxUpdateUIEvent& event) {
    ++plainAsked;
    event.Skip();
  });
  std::set<int> asked;
  frame->Bind(wxEVT_UPDATE_UI, [&](wxUpdateUIEvent& event) {
    asked.insert(event.GetId());
    event.Skip();
  });
  wxTheApp->ProcessIdle();
  EXPECT_TRUE(asked.count(kIdHexValues)) << "a ribbon button of the shown page";
  EXPECT_EQ(plainAsked, 0);
  plain->Destroy();
}

TEST_F(MainFrameTest, ViewCommandsSwitchTheirPicturesAndStoreTheHexFlag) {
  RibbonBuilder& ribbon = *frame->getRibbon();
  EXPECT_EQ(ribbon.largeImage(kIdStatusBar), kImageOn);
  frame->runCommand(kIdStatusBar);
  EXPECT_EQ(ribbon.largeImage(kIdStatusBar), kImageOff);
  frame->runCommand(kIdStatusBar);
  EXPECT_EQ(ribbon.largeImage(kIdStatusBar), kImageOn);

  frame->runCommand(kIdHexValues);
  EXPECT_TRUE(loadBoolFlag(hexDisplayFlag()));
  EXPECT_EQ(FileAppSettings().file().readInt(FileAppSettings::kSection, "hex_display", 0), 1);
}

// Help texts go to the status bar's help field, whoever writes them; the port's field keeps
// naming the port. A disabled button says why in its tooltip and in the status bar.
TEST_F(MainFrameTest, HelpAndDisabledReasonsShowInTheHelpFieldNeverInThePortsField) {
  MainStatusBar& status = *frame->getStatusBar();
  status.setComStatus("/dev/ttyUSB0", "38400", "Open");
  RibbonBuilder& ribbon = *frame->getRibbon();
  const std::string reason = "use Show Devices to bring that window back.";

  // Show Properties, never enabled, on the File page.
  wxRibbonButtonBar* main = ribbon.buttonBarOf(kIdShowProperties);
  ASSERT_NE(main, nullptr);
  ribbon.bar()->SetActivePage(static_cast<size_t>(0));
  ASSERT_TRUE(runUntil([&] { return main->IsShownOnScreen(); }));
  Pelorvane::Testing::moveMouseTo(main, main->GetItemRect(kIdShowProperties).GetPosition() +
                                            wxPoint(8, 8));
  EXPECT_TRUE(runUntil([&] {
    return status.fieldText(MainStatusBar::kHelp).find(reason) != std::string::npos;
  })) << status.fieldText(MainStatusBar::kHelp);
  EXPECT_NE(main->GetToolTipText().utf8_string().find("Make Properties window visible\n\n"),
            std::string::npos)
      << main->GetToolTipText();
  EXPECT_NE(main->GetToolTipText().utf8_string().find(reason), std::string::npos);
  EXPECT_EQ(status.fieldText(MainStatusBar::kComPort), "/dev/ttyUSB0");

  // A form field's description, as the property grid writes it into the frame's status bar.
  auto* grid = new wxPropertyGrid(frame, wxID_ANY, wxPoint(0, 200), wxSize(300, 100));
  wxPGProperty* name = grid->Append(new wxStringProperty("Name"));
  name->SetHelpString("Max 70 characters");
  grid->SelectProperty(name, true);
  EXPECT_EQ(status.fieldText(MainStatusBar::kHelp), "Max 70 characters");
  EXPECT_EQ(status.fieldText(MainStatusBar::kComPort), "/dev/ttyUSB0");
  status.setComStatus("/dev/ttyUSB1", "38400", "Open");
  EXPECT_EQ(status.fieldText(MainStatusBar::kComPort), "/dev/ttyUSB1");
  grid->Destroy();
}

// What the window system says while `make` runs, as the test program's log handler reports it.
std::vector<std::string> toolkitComplaints(const std::function<void()>& make) {
  ::testing::TestPartResultArray reported;
  {
    ::testing::ScopedFakeTestPartResultReporter intercept(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &reported);
    make();
  }
  std::vector<std::string> complaints;
  for (int i = 0; i < reported.size(); ++i) {
    complaints.push_back(reported.GetTestPartResult(i).message());
  }
  return complaints;
}

// The toolkit's own page of the tabbed document area takes a top-level window's handling when its
// window is made, which the window system rejects for a page; a document's page does not. Once the
// toolkit's page no longer draws a complaint, the document page's own handling can go.
TEST_F(MainFrameTest, ADocumentPageIsMadeAsAPageNotAsATopLevelWindow) {
  wxAuiMDIClientWindow* client = frame->GetClientWindow();
  bool shown = false;
  const std::vector<std::string> bare = toolkitComplaints([&] {
    auto* page = new wxAuiMDIChildFrame(frame, wxID_ANY, "Bare");
    page->Show();
    shown = runUntil([&] { return page->IsShownOnScreen(); });
    page->Destroy();
    Pelorvane::Testing::runPendingEvents();
  });
  ASSERT_TRUE(shown);
  EXPECT_FALSE(bare.empty()) << "the toolkit's page is made as a page now";
  const auto aboutATopLevelWindow = [](const std::string& complaint) {
    return complaint.find("GtkWindow") != std::string::npos ||
           complaint.find("GTK_IS_WINDOW") != std::string::npos;
  };
  EXPECT_TRUE(std::all_of(bare.begin(), bare.end(), aboutATopLevelWindow))
      << ::testing::PrintToString(bare);

  shown = false;
  const std::vector<std::string> document = toolkitComplaints([&] {
    documents.CreateNewDocument();
    shown = runUntil(
        [&] { return client->GetPageCount() == 1 && client->GetPage(0)->IsShownOnScreen(); });
    Pelorvane::Testing::runPendingEvents();
  });
  ASSERT_TRUE(shown);
  EXPECT_TRUE(document.empty()) << ::testing::PrintToString(document);
  documents.CloseDocuments(true);
}

// A ribbon button that opened a modal dialog is not told that the pointer left it for the dialog,
// and stays lit once the dialog closes: the main frame tells the bar where the pointer is after
// each button and menu. Once the bar learns it by itself, that can go.
TEST(RibbonButtonUnderADialog, IsNotToldThatThePointerLeftIt) {
  Pelorvane::Testing::TestFrame window(wxSize(400, 300));
  auto* ribbon = new wxRibbonBar(window.get(), wxID_ANY, wxDefaultPosition, wxSize(400, 120));
  auto* page = new wxRibbonPage(ribbon, wxID_ANY, "Page");
  auto* panel = new wxRibbonPanel(page, wxID_ANY, "Panel");
  auto* bar = new wxRibbonButtonBar(panel);
  bar->AddButton(wxID_OPEN, "Open",
                 wxArtProvider::GetBitmap(wxART_FILE_OPEN, wxART_OTHER, wxSize(32, 32)));
  ribbon->Realize();
  window.show();
  int leaves = 0;
  bar->Bind(wxEVT_LEAVE_WINDOW, [&](wxMouseEvent& event) {
    ++leaves;
    event.Skip();
  });
  bar->Bind(wxEVT_RIBBONBUTTONBAR_CLICKED, [&](wxRibbonButtonBarEvent&) {
    wxDialog dialog(window.get(), wxID_ANY, "Dialog", wxPoint(0, 0), wxSize(400, 300));
    dialog.ShowModal();
  });
  Pelorvane::Testing::ModalScript script;
  script.then<wxDialog>([](wxDialog& dialog) {
    Pelorvane::Testing::moveMouseTo(
        &dialog, wxPoint(dialog.GetClientSize().x / 2, dialog.GetClientSize().y - 10));
    dialog.EndModal(wxID_CANCEL);
  });
  const wxRect button = bar->GetItemRect(wxID_OPEN);
  const wxPoint centre(button.x + button.width / 2, button.y + button.height / 2);
  Pelorvane::Testing::moveMouseTo(bar, centre);
  ASSERT_TRUE(runUntil([&] { return bar->GetHoveredItem() != nullptr; }));
  Pelorvane::Testing::clickAt(bar, centre);
  ASSERT_TRUE(script.done());
  Pelorvane::Testing::runPendingEvents();
  ASSERT_FALSE(bar->GetScreenRect().Contains(wxGetMousePosition()));
  EXPECT_EQ(leaves, 0) << "the bar is told that the pointer left";
  EXPECT_NE(bar->GetHoveredItem(), nullptr) << "the button is no longer lit";
}

// The main frame is realized before its first show (CMainFrame.cpp, createAtItsOwnSize): under a
// window manager wxGTK puts a top-level window's first show off until the manager has told the
// size of its borders, making the window at a 2x1 placeholder size meanwhile, but not the show of
// a window that exists already. Should the realized window's show be put off too, the program's
// window is a dot again once un-maximised; should neither be put off, the realize can go.
TEST(TopLevelWindowUnderAWindowManager, IsShownAtOnceOnlyWhenRealizedBeforehand) {
  Pelorvane::Testing::TempHome home;
  Testing::WindowManagerForTest manager;
  ASSERT_NO_FATAL_FAILURE(manager.start(home.root() / "openbox.log"));
  auto* realized = new wxFrame(nullptr, wxID_ANY, "Realized", wxPoint(40, 40), wxSize(400, 300));
  auto* plain = new wxFrame(nullptr, wxID_ANY, "Plain", wxPoint(480, 40), wxSize(400, 300));
  gtk_widget_realize(realized->GetHandle());
  // Both before any event: the toolkit learns the borders from the window manager's answer.
  realized->Show();
  plain->Show();
  const bool realizedAtOnce = gtk_widget_get_visible(realized->GetHandle());
  const bool plainAtOnce = gtk_widget_get_visible(plain->GetHandle());
  EXPECT_TRUE(realizedAtOnce) << "the toolkit puts off the show of a realized window too";
  EXPECT_FALSE(plainAtOnce) << "the toolkit no longer puts off a first show";
  EXPECT_TRUE(runUntil([&] { return plain->IsShownOnScreen(); }, Testing::kWindowManagerMs));
  realized->Destroy();
  plain->Destroy();
  Pelorvane::Testing::runPendingEvents();
}

TEST_F(MainFrameTest, ResetViewsAnsweredNoChangesNothing) {
  Testing::MessageBoxRecorder boxes(kIdNo);
  MainStatusBar& status = *frame->getStatusBar();
  status.setComStatus("KDF-1", "38400", "Open");
  frame->runCommand(kIdResetViews);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].caption, "Reset views");
  EXPECT_EQ(boxes.shown[0].text, "Are you sure you want to reset all views ?");
  EXPECT_EQ(boxes.shown[0].style, unsigned{kMbYesNo | kMbIconQuestion});
  EXPECT_EQ(status.fieldText(MainStatusBar::kPortStatus), "Open");
}

TEST_F(MainFrameTest, StatusBarShowsLoadsAndBlinksTheStatusPicture) {
  MainStatusBar& status = *frame->getStatusBar();
  RibbonBuilder& ribbon = *frame->getRibbon();
  EXPECT_EQ(status.fieldText(MainStatusBar::kBusLoadText), "NMEA 2000 Bus Load (  0%)   ");
  EXPECT_EQ(ribbon.largeImage(kIdStatus), kImageStatusOffline);
  // A late report of a port that is closed does not light the closed light.
  status.showSystemStatus({"(7%)", 7});
  EXPECT_EQ(status.fieldText(MainStatusBar::kBusLoadText), "NMEA 2000 Bus Load (  7%)   ");
  EXPECT_EQ(status.busLoadBar(), 7);
  EXPECT_EQ(ribbon.largeImage(kIdStatus), kImageStatusOffline);
  ribbon.setLargeImage(kIdStatus, kImageStatusOpen);
  status.showSystemStatus({"(7%)", 7});
  EXPECT_EQ(ribbon.largeImage(kIdStatus), kImageStatusBlink);
  status.showSystemStatus({"(7%)", 7});
  EXPECT_EQ(ribbon.largeImage(kIdStatus), kImageStatusOpen);
  status.resetBusLoadText();
  EXPECT_EQ(status.fieldText(MainStatusBar::kBusLoadText), "NMEA 2000 Bus Load (  0%)   ");
  EXPECT_EQ(status.busLoadBar(), 7);  // the bar keeps its last position
  status.refreshLoads();              // no connection: no totals
  EXPECT_EQ(status.fieldText(MainStatusBar::kTotalLen), "");
  EXPECT_EQ(status.fieldText(MainStatusBar::kDeviceCount), "");
}

// The gateway reports its status every second and the status bar refreshes every second, for as
// long as the program watches a bus: thousands of both, each drawn, leave the heap as it was.
TEST_F(MainFrameTest, TheStatusLightsBlinkAndTheStatusBarsRefreshLeaveTheHeapAsItWas) {
  MainStatusBar& status = *frame->getStatusBar();
  RibbonBuilder& ribbon = *frame->getRibbon();
  ASSERT_TRUE(ribbon.bar()->IsShownOnScreen());
  ribbon.setLargeImage(kIdStatus, kImageStatusOpen);
  std::set<int> lights;
  const auto seconds = [&](int count) {
    for (int second = 0; second < count; ++second) {
      const auto load = static_cast<uint32_t>(second % 101);
      status.showSystemStatus({"", load});
      status.refreshLoads();
      lights.insert(ribbon.largeImage(kIdStatus));
      frame->Update();
      Pelorvane::Testing::runPendingEvents();
    }
  };
  // The toolkit's caches of fonts and drawing fill on the first.
  seconds(200);
  const size_t before = Pelorvane::Testing::heapBytesInUse();
  constexpr int kSeconds = 3000;
  seconds(kSeconds);
  const size_t after = Pelorvane::Testing::heapBytesInUse();
  EXPECT_EQ(lights, (std::set<int>{kImageStatusOpen, kImageStatusBlink})) << "the light blinked";
  const long grown = static_cast<long>(after) - static_cast<long>(before);
  EXPECT_LT(grown, 64 * 1024) << grown / kSeconds << " bytes a second";
}

}  // namespace
}  // namespace Pelorvane::Quayset
