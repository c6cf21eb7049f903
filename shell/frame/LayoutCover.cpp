#include "shell/frame/LayoutCover.h"

#include <gdk/gdk.h>
#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/popupwin.h>
#include <wx/weakref.h>
#include <wx/window.h>

#include <algorithm>
#include <utility>

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace Pelorvane::Quayset {

// Shows the picture in a window of its own over the client area, so that nothing the change makes
// in the window can come up over it, and a window mapped shows what was under it until it is
// drawn. It never takes the keyboard.
class LayoutCover::Picture : public wxPopupWindow {
 public:
  explicit Picture(wxWindow* parent) : wxPopupWindow(parent, wxBORDER_NONE) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    // The pointer goes through it: a click while the new layout settles reaches what is beneath.
    cairo_region_t* none = cairo_region_create();
    gtk_widget_input_shape_combine_region(GetHandle(), none);
    cairo_region_destroy(none);
    Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
      wxPaintDC dc(this);
      if (bitmap_.IsOk()) dc.DrawBitmap(bitmap_, 0, 0);
    });
  }
  void show(const wxRect& screen, const wxBitmap& bitmap) {
    bitmap_ = bitmap;
    SetSize(screen);
    Show();
    Refresh();
  }
  // What the picture held goes with it: a change reads the screen anew.
  void hide() {
    Hide();
    bitmap_ = wxNullBitmap;
  }
  bool holdsBitmap() const { return bitmap_.IsOk(); }
  bool AcceptsFocus() const override { return false; }
  bool AcceptsFocusFromKeyboard() const override { return false; }

 private:
  wxBitmap bitmap_;
};

namespace {

// What the screen shows at `screen`, from the server: the picture the user sees now.
GdkPixbuf* readScreen(const wxRect& screen) {
#ifdef GDK_WINDOWING_X11
  if (!GDK_IS_X11_DISPLAY(gdk_display_get_default())) return nullptr;
  GdkWindow* root = gdk_get_default_root_window();
  return gdk_pixbuf_get_from_window(root, screen.x, screen.y, screen.width, screen.height);
#else
  (void)screen;
  return nullptr;
#endif
}

void mix(uint64_t& hash, int64_t value) {
  hash = (hash ^ static_cast<uint64_t>(value)) * 1099511628211ULL;
}

void addLayout(const wxWindow* window, uint64_t& hash) {
  for (const wxWindow* child : window->GetChildren()) {
    if (child->IsTopLevel()) continue;
    const wxRect rect = child->GetRect();
    mix(hash, child->IsShown());
    mix(hash, rect.x);
    mix(hash, rect.y);
    mix(hash, rect.width);
    mix(hash, rect.height);
    // Where the toolkit has placed it, which follows the rectangle asked for a round later.
    if (GtkWidget* widget = child->GetHandle()) {
      GtkAllocation allocation;
      gtk_widget_get_allocation(widget, &allocation);
      mix(hash, allocation.x);
      mix(hash, allocation.y);
      mix(hash, allocation.width);
      mix(hash, allocation.height);
    }
    if (child->IsShown()) addLayout(child, hash);
  }
}

}  // namespace

LayoutCover::LayoutCover(wxWindow* window) : window_(window) {
  timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { check(); });
  window_->Bind(wxEVT_IDLE, &LayoutCover::onIdle, this);
}

LayoutCover::~LayoutCover() {
  if (!prepared_) window_->Unbind(wxEVT_IDLE, &LayoutCover::onIdle, this);
  timer_.Stop();
  if (clock_ != nullptr) {
    g_signal_handlers_disconnect_by_data(clock_, this);
    g_object_unref(clock_);
  }
}

void LayoutCover::onFrameDrawn(GdkFrameClock*, gpointer self) {
  ++static_cast<LayoutCover*>(self)->framesSinceChange_;
}

void LayoutCover::askForFrame() {
  framesSinceChange_ = 0;
  GdkFrameClock* clock = gtk_widget_get_frame_clock(window_->GetHandle());
  if (clock != clock_) {
    if (clock_ != nullptr) {
      g_signal_handlers_disconnect_by_data(clock_, this);
      g_object_unref(clock_);
    }
    clock_ = clock;
    if (clock_ == nullptr) return;
    g_object_ref(clock_);
    g_signal_connect(clock_, "after-paint", G_CALLBACK(&LayoutCover::onFrameDrawn), this);
  }
  if (clock_ != nullptr) gdk_frame_clock_request_phase(clock_, GDK_FRAME_CLOCK_PHASE_AFTER_PAINT);
}

void LayoutCover::onIdle(wxIdleEvent& event) {
  event.Skip();
  if (!window_->IsShownOnScreen()) return;
  prepared_ = true;
  window_->Unbind(wxEVT_IDLE, &LayoutCover::onIdle, this);
  prepare();
}

