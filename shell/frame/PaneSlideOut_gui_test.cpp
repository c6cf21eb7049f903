// The slide-out on its own, on a desktop (openbox): a frame with a strip of two buttons docked on
// its left and a document in the middle, the pane layout's part played by the test. The pointer
// and the keys are the user's; the delays are the test's, due when it says.
#include "shell/frame/PaneSlideOut.h"

#include <gtest/gtest.h>
#include <wx/aui/framemanager.h>
#include <wx/button.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "controls/testing/GuiTest.h"
#include "controls/testing/ShownWindows.h"
#include "foundation/testing/TempHome.h"
#include "shell/frame/DockingManager.h"
#include "shell/testing/ManualSlideDelay.h"
#include "shell/testing/WindowManagerForTest.h"

namespace Pelorvane::Quayset {
namespace pane_slide_out_gui_test {

using Pelorvane::Testing::runPendingEvents;
using Pelorvane::Testing::runUntil;
using Testing::kWindowManagerMs;

constexpr int kStripWidth = 30;
constexpr int kButtonHeight = 100;
constexpr int kAcross = 220;

wxPoint centreOf(const wxRect& rect) {
  return wxPoint(rect.x + rect.width / 2, rect.y + rect.height / 2);
}

class ASlideOut : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(manager_.start(home_.root() / "openbox.log"));
    frame_ = new wxFrame(nullptr, wxID_ANY, "slide", wxPoint(40, 40), wxSize(800, 500));
    aui_.SetManagedWindow(frame_);
    document_ = new wxTextCtrl(frame_, wxID_ANY, "a document", wxDefaultPosition, wxDefaultSize,
                               wxTE_MULTILINE);
    strip_ = new wxPanel(frame_, wxID_ANY, wxDefaultPosition, wxSize(kStripWidth, 300));
    aui_.AddPane(document_, wxAuiPaneInfo().Name("documents").CenterPane());
    aui_.AddPane(strip_, wxAuiPaneInfo()
                             .Name("strip")
                             .Left()
                             .CaptionVisible(false)
                             .BestSize(kStripWidth, 300)
                             .MinSize(kStripWidth, 100)
                             .Floatable(false)
                             .Movable(false));
    for (const char* name : {"First", "Second"}) {
      auto* page = new wxPanel(frame_, wxID_ANY);
      auto* sizer = new wxBoxSizer(wxVERTICAL);
      sizer->Add(new wxButton(page, wxID_ANY, name), 0, wxALL, 4);
      sizer->Add(new wxButton(page, wxID_ANY, wxString(name) + " again"), 0, wxALL, 4);
      page->SetSizer(sizer);
      page->Hide();
      pages_.push_back(page);
    }
    aui_.Update();
    slide_ = std::make_unique<PaneSlideOut>(frame_, aui_, hooks());
    delay_ = new Testing::ManualSlideDelay;
    slide_->setDelay(std::unique_ptr<SlideDelay>(delay_));
    frame_->Show();
    ASSERT_TRUE(runUntil([&] { return frame_->IsShownOnScreen(); }, kWindowManagerMs));
    ASSERT_TRUE(Testing::WindowManagerForTest::activate(*frame_));
    // Laid out at the size the window manager gave it.
    aui_.Update();
    ASSERT_TRUE(runUntil(
        [&] {
          return document_->IsShownOnScreen() && document_->GetSize().x > 400 &&
                 strip_->GetSize().y > 2 * kButtonHeight;
        },
        kWindowManagerMs));
    document_->SetFocus();
    ASSERT_TRUE(runUntil([&] { return wxWindow::FindFocus() == document_; }, kWindowManagerMs));
    documentsAt_ = document_->GetScreenRect();
  }
  void TearDown() override {
    slide_.reset();
    aui_.UnInit();
    frame_->Destroy();
    runPendingEvents();
    manager_.stop();
  }

