#include "shell/frame/LayoutCover.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/frame.h>
#include <wx/panel.h>

#include <fstream>
#include <sstream>
#include <string>

#include "controls/testing/GuiTest.h"

namespace Pelorvane::Quayset {
namespace {

using Pelorvane::Testing::runPendingEvents;
using Pelorvane::Testing::runUntil;

// The shared memory this program has touched, in bytes: the toolkit reads the screen from the
// server through such memory, and keeps it for its next read.
long sharedMemoryHeld() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("RssShmem:", 0) != 0) continue;
    std::istringstream fields(line.substr(9));
    long kilobytes = 0;
    fields >> kilobytes;
    return kilobytes * 1024;
  }
  return -1;
}

// Counts the frames the toolkit draws of a window, as it tells them itself.
class FramesDrawn {
 public:
  explicit FramesDrawn(wxWindow* window)
      : clock_(GDK_FRAME_CLOCK(g_object_ref(gtk_widget_get_frame_clock(window->GetHandle())))) {
    g_signal_connect(clock_, "after-paint", G_CALLBACK(&FramesDrawn::drawn), &count_);
  }
  ~FramesDrawn() {
    g_signal_handlers_disconnect_by_data(clock_, &count_);
    g_object_unref(clock_);
  }
  FramesDrawn(const FramesDrawn&) = delete;
  FramesDrawn& operator=(const FramesDrawn&) = delete;
  // Runs the main loop until the toolkit has drawn one more frame; one is asked for.
  bool awaitOne() {
    const int before = count_;
    gdk_frame_clock_request_phase(clock_, GDK_FRAME_CLOCK_PHASE_AFTER_PAINT);
    return runUntil([&] { return count_ > before; });
  }

 private:
  static void drawn(GdkFrameClock*, int* count) { ++*count; }
  GdkFrameClock* clock_;
  int count_ = 0;
};

// A frame with a pane on the left that a change moves, as a pin moves the documents.
class LayoutCoverTest : public ::testing::Test {
 protected:
  LayoutCoverTest()
      : frame_(wxSize(800, 600)),
        left_(new wxPanel(frame_.get(), wxID_ANY, wxPoint(0, 0), wxSize(200, 600))),
        right_(new wxPanel(frame_.get(), wxID_ANY, wxPoint(200, 0), wxSize(600, 600))) {
    left_->SetBackgroundColour(*wxBLUE);
    right_->SetBackgroundColour(*wxWHITE);
  }
  void show() {
    frame_.show();
    ASSERT_TRUE(runUntil([&] { return frame_->IsShownOnScreen(); }));
    for (int i = 0; i < 3; ++i) runPendingEvents();
  }
  // The left pane hidden and the right one given its room, under a hold of the cover.
  void pin(LayoutCover& cover) {
    LayoutCover::Hold held(cover);
    left_->Hide();
    right_->SetSize(0, 0, 800, 600);
  }
  long clientBytes() const {
    const wxSize client = frame_->GetClientSize();
    return 4L * client.x * client.y;
  }

  Pelorvane::Testing::TestFrame frame_;
  wxPanel* left_;
  wxPanel* right_;
};

// The first read of the screen, made as the window first stands idle only to pay its cost before
// the first change, leaves neither its picture nor the toolkit's copy of it behind; a change reads
// the whole client area, which the meter sees, and lets its picture go with it.
TEST_F(LayoutCoverTest, TheReadAtTheFirstIdleAndTheChangesPictureLeaveNothingHeld) {
  const long before = sharedMemoryHeld();
  ASSERT_GE(before, 0) << "no shared memory count in /proc";
  LayoutCover cover(frame_.get());
  show();
  const long warmed = sharedMemoryHeld();
  EXPECT_FALSE(cover.holdsPicture());
  EXPECT_LT(warmed - before, clientBytes() / 10)
      << "the first idle's read keeps " << warmed - before << " bytes of a " << clientBytes()
      << "-byte client area";

  cover.checkByHand();
  pin(cover);
  ASSERT_TRUE(cover.covering()) << "no picture of the screen to cover the change";
  EXPECT_GE(sharedMemoryHeld() - warmed, clientBytes() * 9 / 10)
      << "the change's read of the whole area is not seen";
  EXPECT_TRUE(cover.holdsPicture());
  FramesDrawn frames(frame_.get());
  for (int check = 0; check < 100 && cover.covering(); ++check) {
    ASSERT_TRUE(frames.awaitOne());
    cover.checkNow();
  }
  ASSERT_FALSE(cover.covering());
  EXPECT_FALSE(cover.holdsPicture()) << "the picture is kept after it went";
}

// Once the layout stands still, the windows the change moved are let draw under the picture, and
// the picture goes only after the toolkit drew a frame of them: taken away at once, the screen
// showed the window for a frame with those windows not yet drawn. The test draws the frames itself
// between the checks, so what it sees does not hang on how fast the machine is.
TEST_F(LayoutCoverTest, ThePictureGoesOnlyAfterAFrameWasDrawnUnderIt) {
  LayoutCover cover(frame_.get());
  cover.checkByHand();
  show();
  FramesDrawn frames(frame_.get());
  pin(cover);
  ASSERT_TRUE(cover.covering()) << "no picture of the screen to cover the change";
  ASSERT_TRUE(right_->IsFrozen());
  // A frame drawn before each check, until the moved pane is let draw.
  int checks = 0;
  while (right_->IsFrozen()) {
    ASSERT_LT(++checks, LayoutCover::kMostMs / LayoutCover::kCheckMs) << "the layout never stood";
    ASSERT_TRUE(frames.awaitOne());
    cover.checkNow();
  }
  ASSERT_TRUE(cover.covering()) << "the picture went as the pane was let draw";
  cover.checkNow();
  cover.checkNow();
  EXPECT_TRUE(cover.covering()) << "the picture went with no frame drawn under it";
  ASSERT_TRUE(frames.awaitOne());
  cover.checkNow();
  EXPECT_FALSE(cover.covering()) << "the picture stays after a frame was drawn under it";
}

}  // namespace
}  // namespace Pelorvane::Quayset