void LayoutCover::prepare() {
  if (picture_ == nullptr) picture_ = new Picture(window_);
  gtk_widget_realize(picture_->GetHandle());
  const wxRect onScreen = clientOnScreen();
  if (onScreen.IsEmpty()) return;
  // Only the first read's cost is wanted here, most of it the toolkit setting up its reads from
  // the server, which a corner pays too. Read whole, the picture nearly doubled the program's
  // peak memory, and the toolkit kept the shared memory it came through for its next read.
  const wxRect corner(onScreen.GetPosition(), wxSize(std::min(onScreen.width, kWarmUpSide),
                                                     std::min(onScreen.height, kWarmUpSide)));
  if (GdkPixbuf* pixels = readScreen(corner)) const wxBitmap bitmap(pixels);
}

wxRect LayoutCover::clientOnScreen() const {
  const wxSize size = window_->GetClientSize();
  if (size.x <= 0 || size.y <= 0) return {};
  GdkWindow* root = gdk_get_default_root_window();
  return wxRect(window_->ClientToScreen(wxPoint(0, 0)), size)
      .Intersect(wxRect(0, 0, gdk_window_get_width(root), gdk_window_get_height(root)));
}

bool LayoutCover::covering() const { return picture_ != nullptr && picture_->IsShown(); }

bool LayoutCover::holdsPicture() const { return picture_ != nullptr && picture_->holdsBitmap(); }

void LayoutCover::begin() {
  if (holds_++ > 0) return;
  checks_ = 0;
  thawedForHide_ = false;
  // A change that follows one still settling keeps the picture from before both, and what it froze.
  if (covering()) return;
  if (!window_->IsShownOnScreen() || window_->GetContentScaleFactor() != 1.0) return;
  const wxRect onScreen = clientOnScreen();
  if (onScreen.IsEmpty()) return;
  GdkPixbuf* pixels = readScreen(onScreen);
  if (pixels == nullptr) return;
  const wxBitmap bitmap(pixels);  // takes the pixels
  const wxRect place(window_->ScreenToClient(onScreen.GetPosition()), onScreen.GetSize());
  if (picture_ == nullptr) picture_ = new Picture(window_);
  picture_->show(onScreen, bitmap);
  // Under the picture, what the pane manager and the toolbars would draw at once, pane by pane, is
  // left to the one drawing after the change: most of a change's time went to those drawings.
  // A window the change shows (a group docked again) is held too: the pane manager drew it at
  // once, and again as the picture went.
  for (wxWindow* child : window_->GetChildren()) {
    // Not what lies outside it, the status bar: frozen, that is drawn blank.
    if (child->IsTopLevel() || !place.Contains(child->GetRect())) continue;
    child->Freeze();
    frozen_.push_back({child, child->GetRect(), child->IsShown()});
  }
}

void LayoutCover::end() {
  if (--holds_ > 0) return;
  if (!covering()) {
    thaw();
    return;
  }
  lastLayout_ = layoutNow();
  askForFrame();
  if (!byHand_) timer_.Start(kCheckMs);
}

void LayoutCover::check() {
  if (holds_ > 0) return;
  // What the change queued (the pane manager's events, the keyboard's move off a hidden pane) is
  // done now rather than when the main loop next has nothing else to do: on a busy loop that
  // waited several checks, and the layout stood still only after it.
  wxTheApp->ProcessPendingEvents();
  if (holds_ > 0) return;
  ++checks_;
  // Let draw at the check before: windows first shown by the change have been placed and drawn
  // once, so the picture goes and everything under it is drawn again in one go.
  if (thawedForHide_) {
    // Drawn under the picture first: on a loaded machine that drawing came after the picture
    // went, and the windows the change moved came up a frame before the rest.
    if (framesSinceChange_ > 0 || checks_ * kCheckMs >= kMostMs) uncover();
    return;
  }
  const uint64_t layout = layoutNow();
  // The toolkit places what was asked in its next frame, which a loaded machine may not have drawn
  // between two checks: the layout stands still once it is the same after a frame.
  const bool still = checks_ >= 2 && layout == lastLayout_ && framesSinceChange_ > 0 &&
                     !wxTheApp->HasPendingEvents();
  if (layout != lastLayout_) askForFrame();
  lastLayout_ = layout;
  if (still || checks_ * kCheckMs >= kMostMs) {
    thaw(true);
    askForFrame();
    thawedForHide_ = true;
  }
}

void LayoutCover::uncover() {
  timer_.Stop();
  thaw();
  thawedForHide_ = false;
  if (picture_ != nullptr) picture_->hide();
  // The window's own drawing, left out under the picture, is owed; its children's is not.
  if (GdkWindow* own = window_->GTKGetDrawingWindow())
    gdk_window_invalidate_rect(own, nullptr, FALSE);
}

void LayoutCover::thaw(bool movedOnly) {
  std::vector<Frozen> still;
  for (Frozen& each : frozen_) {
    if (!each.window) continue;
    // One the change left in its place (the ribbon) is drawn once, as the picture goes.
    if (movedOnly && each.window->GetRect() == each.place && each.window->IsShown() == each.shown) {
      still.push_back(each);
      continue;
    }
    each.window->Thaw();
  }
  frozen_ = std::move(still);
}

uint64_t LayoutCover::layoutNow() const {
  uint64_t hash = 1469598103934665603ULL;
  addLayout(window_, hash);
  return hash;
}

}  // namespace Pelorvane::Quayset