  PaneSlideOut::Hooks hooks() {
    PaneSlideOut::Hooks hooks;
    hooks.pageAt = [this](const wxWindow* window, const wxPoint& at) -> wxWindow* {
      if (window != strip_ || at.y < 0) return nullptr;
      const size_t index = static_cast<size_t>(at.y / kButtonHeight);
      return index < pages_.size() ? pages_[index] : nullptr;
    };
    hooks.buttonRect = [this](wxWindow* page) { return button(page); };
    hooks.placeOf = [this](wxWindow* page) -> std::optional<PaneSlideOut::Place> {
      if (std::find(pages_.begin(), pages_.end(), page) == pages_.end()) return std::nullopt;
      return PaneSlideOut::Place{page == pages_[0] ? "First" : "Second", wxAUI_DOCK_LEFT,
                                 strip_->GetRect(), across_};
    };
    hooks.lend = [this](wxWindow* page) { lent.push_back(page); };
    hooks.giveBack = [this](wxWindow* page) {
      page->Reparent(frame_);
      page->Hide();
      givenBack.push_back(page);
    };
    hooks.dock = [this](wxWindow* page) { docked.push_back(page); };
    hooks.close = [this](wxWindow* page) { closed.push_back(page); };
    return hooks;
  }
  wxRect button(const wxWindow* page) const {
    const auto index = std::find(pages_.begin(), pages_.end(), page) - pages_.begin();
    return wxRect(strip_->ClientToScreen(wxPoint(0, static_cast<int>(index) * kButtonHeight)),
                  wxSize(kStripWidth, kButtonHeight));
  }
  static void move(const wxPoint& at) {
    wxUIActionSimulator input;
    input.MouseMove(at);
    settle(at);
  }
  static void click(const wxPoint& at) {
    move(at);
    wxUIActionSimulator().MouseClick();
    settle(at);
  }
  static void settle(const wxPoint& at) {
    runUntil([&] { return wxGetMousePosition() == at; }, kWindowManagerMs);
    for (int i = 0; i < 5; ++i) {
      runPendingEvents();
      wxMilliSleep(2);
    }
  }
  wxPoint inDocument() const { return wxPoint(documentsAt_.GetRight() - 40, documentsAt_.y + 40); }
  // Out and on the screen, its page filling the slide window below the caption.
  void expectOut(wxWindow* page, bool documentStays = true) {
    ASSERT_EQ(slide_->page(), page);
    ASSERT_TRUE(runUntil([&] { return page->IsShownOnScreen(); }, kWindowManagerMs));
    EXPECT_TRUE(slide_->window()->GetScreenRect().Contains(page->GetScreenRect()));
    if (documentStays) {
      EXPECT_EQ(document_->GetScreenRect(), documentsAt_) << "the document stays where it was";
    }
  }

  Pelorvane::Testing::TempHome home_;
  Testing::WindowManagerForTest manager_;
  wxFrame* frame_ = nullptr;
  FrameAuiManager aui_;
  wxTextCtrl* document_ = nullptr;
  wxPanel* strip_ = nullptr;
  std::vector<wxWindow*> pages_;
  std::unique_ptr<PaneSlideOut> slide_;
  Testing::ManualSlideDelay* delay_ = nullptr;
  wxRect documentsAt_;
  int across_ = kAcross;
  std::vector<wxWindow*> lent, givenBack, docked, closed;
};

