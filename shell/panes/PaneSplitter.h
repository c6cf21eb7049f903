// The 6-pixel bar that divides a pane into a left and a right column at a share of its width.
// The columns are worked out without a window (splitColumns); PaneSplitter puts the bar on a
// panel: it takes the panel's mouse, cursor and paint to let the user drag it, keeps the share
// within its bounds and tells the owner when the bar moved and when a drag ended.
// User-interface thread only.
#pragma once

#include <wx/window.h>

#include <functional>

namespace Pelorvane::Quayset {

struct PaneColumns {
  int split;       // the bar's centre
  int leftWidth;   // the left column, from 0
  int rightX;      // where the right column starts
  int rightWidth;
};

// The columns of a client area `width` pixels wide split at `ratio`.
PaneColumns splitColumns(int width, double ratio);
// The same, but the right column is at least `leastRight` wide as long as the left keeps
// `leastLeft`: the bar moves left of its share for controls that need the room.
PaneColumns splitColumns(int width, double ratio, int leastRight, int leastLeft);
double clampRatio(double ratio, double minimum, double maximum);

class PaneSplitter {
 public:
  static constexpr int kHalfWidth = 3;

  // `moved` runs after every change of the share during a drag, `dragEnded` when the button goes
  // up; both may be empty.
  PaneSplitter(wxWindow* owner, double ratio, double minimum, double maximum,
               std::function<void()> moved, std::function<void()> dragEnded);

  double ratio() const { return ratio_; }
  // Clamped to the bounds.
  void setRatio(double ratio) { ratio_ = clampRatio(ratio, minimum_, maximum_); }
  // The columns for the owner's client area, the right one at least `leastRight` wide while the
  // left keeps its least share; the bar's rectangle follows them (from `top` down).
  PaneColumns place(const wxRect& client, int leastRight = 0);
  const wxRect& rect() const { return rect_; }
  bool dragging() const { return dragging_; }

  // The drag as the mouse makes it, in the owner's client coordinates.
  bool press(const wxPoint& point);
  void moveTo(int x);
  void release();
  // The bar in the button-face colour with a raised frame.
  void paint(wxDC& dc) const;

 private:
  wxWindow* owner_;
  double ratio_;
  const double minimum_;
  const double maximum_;
  std::function<void()> moved_;
  std::function<void()> dragEnded_;
  wxRect rect_;
  bool dragging_ = false;
};

}  // namespace Pelorvane::Quayset
