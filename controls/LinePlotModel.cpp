/*
 * Keeps the series, limits, selection and mouse state of the plot and decides how they change. New
 * points go through the statistics and may widen the limits; a change that moves points marks
 * series dirty, and ensureScreenPoints computes their screen points again when next asked. A paint
 * hands its layout back through setPaintGeometry, and the mouse methods test against those
 * rectangles. mouseMove records what is hovered, and leftDown and leftUp act on that record, so a
 * click depends on the move before it. Repaints and notifications are asked for through two hooks,
 * called from inside these methods.
 */
#include "controls/LinePlotModel.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "controls/NumberText.h"

namespace WindowsLib {

CPlotData::CPlotData(std::string name, uint32_t colour, enumPlotStyle style)
    : name(std::move(name)), style(style), colour(colour) {}

// One pass over all points. The sum is kept in double so that small values are not lost in a long
// series.
void CPlotData::recomputeStatistics() {
  if (points.empty()) {
    minX = maxX = minY = maxY = meanY = 0;
    return;
  }
  minX = maxX = points.front().x;
  minY = maxY = points.front().y;
  double sum = 0;
  for (const t_FLOATPOINT& p : points) {
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
    sum += p.y;
  }
  meanY = static_cast<float>(sum / static_cast<double>(points.size()));
}

void LinePlotModel::setHooks(std::function<void(int)> notify, std::function<void()> invalidate) {
  notify_ = std::move(notify);
  invalidate_ = std::move(invalidate);
}

void LinePlotModel::notify(int code) const {
  if (notify_) notify_(code);
}

void LinePlotModel::invalidate() const {
  if (invalidate_) invalidate_();
}

void LinePlotModel::markAllDirty() {
  for (CPlotData& s : series_) s.dirty = true;
}

void LinePlotModel::refresh() {
  markAllDirty();
  invalidate();
}

// `points` must not lie in the series' own vector, since inserting may move it. The statistics are
// rebuilt from all points, not just the batch.
void LinePlotModel::appendTo(CPlotData& series, const t_FLOATPOINT* points, size_t count) {
  series.points.insert(series.points.end(), points, points + count);
  series.recomputeStatistics();
  series.dirty = true;
}

// Widens the visible range to a series that was just added to: Y max to the first preset above
// its largest y (unless the user stepped by hand), X max to its largest x, Y min to its smallest
// y. X min stays.
void LinePlotModel::widenTo(const CPlotData& series) {
  bool changed = false;
  if (!stepsManual_ && series.maxY > limits_.yMax) {
    // Presets are tried in stored order and must exceed the value: with 10, 50 and 100, a largest
    // y of 50 takes 100. If none does, Y max stays.
    for (size_t i = 0; i < steps_.size(); ++i) {
      if (steps_[i] > series.maxY) {
        limits_.yMax = steps_[i];
        stepIndex_ = static_cast<int>(i);
        break;
      }
    }
    changed = true;
  }
  if (series.maxX > limits_.xMax) {
    limits_.xMax = series.maxX;
    changed = true;
  }
  if (series.minY < limits_.yMin) {
    limits_.yMin = series.minY;
    changed = true;
  }
  // The limits are shared, so every series has to be placed again. Widening sends no
  // LPN_LIMITSCHANGED.
  if (changed) markAllDirty();
}

int LinePlotModel::add(const std::string& name, uint32_t colour, enumPlotStyle style,
                       const t_FLOATPOINT* points, size_t count) {
  // The search for the name also finds the place that keeps the series sorted.
  size_t i = 0;
  for (; i < series_.size(); ++i) {
    const int order = name.compare(series_[i].name);
    if (order == 0) {
      CPlotData& series = series_[i];
      if (count == 0) throw std::out_of_range("CLinePlot::Add: no points to append");
      // A stream only grows to the right.
      if (series.style == PLOT_STREAM && !series.points.empty() && series.maxX > points[0].x) {
        // The whole batch is dropped: with a largest x of 10, one starting at 9 is ignored and one
        // starting at 10 is appended.
        return selected_;
      }
      appendTo(series, points, count);
      widenTo(series);
      invalidate();
      return selected_;
    }
    if (order < 0) break;
  }
  CPlotData series(name, colour, style);
  appendTo(series, points, count);
  const bool atEnd = i == series_.size();
  // Inserting can move the whole vector, so the new series is reached through the returned
  // iterator.
  const auto where =
      series_.insert(series_.begin() + static_cast<std::ptrdiff_t>(i), std::move(series));
  if (atEnd && selected_ < 0) selected_ = 0;
  widenTo(*where);
  invalidate();
  return selected_;
}

bool LinePlotModel::remove(int index) {
  if (index < 0 || static_cast<size_t>(index) >= series_.size()) return false;
  series_.erase(series_.begin() + index);
  if (selected_ >= index) {
    // The selection moves down with its series: with 2 selected, removing 0 gives 1. Once no
    // series is left it is 0, so selectedValid() has to be asked.
    selected_ = std::min(selected_ - 1, static_cast<int>(series_.size()) - 1);
    if (selected_ < 0) selected_ = 0;
    notify(LPN_SELCHANGED);
  }
  invalidate();
  return true;
}

void LinePlotModel::removeData(const std::string& name, unsigned first, unsigned count) {
  const auto it = std::find_if(series_.begin(), series_.end(),
                               [&](const CPlotData& s) { return s.name == name; });
  if (it == series_.end()) return;
  CPlotData& series = *it;
  // Added in 64 bits, as a large `first` plus `count` could wrap in 32 bits and pass the test.
  if (count != 0 && uint64_t(first) + count <= series.points.size()) {
    series.points.erase(series.points.begin() + first, series.points.begin() + first + count);
    series.recomputeStatistics();
    series.dirty = true;
  }
  if (limits_.xMin > series.minX) {
    limits_.xMin = series.minX;
    markAllDirty();
  }
}

void LinePlotModel::clear() {
  series_.clear();
  limits_ = PlotLimits{0, 100, 0, steps_.empty() ? 0.0f : steps_.front()};
  stepIndex_ = 0;
  selected_ = -1;
  invalidate();
}

unsigned LinePlotModel::size(const std::string& name) const {
  for (const CPlotData& s : series_) {
    if (s.name == name) return static_cast<unsigned>(s.points.size());
  }
  return 0;
}

bool LinePlotModel::setSelected(int index) {
  if (index < 0 || static_cast<size_t>(index) >= series_.size()) return false;
  selected_ = index;
  return true;
}

float LinePlotModel::limit(PlotLimit which) const {
  switch (which) {
    case PlotLimit::kXMin:
      return limits_.xMin;
    case PlotLimit::kXMax:
      return limits_.xMax;
    case PlotLimit::kYMin:
      return limits_.yMin;
    case PlotLimit::kYMax:
      return limits_.yMax;
  }
  return 0;
}

bool LinePlotModel::setLimit(PlotLimit which, float value) {
  // The new value is tried on a copy, so a refusal leaves the limits untouched.
  PlotLimits next = limits_;
  float* target = nullptr;
  switch (which) {
    case PlotLimit::kXMin:
      target = &next.xMin;
      break;
    case PlotLimit::kXMax:
      target = &next.xMax;
      break;
    case PlotLimit::kYMin:
      target = &next.yMin;
      break;
    case PlotLimit::kYMax:
      target = &next.yMax;
      break;
  }
  if (*target == value) return true;
  *target = value;
  const bool xAxis = which == PlotLimit::kXMin || which == PlotLimit::kXMax;
  // Only the axis being changed is tested, so an empty Y range does not block a new X limit.
  if (xAxis ? !isUsableRange(next.xMin, next.xMax) : !isUsableRange(next.yMin, next.yMax)) {
    return false;
  }
  limits_ = next;
  markAllDirty();
  notify(LPN_LIMITSCHANGED);
  invalidate();
  return true;
}

void LinePlotModel::setYAxisSteps(const float* steps, int count) {
  // A negative count becomes 0, which drops the presets and keeps the present Y max.
  count = std::clamp(count, 0, kMaxYAxisSteps);
  steps_.assign(steps, steps + count);
  stepIndex_ = 0;
  if (!steps_.empty()) limits_.yMax = steps_.front();
  markAllDirty();
}

// Call this before ensureScreenPoints in a paint; otherwise points cached for the old plot
// rectangle are taken as current.
void LinePlotModel::setPaintGeometry(const FrameLayout& layout, double pixelsPerUnitX,
                                     double pixelsPerUnitY) {
  // A new plot rectangle (a key that appeared, grew or went) moves every screen point.
  if (layout.plot != layout_.plot) markAllDirty();
  layout_ = layout;
  if (layout.hasKey) lastKeyRect_ = layout.key;
  pxX_ = pixelsPerUnitX;
  pxY_ = pixelsPerUnitY;
}

bool LinePlotModel::ensureScreenPoints(CPlotData& series, const PlotRect& plot) const {
  if (!series.dirty) return true;
  if (!computeScreenPoints(series.points.data(), series.points.size(), plot, limits_,
                           series.screenPoints)) {
    // The series stays dirty, so its points are computed once the range is usable.
    return false;
  }
  series.dirty = false;
  return true;
}

// The hovered index equals the point count when the mouse is right of all points, and may be out
// of date after a removal.
bool LinePlotModel::hoveredSampleValid() const {
  return selectedValid() && hoveredSample_ >= 0 &&
         static_cast<size_t>(hoveredSample_) < series_[selected_].points.size();
}

LinePlotModel::MoveResult LinePlotModel::mouseMove(PlotPoint pt) {
  MoveResult result;
  const FrameLayout& f = layout_;
  if (buttonDown_) {
    if (f.plot.contains(pt)) draggedInside_ = true;
    drag_.right = pt.x;
    drag_.bottom = pt.y;
    invalidate();
  }
  int flags = 0;
  if (!buttonDown_ && f.xMinLabel.contains(pt)) flags |= kHoverXMin;
  if (f.xMaxLabel.contains(pt)) flags |= kHoverXMax;
  if (f.yMinLabel.contains(pt)) flags |= kHoverYMin;
  if (f.yMaxLabel.contains(pt)) flags |= kHoverYMax;
  if (f.stepUp.contains(pt)) flags |= kHoverStepUp;
  if (f.stepDown.contains(pt)) flags |= kHoverStepDown;
  if (f.print.contains(pt)) flags |= kHoverPrint;
  int key = -1;
  for (size_t i = 0; i < series_.size(); ++i) {
    if (series_[i].keyRect.contains(pt)) {
      key = static_cast<int>(i);
      flags |= kHoverKey;
      break;
    }
  }
  if (f.plot.contains(pt)) {
    result.inPlot = true;
    // Kept only until the comparison below, so every move over the plot repaints (crosshair).
    hoverFlags_ |= kHoverPlot;
    if (selectedValid()) {
      const CPlotData& s = series_[selected_];
      hoveredSample_ = static_cast<int>(hoveredSampleIndex(s.screenPoints, s.points.size(), pt.x));
      notify(LPN_HOVERSAMPLE);
    }
    // The scales are 0 before the first paint and on an empty range, and both are divisors below.
    if (pxX_ > 0 && pxY_ > 0) {
      // The reverse of the screen mapping: 50 pixels right of the plot's edge at 2 pixels per unit
      // is 25 above X min.
      const double x = (pt.x - f.plot.left) / pxX_ + limits_.xMin;
      const double y = (f.plot.bottom - pt.y) / pxY_ + limits_.yMin;
      result.readout = fmt::format("X: {}  Y: {}", formatLimit(x, options_.xPrecision),
                                   formatLimit(y, options_.yPrecision));
    }
  }
  // The key index is compared too, since passing from one key entry to another leaves the flags
  // the same.
  if (flags != hoverFlags_ || key != hoveredKey_) {
    hoverFlags_ = flags;
    hoveredKey_ = key;
    invalidate();
  }
  return result;
}

void LinePlotModel::leftDown(PlotPoint pt) {
  // Until the first move the rectangle is only the press point.
  drag_ = {pt.x, pt.y, pt.x, pt.y};
  buttonDown_ = true;
  // The index is from the last move, and series may have been removed since.
  if (hoveredKey_ >= 0 && static_cast<size_t>(hoveredKey_) < series_.size() &&
      (hoverFlags_ & kHoverKey) && hoveredKey_ != selected_) {
    selected_ = hoveredKey_;
    invalidate();
    notify(LPN_SELCHANGED);
  }
}

LinePlotModel::Click LinePlotModel::leftUp(PlotPoint pt) {
  if (!options_.live && buttonDown_ && draggedInside_) {
    drag_.right = pt.x;
    drag_.bottom = pt.y;
    // A drag can run up or left, so its corners are put in order before the zoom is worked out.
    drag_ = drag_.normalised();
    const PlotLimits zoomed = zoomedLimits(limits_, layout_.plot, drag_);
    if (zoomed != limits_) {
      // Only the first zoom saves the limits, so one right click undoes several zooms in a row.
      if (!zoomed_) {
        zoomed_ = true;
        saved_ = limits_;
      }
      limits_ = zoomed;
      refresh();
      notify(LPN_LIMITSCHANGED);
    }
  }
  buttonDown_ = false;
  draggedInside_ = false;

  // Decided by the flags of the last move, not by `pt`.
  if (hoverFlags_ & kHoverXMin) return Click::kEditXMin;
  if (hoverFlags_ & kHoverXMax) return Click::kEditXMax;
  if (hoverFlags_ & kHoverYMin) return Click::kEditYMin;
  if (hoverFlags_ & kHoverYMax) return Click::kEditYMax;
  if (hoverFlags_ & (kHoverStepUp | kHoverStepDown)) {
    // Stepping by hand ends the automatic choice of Y max; it notifies nobody.
    stepsManual_ = true;
    const int next = stepIndex_ + ((hoverFlags_ & kHoverStepUp) ? 1 : -1);
    if (next >= 0 && static_cast<size_t>(next) < steps_.size()) {
      stepIndex_ = next;
      limits_.yMax = steps_[next];
      refresh();
    }
    return Click::kNone;
  }
  if (hoverFlags_ & kHoverPrint) return Click::kPrint;
  return Click::kCommitEdit;
}

void LinePlotModel::rightDown() {
  if (!zoomed_) return;
  // Any limit changed while zoomed is replaced as well.
  limits_ = saved_;
  zoomed_ = false;
  refresh();
  notify(LPN_LIMITSCHANGED);
}

std::string LinePlotModel::limitText(PlotLimit which) const {
  const bool xAxis = which == PlotLimit::kXMin || which == PlotLimit::kXMax;
  return formatLimit(limit(which), xAxis ? options_.xPrecision : options_.yPrecision);
}

bool LinePlotModel::commitLimitText(PlotLimit which, const std::string& text) {
  double value = 0;
  // Tested before the cast, since a double beyond the float range cannot be converted reliably.
  if (!parseWholeNumber(text, value) || std::fabs(value) > FLT_MAX) return false;
  return setLimit(which, static_cast<float>(value));
}

}  // namespace WindowsLib