// Resting on a button brings its page out once the delay is over, over the document beside the
// strip at the width it is given, its caption above it, the keyboard left in the document. On to
// the other button, that page takes its place. Off it, it goes back once the delay is over; back
// over it or its button before then, it stays.
TEST_F(ASlideOut, ComesOutOnARestingPointerAndGoesBackWhenThePointerLeaves) {
  move(centreOf(button(pages_[0])));
  EXPECT_EQ(delay_->running(), PaneSlideOut::kShowDelayMs);
  EXPECT_EQ(slide_->page(), nullptr) << "not before the delay is over";
  ASSERT_TRUE(delay_->elapse());
  ASSERT_NO_FATAL_FAILURE(expectOut(pages_[0]));
  EXPECT_EQ(lent, (std::vector<wxWindow*>{pages_[0]}));
  const wxRect out = slide_->window()->GetScreenRect();
  EXPECT_EQ(out.x, strip_->GetScreenRect().GetRight() + 1);
  EXPECT_EQ(out.y, strip_->GetScreenRect().y);
  EXPECT_EQ(out.width, kAcross);
  EXPECT_EQ(out.height, strip_->GetSize().y);
  const wxRect pin = slide_->buttonRect(wxAUI_BUTTON_PIN);
  EXPECT_TRUE(out.Contains(pin));
  EXPECT_LT(pin.GetBottom(), pages_[0]->GetScreenRect().y);
  EXPECT_EQ(wxWindow::FindFocus(), document_);
  EXPECT_FALSE(slide_->holdsKeyboard());

  move(centreOf(button(pages_[1])));
  ASSERT_TRUE(delay_->elapse());
  ASSERT_NO_FATAL_FAILURE(expectOut(pages_[1]));
  EXPECT_EQ(givenBack, (std::vector<wxWindow*>{pages_[0]}));
  EXPECT_FALSE(pages_[0]->IsShownOnScreen());

  const wxPoint onIt = centreOf(slide_->window()->GetScreenRect());
  move(onIt);
  EXPECT_EQ(delay_->running(), 0);
  move(inDocument());
  EXPECT_EQ(delay_->running(), PaneSlideOut::kHideDelayMs);
  move(centreOf(button(pages_[1])));
  EXPECT_EQ(delay_->running(), 0) << "back on its button";
  move(inDocument());
  ASSERT_TRUE(delay_->elapse());
  EXPECT_EQ(slide_->page(), nullptr);
  EXPECT_FALSE(pages_[1]->IsShownOnScreen());
  EXPECT_EQ(givenBack, (std::vector<wxWindow*>{pages_[0], pages_[1]}));
  EXPECT_EQ(wxWindow::FindFocus(), document_);
  move(centreOf(button(pages_[0])));
  move(inDocument());
  EXPECT_EQ(delay_->running(), 0) << "a button only passed over brings nothing out";
  EXPECT_FALSE(delay_->elapse());
}

// Brought out with the keyboard, it holds it and stays when the pointer leaves; Escape takes it
// back and gives the keyboard back to the document. Any other end takes it back at once: a press
// in the document, the keyboard gone elsewhere, the main window moved or sized.
TEST_F(ASlideOut, WithTheKeyboardStaysUntilEscapeAndGoesOnAnyOtherEnd) {
  ASSERT_TRUE(slide_->slideOut(pages_[0], true));
  ASSERT_NO_FATAL_FAILURE(expectOut(pages_[0]));
  ASSERT_TRUE(runUntil([&] { return slide_->holdsKeyboard(); }, kWindowManagerMs));
  move(inDocument());
  EXPECT_EQ(delay_->running(), 0);
  EXPECT_EQ(slide_->page(), pages_[0]);
  Pelorvane::Testing::pressKey(WXK_ESCAPE);
  ASSERT_TRUE(runUntil([&] { return slide_->page() == nullptr; }, kWindowManagerMs));
  EXPECT_EQ(wxWindow::FindFocus(), document_);

  // The window moved and sized by the window manager, which answers in its own time and need not
  // put it where it was asked (openbox takes the asked place for the client area's, not the
  // frame's): each such end is done once the server has the window at a new place and the
  // toolkit has heard where, so that no answer reaches the next case.
  struct End {
    const char* what;
    std::function<void()> end;
    bool windowChanges;
  };
  const End ends[] = {
      {"a press in the document", [&] { click(inDocument()); }, false},
      {"the keyboard in the document", [&] { document_->SetFocus(); }, false},
      {"the window moved", [&] { frame_->Move(frame_->GetPosition() + wxPoint(20, 10)); }, true},
      {"the window sized", [&] { frame_->SetSize(frame_->GetSize() - wxSize(30, 20)); }, true},
  };
  for (const End& end : ends) {
    SCOPED_TRACE(end.what);
    ASSERT_TRUE(slide_->slideOut(pages_[1], true));
    ASSERT_NO_FATAL_FAILURE(expectOut(pages_[1], false));
    // The frame's place and size against its client area's on the server, while the two agree.
    const wxRect before = Pelorvane::Testing::placeOnServer(*frame_);
    const wxPoint offset = frame_->GetPosition() - before.GetPosition();
    const wxSize frameExtra = frame_->GetSize() - before.GetSize();
    end.end();
    ASSERT_TRUE(runUntil([&] { return slide_->page() == nullptr; }, kWindowManagerMs));
    EXPECT_FALSE(pages_[1]->IsShownOnScreen());
    if (!end.windowChanges) continue;
    ASSERT_TRUE(runUntil(
        [&] {
          const wxRect now = Pelorvane::Testing::placeOnServer(*frame_);
          return now != before && frame_->GetPosition() - now.GetPosition() == offset &&
                 frame_->GetSize() - now.GetSize() == frameExtra;
        },
        kWindowManagerMs))
        << "the window manager did not answer";
  }
  EXPECT_EQ(givenBack.size(), 5u);
}

