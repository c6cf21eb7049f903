/*
 * Divides a length into two parts around a bar, and lets the mouse drag that bar on a window. The
 * free functions do the arithmetic; place and placeStacked turn it into rect_, area_ and stacked_,
 * which the mouse handlers, moveTo and paint then read. One of the two must therefore run before
 * the bar can be pressed or drawn, and again after a drag changes the ratio.
 */
#include "shell/panes/PaneSplitter.h"

#include <wx/dc.h>
#include <wx/settings.h>

#include <algorithm>

namespace Pelorvane::Quayset {

PaneColumns splitColumns(int width, double ratio) {
  // The product is truncated, and the widths stop at 0 while rightX may pass the width: 4 at 0.5
  // gives split 2, leftWidth 0, rightX 5, rightWidth 0.
  PaneColumns columns{};
  columns.split = static_cast<int>(width * ratio);
  columns.leftWidth = std::max(0, columns.split - PaneSplitter::kHalfWidth);
  columns.rightX = columns.split + PaneSplitter::kHalfWidth;
  columns.rightWidth = std::max(0, width - columns.rightX);
  return columns;
}

PaneColumns splitColumns(int width, double ratio, int leastRight, int leastLeft) {
  const PaneColumns shared = splitColumns(width, ratio);
  int split = shared.split;
  if (shared.rightWidth < leastRight) {
    // The outer min lets the bar move only left. Width 500 at 0.6 with leastRight 330 and
    // leastLeft 50: min(300, max(53, 167)) = 167. If the left is short too, the share stands.
    split = std::min(split, std::max(leastLeft + PaneSplitter::kHalfWidth,
                                     width - leastRight - PaneSplitter::kHalfWidth));
  } else if (shared.leftWidth < leastLeft) {
    // Here the bar moves only right: 500 at 0.6 with leastRight 150 and leastLeft 400 gives
    // max(300, min(403, 347)) = 347.
    split = std::max(split, std::min(leastLeft + PaneSplitter::kHalfWidth,
                                     width - leastRight - PaneSplitter::kHalfWidth));
  }
  if (split == shared.split) return shared;
  PaneColumns columns{};
  columns.split = split;
  columns.leftWidth = std::max(0, split - PaneSplitter::kHalfWidth);
  columns.rightX = split + PaneSplitter::kHalfWidth;
  columns.rightWidth = std::max(0, width - columns.rightX);
  return columns;
}

PaneRows splitRows(int height, double ratio) {
  const PaneColumns across = splitColumns(height, ratio);
  return {across.split, across.leftWidth, across.rightX, across.rightWidth};
}

double clampRatio(double ratio, double minimum, double maximum) {
  // std::clamp requires minimum to be no greater than maximum.
  return std::clamp(ratio, minimum, maximum);
}

PaneSplitter::PaneSplitter(wxWindow* owner, double ratio, double minimum, double maximum,
                           std::function<void()> moved, std::function<void()> dragEnded)
    : owner_(owner),
      ratio_(ratio),
      minimum_(minimum),
      maximum_(maximum),
      moved_(std::move(moved)),
      dragEnded_(std::move(dragEnded)) {
  // The handlers capture `this` and are never unbound, so the splitter must stay at its address
  // while the owner can still deliver events. Events not meant for the bar are skipped to reach
  // other handlers.
  owner_->Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& event) {
    if (!press(event.GetPosition())) event.Skip();
  });
  owner_->Bind(wxEVT_MOTION, [this](wxMouseEvent& event) {
    if (dragging_) {
      moveTo(stacked_ ? event.GetPosition().y : event.GetPosition().x);
    } else {
      event.Skip();
    }
  });
  owner_->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& event) {
    if (dragging_) {
      release();
    } else {
      event.Skip();
    }
  });
  owner_->Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) {
    // The capture is already gone, so there is no ReleaseMouse as in release.
    dragging_ = false;
    if (dragEnded_) dragEnded_();
  });
  owner_->Bind(wxEVT_SET_CURSOR, [this](wxSetCursorEvent& event) {
    if (rect_.Contains(event.GetX(), event.GetY())) {
      event.SetCursor(wxCursor(stacked_ ? wxCURSOR_SIZENS : wxCURSOR_SIZEWE));
    } else {
      event.Skip();
    }
  });
}

PaneColumns PaneSplitter::place(const wxRect& client, int leastRight, int leastLeft) {
  // ratio_ itself stays unchanged, so the bar returns to its share once there is room. The result
  // is relative to client.x, rect_ is not.
  const PaneColumns columns =
      splitColumns(client.width, ratio_, leastRight,
                   std::max(leastLeft, static_cast<int>(client.width * minimum_)));
  rect_ = wxRect(client.x + columns.split - kHalfWidth, client.y, 2 * kHalfWidth, client.height);
  area_ = client;
  stacked_ = false;
  return columns;
}

PaneRows PaneSplitter::placeStacked(const wxRect& client, int leastTop) {
  // With 0 asked for the bottom, only the top's least can move the bar.
  const PaneColumns down = splitColumns(client.height, ratio_, 0, leastTop);
  const PaneRows rows{down.split, down.leftWidth, down.rightX, down.rightWidth};
  rect_ = wxRect(client.x, client.y + rows.split - kHalfWidth, client.width, 2 * kHalfWidth);
  area_ = client;
  stacked_ = true;
  return rows;
}

bool PaneSplitter::press(const wxPoint& point) {
  if (!rect_.Contains(point)) return false;
  dragging_ = true;
  if (!owner_->HasCapture()) owner_->CaptureMouse();
  return true;
}

void PaneSplitter::moveTo(int position) {
  const int start = stacked_ ? area_.y : area_.x;
  const int extent = stacked_ ? area_.height : area_.width;
  // Also avoids dividing by zero before the first placement.
  if (extent <= 0) return;
  setRatio(static_cast<double>(position - start) / static_cast<double>(extent));
  // Runs before the refresh, so a callback that places the bar again gets its new rectangle
  // repainted.
  if (moved_) moved_();
  owner_->RefreshRect(rect_, false);
}

void PaneSplitter::release() {
  if (!dragging_) return;
  // Cleared first, so a repeated call returns early and the end is reported once.
  dragging_ = false;
  if (owner_->HasCapture()) owner_->ReleaseMouse();
  if (dragEnded_) dragEnded_();
}

void PaneSplitter::paint(wxDC& dc) const {
  if (rect_.IsEmpty()) return;
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
  dc.DrawRectangle(rect_);
  dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT)));
  dc.DrawLine(rect_.GetLeft(), rect_.GetTop(), rect_.GetRight(), rect_.GetTop());
  dc.DrawLine(rect_.GetLeft(), rect_.GetTop(), rect_.GetLeft(), rect_.GetBottom());
  dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW)));
  // DrawLine leaves out its end point, hence the + 1 to fill the corner.
  dc.DrawLine(rect_.GetRight(), rect_.GetTop(), rect_.GetRight(), rect_.GetBottom() + 1);
  dc.DrawLine(rect_.GetLeft(), rect_.GetBottom(), rect_.GetRight() + 1, rect_.GetBottom());
}

}  // namespace Pelorvane::Quayset
