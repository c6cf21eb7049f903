#include "controls/testing/GuiTest.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/clipbrd.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/eventfilter.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <unordered_map>
#include <utility>

// After the toolkit's headers: X11's define names such as Status and None.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace Pelorvane::Testing {

void runPendingEvents() {
  for (int round = 0; round < 3; ++round) {
    wxTheApp->ProcessPendingEvents();
    wxYield();
    wxTheApp->ProcessIdle();
  }
}

bool runUntil(const std::function<bool()>& done, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    runPendingEvents();
    if (done()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    wxMilliSleep(1);
  }
}

bool resizeWindow(wxWindow& window, const wxRect& place, int timeoutMs) {
  // The size the server has told the toolkit, and whether the toolkit has laid the window out at
  // it: the window's own size is the one asked for at once, and a client size that merely changed
  // could be a step of an earlier resize still on its way.
  const auto served = [&] {
    GtkWidget* widget = window.GetHandle();
    GdkWindow* shown = widget != nullptr ? gtk_widget_get_window(widget) : nullptr;
    if (shown == nullptr) return std::make_pair(wxSize(), true);
    GtkAllocation allocation;
    gtk_widget_get_allocation(widget, &allocation);
    const wxSize onServer(gdk_window_get_width(shown), gdk_window_get_height(shown));
    return std::make_pair(onServer,
                          allocation.width == onServer.x && allocation.height == onServer.y);
  };
  const bool same = window.GetSize() == place.GetSize();
  const wxSize servedBefore = served().first;
  window.SetSize(place);
  const bool sized = runUntil(
      [&] {
        const auto [onServer, laidOut] = served();
        return window.GetSize() == place.GetSize() && laidOut && (same || onServer != servedBefore);
      },
      timeoutMs);
  runPendingEvents();
  return sized;
}

TestFrame::TestFrame(const wxSize& size)
    : frame_(new wxFrame(nullptr, wxID_ANY, "test", wxPoint(0, 0), size)) {}

TestFrame::~TestFrame() {
  frame_->Destroy();
  runPendingEvents();
}

void TestFrame::show() {
  frame_->Show();
  frame_->Raise();
  runUntil([this] { return frame_->IsShownOnScreen() && frame_->GetClientSize().x > 0; });
  // The first expose and size events follow the map.
  for (int i = 0; i < 5; ++i) {
    runPendingEvents();
    wxMilliSleep(2);
  }
}

namespace {

// Lets the server deliver the input and the toolkit dispatch it.
void settle() {
  for (int i = 0; i < 10; ++i) {
    runPendingEvents();
    wxMilliSleep(2);
  }
}

}  // namespace

void moveMouseTo(wxWindow* window, const wxPoint& clientPoint) {
  wxUIActionSimulator sim;
  sim.MouseMove(window->ClientToScreen(clientPoint));
  settle();
}

void clickAt(wxWindow* window, const wxPoint& clientPoint, int button) {
  wxUIActionSimulator sim;
  sim.MouseMove(window->ClientToScreen(clientPoint));
  settle();
  sim.MouseClick(button);
  settle();
}

namespace {

// Counts the wheel events the toolkit hands to this program's windows while it lives.
class WheelWatch : public wxEventFilter {
 public:
  WheelWatch() { wxEvtHandler::AddFilter(this); }
  ~WheelWatch() override { wxEvtHandler::RemoveFilter(this); }
  WheelWatch(const WheelWatch&) = delete;
  WheelWatch& operator=(const WheelWatch&) = delete;
  int FilterEvent(wxEvent& event) override {
    if (event.GetEventType() == wxEVT_MOUSEWHEEL) ++seen;
    return Event_Skip;
  }
  int seen = 0;
};

}  // namespace

void turnWheelAt(wxWindow* window, const wxPoint& clientPoint, int notches) {
  moveMouseTo(window, clientPoint);
  WheelWatch watch;
  // The wheel is X's buttons 4 (up) and 5 (down); wxUIActionSimulator presses only the first
  // three, so the clicks go to the same test extension it uses.
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    ADD_FAILURE() << "no X display for the wheel";
    return;
  }
  const unsigned button = notches > 0 ? 4 : 5;
  for (int i = 0; i < std::abs(notches); ++i) {
    XTestFakeButtonEvent(display, button, True, CurrentTime);
    XTestFakeButtonEvent(display, button, False, CurrentTime);
  }
  XSync(display, False);
  XCloseDisplay(display);
  // Each notch reaches a window of ours (a busy machine may take its time), and what its
  // handling queued runs.
  if (!runUntil([&] { return watch.seen >= std::abs(notches); })) {
    ADD_FAILURE() << "the wheel was turned " << std::abs(notches) << " notches, " << watch.seen
                  << " seen";
  }
  settle();
}