// Tab and Shift+Tab go through the controls of the page out, the slide window itself no stop:
// as one, it took the keyboard where nothing showed it, and the next Tab left the page, which went
// back.
TEST_F(ASlideOut, TabAndShiftTabGoThroughThePagesControls) {
  ASSERT_TRUE(slide_->slideOut(pages_[0], true));
  ASSERT_NO_FATAL_FAILURE(expectOut(pages_[0]));
  ASSERT_TRUE(runUntil([&] { return slide_->holdsKeyboard(); }, kWindowManagerMs));
  const std::vector<wxWindow*> controls(pages_[0]->GetChildren().begin(),
                                        pages_[0]->GetChildren().end());
  ASSERT_EQ(controls.size(), 2u);
  ASSERT_EQ(wxWindow::FindFocus(), controls[0]);
  const auto focusName = [] {
    const wxWindow* focus = wxWindow::FindFocus();
    return focus == nullptr ? std::string("nothing")
                            : wxString(focus->GetClassInfo()->GetClassName()).utf8_string();
  };
  for (const auto& [modifiers, to] :
       {std::pair{wxMOD_NONE, controls[1]}, std::pair{wxMOD_SHIFT, controls[0]}}) {
    SCOPED_TRACE(modifiers == wxMOD_NONE ? "Tab" : "Shift+Tab");
    Pelorvane::Testing::pressKey(WXK_TAB, modifiers);
    EXPECT_TRUE(runUntil([&] { return wxWindow::FindFocus() == to; }, kWindowManagerMs))
        << "the keyboard is on " << focusName();
    EXPECT_EQ(slide_->page(), pages_[0]);
  }
}

