// The status bar's load bars on a frame of their own, at every width from one that leaves them no
// room to one that does, narrowing and widening a pixel at a time: a bar shows only where its
// field holds its least size, however often it was hidden before, and the toolkit has nothing to
// complain of (a complaint fails the test).
#include "shell/frame/MainStatusBar.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/frame.h>
#include <wx/gauge.h>

#include <string>
#include <vector>

#include "controls/testing/GuiTest.h"
#include "foundation/testing/TempHome.h"

namespace Pelorvane::Quayset {
namespace main_status_bar_gui_test {

using Pelorvane::Testing::runPendingEvents;
using Pelorvane::Testing::runUntil;

TEST(TheLoadBars, ShowOnlyWhereTheirFieldHoldsThem) {
  Pelorvane::Testing::TempHome home;
  Pelorvane::Testing::TestFrame frame(wxSize(1280, 200));
  MainStatusBar status(frame.get(), nullptr, nullptr);
  ASSERT_EQ(status.create(), 0);
  frame.show();
  std::vector<wxGauge*> gauges;
  for (wxWindow* child : status.window()->GetChildren()) {
    if (auto* gauge = dynamic_cast<wxGauge*>(child)) gauges.push_back(gauge);
  }
  ASSERT_EQ(gauges.size(), 2u);
  const auto fieldOf = [&](const wxGauge* gauge) {
    wxRect rect;
    status.window()->GetFieldRect(
        gauge->GetId() == 362 ? MainStatusBar::kPcLoadBar : MainStatusBar::kBusLoadBar, rect);
    return rect;
  };
  ASSERT_TRUE(runUntil([&] { return gauges[0]->IsShown() && fieldOf(gauges[0]).width > 20; }));
  // The least height the theme gives a bar, read from a bar of the toolkit's own that shows and
  // was given no size: a bar is no narrower.
  GtkWidget* probe = gtk_progress_bar_new();
  g_object_ref_sink(probe);
  gtk_widget_show(probe);
  int least = 0;
  gtk_widget_get_preferred_height(probe, &least, nullptr);
  gtk_widget_destroy(probe);
  g_object_unref(probe);
  ASSERT_GT(least, 1);

  // The width at which the bars' fields have no room left.
  int none = frame->GetSize().x;
  while (none > 300 && fieldOf(gauges[0]).width > 0) {
    none -= 10;
    frame->SetSize(wxSize(none, 200));
    ASSERT_TRUE(runUntil([&] { return status.window()->GetSize().x == none; }));
    runPendingEvents();
  }
  ASSERT_LE(fieldOf(gauges[0]).width, 0) << "the bars have room at every width";
  std::vector<int> widths;
  for (int width = none + 60; width >= none - 6; --width) widths.push_back(width);
  for (int width = none - 6; width <= none + 60; ++width) widths.push_back(width);
  for (const int width : widths) {
    SCOPED_TRACE("a frame " + std::to_string(width) + " wide");
    frame->SetSize(wxSize(width, 200));
    ASSERT_TRUE(runUntil([&] { return status.window()->GetSize().x == width; }));
    // The bars are placed once the bar's fields are, and laid out at the toolkit's next frame.
    for (int i = 0; i < 3; ++i) {
      runPendingEvents();
      wxMilliSleep(2);
    }
    for (const wxGauge* gauge : gauges) {
      const wxRect field = fieldOf(gauge);
      if (field.width >= least + 2 && field.height >= least + 2) {
        EXPECT_TRUE(gauge->IsShown()) << "a bar is hidden in a field of " << field.width;
      }
      if (!gauge->IsShown()) continue;
      EXPECT_GE(gauge->GetSize().x, least) << "a bar shows in a field of " << field.width;
      EXPECT_TRUE(field.Contains(gauge->GetRect())) << "a bar stands out of its field";
    }
    if (::testing::Test::HasFailure()) return;
  }
}

}  // namespace main_status_bar_gui_test
}  // namespace Pelorvane::Quayset
