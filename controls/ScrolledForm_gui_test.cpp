#include "controls/ScrolledForm.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <wx/panel.h>

#include "controls/testing/GuiTest.h"

namespace WindowsLib {
namespace scrolled_form_gui_test {

using namespace Pelorvane::Testing;

// Counts GTK's criticals while it lives, in place of the test program's handler, which would
// fail the test on the first.
class GtkCriticals {
 public:
  GtkCriticals()
      : id_(g_log_set_handler("Gtk", G_LOG_LEVEL_CRITICAL, &GtkCriticals::count, &count_)) {}
  ~GtkCriticals() { g_log_remove_handler("Gtk", id_); }
  GtkCriticals(const GtkCriticals&) = delete;
  GtkCriticals& operator=(const GtkCriticals&) = delete;
  int seen() const { return count_; }

 private:
  static void count(const gchar*, GLogLevelFlags, const gchar*, gpointer counter) {
    ++*static_cast<int*>(counter);
  }
  int count_ = 0;
  guint id_;
};

// A page taller than the window, with one control shown and one hidden. The frame gives the
// focus to the shown one, so the page may scroll to it as the frame opens.
template <class Page>
struct TallPage {
  explicit TallPage(wxWindow* parent) : page(new Page(parent, wxID_ANY)) {
    page->SetScrollRate(10, 10);
    page->SetVirtualSize(200, 2000);
    shown = new wxPanel(page, wxID_ANY, wxPoint(20, 300), wxSize(50, 20));
    hidden = new wxPanel(page, wxID_ANY, wxPoint(20, 400), wxSize(50, 20));
    hidden->Hide();
  }
  Page* page;
  wxPanel* shown;
  wxPanel* hidden;
};

// What the form works around: should wxWidgets stop shifting hidden children as it scrolls, this
// fails and the form can scroll as any window does.
TEST(ScrolledFormTest, AWindowWithAHiddenChildMakesGtkComplainAsItScrolls) {
  TestFrame frame(wxSize(300, 200));
  TallPage<wxScrolledWindow> plain(frame.get());
  GtkCriticals criticals;  // the focus may scroll the page as the frame opens
  frame.show();
  plain.page->Scroll(0, 10);
  runPendingEvents();
  EXPECT_EQ(plain.page->GetViewStart().y, 10);
  EXPECT_GT(criticals.seen(), 0);
}

TEST(ScrolledFormTest, ItsControlsFollowTheScrollAndAHiddenOneComesBackInPlace) {
  TestFrame frame(wxSize(300, 200));
  TallPage<ScrolledForm> form(frame.get());
  frame.show();
  const wxPoint screenOrigin = form.page->GetScreenPosition();
  // Down 100 pixels, and up again by 30; the hidden control has no complaint to make.
  form.page->Scroll(0, 10);
  form.page->Scroll(0, 7);
  runPendingEvents();
  EXPECT_EQ(form.shown->GetPosition(), wxPoint(20, 230));
  EXPECT_TRUE(runUntil([&] {
    return form.shown->GetScreenPosition() == screenOrigin + wxPoint(20, 230);
  })) << "drawn at " << form.shown->GetScreenPosition().y - screenOrigin.y;
  form.hidden->Show();
  EXPECT_TRUE(runUntil([&] {
    return form.hidden->GetScreenPosition() == screenOrigin + wxPoint(20, 330);
  })) << "shown at " << form.hidden->GetScreenPosition().y - screenOrigin.y;
  EXPECT_EQ(form.page->CalcUnscrolledPosition(form.hidden->GetPosition()), wxPoint(20, 400));
}

// A page scrolled to its far corner and then given room for all it holds shows it from the start
// again, every control in its own place.
TEST(ScrolledFormTest, APageGivenRoomForAllItHoldsShowsItsControlsInPlace) {
  TestFrame frame(wxSize(300, 200));
  TallPage<ScrolledForm> form(frame.get());
  form.page->SetVirtualSize(600, 500);
  frame.show();
  const wxPoint screenOrigin = form.page->GetScreenPosition();
  form.page->Scroll(20, 20);
  runPendingEvents();
  ASSERT_GT(form.page->GetViewStart().x, 0);
  ASSERT_GT(form.page->GetViewStart().y, 0);

  frame->SetSize(800, 700);
  ASSERT_TRUE(runUntil([&] { return form.page->GetClientSize().x >= 600; }));
  runPendingEvents();
  EXPECT_EQ(form.page->GetViewStart(), wxPoint(0, 0));
  EXPECT_EQ(form.shown->GetPosition(), wxPoint(20, 300));
  EXPECT_TRUE(runUntil([&] {
    return form.shown->GetScreenPosition() == screenOrigin + wxPoint(20, 300);
  })) << "drawn at "
      << form.shown->GetScreenPosition().x - screenOrigin.x << ","
      << form.shown->GetScreenPosition().y - screenOrigin.y;
  form.hidden->Show();
  EXPECT_EQ(form.hidden->GetPosition(), wxPoint(20, 400));
}

}  // namespace scrolled_form_gui_test
}  // namespace WindowsLib