void typeText(const std::string& text) {
  wxUIActionSimulator sim;
  sim.Text(text.c_str());
  settle();
}

void pressKey(int keyCode, int modifiers) {
  wxUIActionSimulator sim;
  sim.Char(keyCode, modifiers);
  settle();
}

namespace {

wxImage blitFrom(wxDC& source, const wxPoint& origin, const wxSize& size) {
  wxBitmap bitmap(size.x, size.y, 24);
  {
    wxMemoryDC memory(bitmap);
    memory.SetBackground(*wxBLACK_BRUSH);
    memory.Clear();
    memory.Blit(0, 0, size.x, size.y, &source, origin.x, origin.y);
  }
  return bitmap.ConvertToImage();
}

wxImage captureWindowOnce(wxWindow* window) {
  window->Update();
  runPendingEvents();
  const wxSize size = window->GetSize();
  wxWindowDC windowDc(window);
  wxImage image = blitFrom(windowDc, wxPoint(0, 0), size);
  if (looksDrawn(image)) return image;
  wxScreenDC screen;
  return blitFrom(screen, window->GetScreenPosition(), size);
}

}  // namespace

wxImage captureWindowNow(wxWindow* window) {
  window->Update();
  runPendingEvents();
  wxWindowDC windowDc(window);
  return blitFrom(windowDc, wxPoint(0, 0), window->GetSize());
}

wxImage captureWindow(wxWindow* window) {
  // The server sends the expose events in its own time, later on a busy machine: the window is
  // read again until it shows a drawing, and after the limit the last picture is the answer.
  wxImage image;
  runUntil(
      [&] {
        image = captureWindowOnce(window);
        return looksDrawn(image);
      },
      30000);
  return image;
}

bool looksDrawn(const wxImage& image, std::string* why) {
  const size_t pixels = size_t(image.GetWidth()) * image.GetHeight();
  if (pixels == 0) {
    if (why) *why = "empty picture";
    return false;
  }
  std::unordered_map<uint32_t, size_t> counts;
  const unsigned char* data = image.GetData();
  for (size_t i = 0; i < pixels; ++i) {
    const uint32_t rgb = data[3 * i] << 16 | data[3 * i + 1] << 8 | data[3 * i + 2];
    ++counts[rgb];
  }
  size_t most = 0;
  for (const auto& [colour, count] : counts) most = std::max(most, count);
  const bool drawn = counts.size() > 8 && most * 100 <= pixels * 99;
  if (!drawn && why) {
    *why = std::to_string(counts.size()) + " colours, the commonest covers " +
           std::to_string(most * 100 / pixels) + " %";
  }
  return drawn;
}

std::string saveScreenshot(wxWindow* window, const std::string& name) {
  std::filesystem::create_directories(QUAYSET_SCREENSHOT_DIR);
  const std::string path = std::string(QUAYSET_SCREENSHOT_DIR) + "/" + name + ".png";
  captureWindow(window).SaveFile(path, wxBITMAP_TYPE_PNG);
  return path;
}

std::string saveScreenshot(const wxImage& image, const std::string& name) {
  std::filesystem::create_directories(QUAYSET_SCREENSHOT_DIR);
  const std::string path = std::string(QUAYSET_SCREENSHOT_DIR) + "/" + name + ".png";
  image.SaveFile(path, wxBITMAP_TYPE_PNG);
  return path;
}

std::string clipboardText() {
  wxClipboardLocker locker;
  wxTextDataObject data;
  if (!locker || !wxTheClipboard->GetData(data)) return "<none>";
  return data.GetText().utf8_string();
}

void expectScrollBarBesideRows(wxWindow* scrolled) {
  ASSERT_TRUE(GTK_IS_SCROLLED_WINDOW(scrolled->GetHandle()));
  auto* window = GTK_SCROLLED_WINDOW(scrolled->GetHandle());
  GtkWidget* bar = gtk_scrolled_window_get_vscrollbar(window);
  GtkWidget* rows = gtk_bin_get_child(GTK_BIN(window));
  ASSERT_NE(bar, nullptr);
  ASSERT_NE(rows, nullptr);
  ASSERT_TRUE(gtk_widget_get_visible(bar)) << "no scroll bar with rows out of view";
  GtkAllocation barAt;
  GtkAllocation rowsAt;
  gtk_widget_get_allocation(bar, &barAt);
  gtk_widget_get_allocation(rows, &rowsAt);
  EXPECT_GT(barAt.width, 1);
  EXPECT_LE(rowsAt.x + rowsAt.width, barAt.x) << "the scroll bar lies over the rows";
}

}  // namespace Pelorvane::Testing
