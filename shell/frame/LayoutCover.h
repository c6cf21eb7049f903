// The picture of a window's client area held over it while its layout changes. The toolkit lays a
// changed layout out over several rounds of its main loop, drawing each; freezing the top-level
// window instead leaves it blank until the thaw. So the picture the screen showed before the change
// is put over the client area in a window of its own, which the pointer passes through, and the
// window's children are kept from drawing under it. Once the layout has stood still over a frame
// of the window and two checks, they are let draw, so that windows the change first showed are
// placed and drawn once, and once that is drawn the picture goes and the new one is drawn in one
// go. Without a picture to read (no X11 display, the window not on the screen) the change is drawn
// as it comes. User-interface thread only.
#pragma once

#include <wx/bitmap.h>
#include <wx/gdicmn.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include <cstdint>
#include <vector>

class wxWindow;
class wxIdleEvent;
typedef struct _GdkFrameClock GdkFrameClock;

namespace Pelorvane::Quayset {

class LayoutCover {
 public:
  // How often the layout is looked at, and how long the picture stays at most.
  static constexpr int kCheckMs = 10;
  static constexpr int kMostMs = 600;
  // The side of the corner read as the window first stands idle.
  static constexpr int kWarmUpSide = 16;

  explicit LayoutCover(wxWindow* window);
  ~LayoutCover();
  LayoutCover(const LayoutCover&) = delete;
  LayoutCover& operator=(const LayoutCover&) = delete;

  // Held for the length of one change; a hold inside another extends it.
  class Hold {
   public:
    explicit Hold(LayoutCover& cover) : cover_(&cover) { cover_->begin(); }
    ~Hold() { cover_->end(); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

   private:
    LayoutCover* cover_;
  };

  // True while the old picture is shown over the window.
  bool covering() const;
  // Whether a picture of the screen is held, shown or not.
  bool holdsPicture() const;

  // For a test: the checks come only from checkNow(), never from the timer, so that the test
  // decides what the main loop draws between two.
  void checkByHand() { byHand_ = true; }
  void checkNow() { check(); }

 private:
  class Picture;
  // Makes the picture's window and reads a corner of the screen once, as the window first stands
  // idle on the screen: left to the first change, they made it the slowest.
  void prepare();
  void onIdle(wxIdleEvent& event);
  // The part of the client area on the screen, in screen coordinates; empty if none.
  wxRect clientOnScreen() const;
  void begin();
  void end();
  void check();
  void uncover();
  // Every window frozen, or those the change moved only.
  void thaw(bool movedOnly = false);
  uint64_t layoutNow() const;
  // Counts the window's frames from now; one is asked for.
  void askForFrame();
  static void onFrameDrawn(GdkFrameClock* clock, void* self);

  wxWindow* window_;
  Picture* picture_ = nullptr;  // owned by the window, which destroys it
  int holds_ = 0;
  uint64_t lastLayout_ = 0;
  int checks_ = 0;
  GdkFrameClock* clock_ = nullptr;  // the window's, held while watched
  int framesSinceChange_ = 0;       // drawn since the layout last changed
  bool thawedForHide_ = false;      // the picture goes at the next check
  bool prepared_ = false;
  bool byHand_ = false;
  struct Frozen {
    wxWeakRef<wxWindow> window;
    wxRect place;  // as the change began
    bool shown;
  };
  std::vector<Frozen> frozen_;  // drawn again as the picture goes
  wxTimer timer_;
};

}  // namespace Pelorvane::Quayset