// Its caption is drawn in the active colour while the page has the keyboard, however it came:
// out under the pointer, the caption is inactive until a click into the page gives it the
// keyboard.
TEST_F(ASlideOut, ItsCaptionShowsWhetherItHasTheKeyboard) {
  wxAuiDockArt& art = *aui_.GetArtProvider();
  // A caption is drawn in a gradient between two colours of its state.
  const std::vector<wxColour> active{art.GetColour(wxAUI_DOCKART_ACTIVE_CAPTION_COLOUR),
                                     art.GetColour(wxAUI_DOCKART_ACTIVE_CAPTION_GRADIENT_COLOUR)};
  const std::vector<wxColour> inactive{
      art.GetColour(wxAUI_DOCKART_INACTIVE_CAPTION_COLOUR),
      art.GetColour(wxAUI_DOCKART_INACTIVE_CAPTION_GRADIENT_COLOUR)};
  const auto distance = [](const wxColour& shown, const std::vector<wxColour>& state) {
    int least = 3 * 255;
    for (const wxColour& each : state) {
      least = std::min(least, std::abs(shown.Red() - each.Red()) +
                                  std::abs(shown.Green() - each.Green()) +
                                  std::abs(shown.Blue() - each.Blue()));
    }
    return least;
  };
  // Whether the caption's colour, where its title is not drawn, is nearer the active colours.
  const auto drawnActive = [&] {
    for (int i = 0; i < 5; ++i) runPendingEvents();
    const wxImage picture = Pelorvane::Testing::captureWindow(slide_->window());
    const wxPoint at(2, art.GetMetric(wxAUI_DOCKART_CAPTION_SIZE) / 2);
    const wxColour shown(picture.GetRed(at.x, at.y), picture.GetGreen(at.x, at.y),
                         picture.GetBlue(at.x, at.y));
    return distance(shown, active) < distance(shown, inactive);
  };
  move(centreOf(button(pages_[0])));
  ASSERT_TRUE(delay_->elapse());
  ASSERT_NO_FATAL_FAILURE(expectOut(pages_[0]));
  ASSERT_FALSE(slide_->holdsKeyboard());
  EXPECT_FALSE(drawnActive()) << "out under the pointer";

  wxWindow* control = pages_[0]->GetChildren().GetFirst()->GetData();
  click(centreOf(control->GetScreenRect()));
  ASSERT_TRUE(runUntil([&] { return slide_->holdsKeyboard(); }, kWindowManagerMs));
  EXPECT_TRUE(drawnActive()) << "with the keyboard clicked into it";
}

// The pin on its caption docks the page and the close box closes it, each once it is back; a
// dock wider than the frame's room leaves the far side of the frame in view.
TEST_F(ASlideOut, ItsCaptionsPinDocksItAndItsCloseBoxClosesIt) {
  ASSERT_TRUE(slide_->slideOut(pages_[0], false));
  ASSERT_NO_FATAL_FAILURE(expectOut(pages_[0]));
  click(centreOf(slide_->buttonRect(wxAUI_BUTTON_PIN)));
  ASSERT_TRUE(runUntil([&] { return !docked.empty(); }, kWindowManagerMs));
  EXPECT_EQ(docked, (std::vector<wxWindow*>{pages_[0]}));
  EXPECT_EQ(slide_->page(), nullptr) << "back before it docks";
  EXPECT_EQ(givenBack, (std::vector<wxWindow*>{pages_[0]}));
  EXPECT_TRUE(closed.empty());

  ASSERT_TRUE(slide_->slideOut(pages_[1], false));
  ASSERT_NO_FATAL_FAILURE(expectOut(pages_[1]));
  click(centreOf(slide_->buttonRect(wxAUI_BUTTON_CLOSE)));
  ASSERT_TRUE(runUntil([&] { return !closed.empty(); }, kWindowManagerMs));
  EXPECT_EQ(closed, (std::vector<wxWindow*>{pages_[1]}));
  EXPECT_EQ(slide_->page(), nullptr);

  across_ = 5000;
  ASSERT_TRUE(slide_->slideOut(pages_[0], false));
  ASSERT_NO_FATAL_FAILURE(expectOut(pages_[0]));
  const wxRect client(frame_->ClientToScreen(wxPoint(0, 0)), frame_->GetClientSize());
  EXPECT_EQ(client.GetRight() - slide_->window()->GetScreenRect().GetRight(),
            frame_->FromDIP(FrameAuiManager::kLeastPaneRoom));
  EXPECT_FALSE(slide_->slideOut(document_, false)) << "a window that is not pinned";
}

}  // namespace pane_slide_out_gui_test
}  // namespace Pelorvane::Quayset
