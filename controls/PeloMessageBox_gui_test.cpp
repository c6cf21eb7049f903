// A message box that names a file whose name is as long as a file system takes, with no blank in
// it: the text goes over several lines and the box, its OK button with it, fits a 1280x800
// screen.
#include "controls/PeloMessageBox.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/timer.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "controls/testing/GuiTest.h"

namespace WindowsLib {
namespace pelo_message_box_gui_test {

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 800;

// Screen rectangles of a box as it showed.
struct Shown {
  GdkRectangle box{};
  GdkRectangle ok{};
  int lines = 0;  // of the label that holds the text
};

bool onScreen(const GdkRectangle& r) {
  return r.x >= 0 && r.y >= 0 && r.x + r.width <= kScreenWidth && r.y + r.height <= kScreenHeight;
}

std::string describe(const GdkRectangle& r) {
  return std::to_string(r.width) + "x" + std::to_string(r.height) + " at " + std::to_string(r.x) +
         "," + std::to_string(r.y);
}

// What the box shows once it is on the screen; the test then presses its OK button.
Shown measure(GtkWidget* box) {
  Shown shown;
  int x = 0;
  int y = 0;
  gdk_window_get_origin(gtk_widget_get_window(box), &x, &y);
  shown.box = {x, y, gtk_widget_get_allocated_width(box), gtk_widget_get_allocated_height(box)};
  if (GtkWidget* ok = gtk_dialog_get_widget_for_response(GTK_DIALOG(box), GTK_RESPONSE_OK)) {
    int okX = 0;
    int okY = 0;
    gtk_widget_translate_coordinates(ok, box, 0, 0, &okX, &okY);
    shown.ok = {x + okX, y + okY, gtk_widget_get_allocated_width(ok),
                gtk_widget_get_allocated_height(ok)};
  }
  GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(box));
  GList* labels = gtk_container_get_children(GTK_CONTAINER(area));
  for (GList* each = labels; each != nullptr; each = each->next) {
    if (GTK_IS_LABEL(each->data) && gtk_widget_get_visible(GTK_WIDGET(each->data))) {
      shown.lines += pango_layout_get_line_count(gtk_label_get_layout(GTK_LABEL(each->data)));
    }
  }
  g_list_free(labels);
  return shown;
}

std::optional<Shown> showAndMeasure(wxMessageDialog& box) {
  std::optional<Shown> shown;
  // A limit against a box that never shows, not a measure of speed.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  wxTimer timer;
  timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    GtkWidget* widget = box.GetHandle();
    const bool up = widget != nullptr && gtk_widget_get_mapped(widget);
    if (!up && std::chrono::steady_clock::now() < deadline) return;
    timer.Stop();
    if (up) shown = measure(widget);
    if (widget != nullptr) gtk_dialog_response(GTK_DIALOG(widget), GTK_RESPONSE_OK);
  });
  timer.Start(20);
  EXPECT_EQ(box.ShowModal(), wxID_OK);
  return shown;
}

TEST(PeloMessageBox, ABoxWithAVeryLongUnbrokenNameWrapsAndFitsTheScreen) {
  const std::string name = std::string(250, 'n') + ".pvnc";
  const wxString text = wxString::FromUTF8(
      "The configuration could not be saved to "
      "'/home/installer/Documents/" +
      name + "': File name too long.");
  Pelorvane::Testing::TestFrame frame;
  frame.show();
  const long style = wxOK | wxICON_ERROR;
  PeloMessageBox box(frame.get(), text, "Save", style);
  const std::optional<Shown> shown = showAndMeasure(box);
  ASSERT_TRUE(shown.has_value()) << "the box never showed";
  EXPECT_GT(shown->lines, 1) << "the text is not wrapped";
  EXPECT_TRUE(onScreen(shown->box)) << "box " << describe(shown->box);
  EXPECT_GT(shown->ok.width, 0) << "no OK button";
  EXPECT_TRUE(onScreen(shown->ok)) << "OK button " << describe(shown->ok);
}

// Only a run too long for a line is broken; blanks and shorter words are left to the window
// system's own wrapping.
TEST(PeloMessageBox, OnlyARunLongerThanALineIsBroken) {
  const struct {
    const char* text;
    const char* shown;
  } cases[] = {
      {"a short text", "a short text"},
      {"abcdefghij", "abcdefghij"},
      {"abcdefghijk", "abcdefghij\nk"},
      {"12345 abcdefghijklmnopqrstu end", "12345 abcdefghij\nklmnopqrst\nu end"},
      {"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9",
       "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\n\u00e9"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(breakLongWords(wxString::FromUTF8(c.text), 10).utf8_string(), c.shown) << c.text;
  }
}

}  // namespace pelo_message_box_gui_test
}  // namespace WindowsLib
