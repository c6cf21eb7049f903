// The 6-pixel bar that divides a pane into a left and a right column at a share of its width, or,
// where the pane is too narrow for both side by side, into a top and a bottom part at the same
// share of its height. The parts are worked out without a window (splitColumns); PaneSplitter
// puts the bar on a panel: it takes the panel's mouse, cursor and paint to let the user drag it,
// keeps the share within its bounds and tells the owner when the bar moved and when a drag ended.
// User-interface thread only.
#pragma once

#include <wx/window.h>

#include <functional>

namespace Pelorvane::Quayset {

struct PaneColumns {
  int split;      // the bar's centre
  int leftWidth;  // the left column, from 0
  int rightX;     // where the right column starts
  int rightWidth;
};

struct PaneRows {
  int split;
  int topHeight;  // the top part, from 0
  int bottomY;    // where the bottom part starts
  int bottomHeight;
};

// The columns of a client area `width` pixels wide split at `ratio`.
PaneColumns splitColumns(int width, double ratio);
// The same, but the right column is at least `leastRight` wide as long as the left keeps
// `leastLeft`: the bar moves left of its share for controls that need the room. With the right
// column at its least, the bar moves right of its share for the left column's least.
PaneColumns splitColumns(int width, double ratio, int leastRight, int leastLeft);
// The rows of a client area `height` pixels high split at `ratio`, with the bar between them.
PaneRows splitRows(int height, double ratio);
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
  // left keeps its least share and `leastLeft`; the bar's rectangle follows them.
  PaneColumns place(const wxRect& client, int leastRight = 0, int leastLeft = 0);
  // The parts one above the other, the bar across the client area; the share is the top's, which
  // is at least `leastTop` high while the client area has room for it.
  PaneRows placeStacked(const wxRect& client, int leastTop = 0);
  bool stacked() const { return stacked_; }
  const wxRect& rect() const { return rect_; }
  bool dragging() const { return dragging_; }

  // The drag as the mouse makes it, in the owner's client coordinates; `position` is x beside,
  // y stacked.
  bool press(const wxPoint& point);
  void moveTo(int position);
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
  wxRect area_;  // what the bar divides
  bool stacked_ = false;
  bool dragging_ = false;
};

}  // namespace Pelorvane::Quayset
