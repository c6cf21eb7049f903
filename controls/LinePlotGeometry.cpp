/*
 * Computes the pixel layout of a line plot and converts between data values and screen positions,
 * without drawing anything. layoutFrame comes first, splitting the area into plot, label, key,
 * step and print rectangles; the axis scale functions then place ticks from its result. The point
 * functions map samples into the plot rectangle, hoveredSampleIndex searches those mapped points,
 * and zoomedLimits turns a dragged rectangle back into data limits. No state is kept between
 * calls, so results line up only when the same layout and limits are passed throughout.
 */
#include "controls/LinePlotGeometry.h"

#include <fmt/format.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

namespace WindowsLib {

namespace {

// Truncation toward zero that stays defined for values beyond int and for NaN.
int toPixel(double value) {
  if (!(value == value)) return 0;
  // A bound of 2^30 leaves room to add a plot edge or tick adjustment to the result without
  // overflowing int.
  constexpr double kLimit = 1 << 30;
  return static_cast<int>(std::clamp(value, -kLimit, kLimit));
}

}  // namespace

PlotRect PlotRect::normalised() const {
  PlotRect r = *this;
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  return r;
}

// Equal limits fail as well as reversed, infinite or NaN ones, so callers can divide by max - min.
bool isUsableRange(float min, float max) {
  return std::isfinite(min) && std::isfinite(max) && min < max;
}

std::string formatLimit(double value, unsigned precision) {
  // Beyond this a label is only noise, and the text could grow without bound.
  constexpr unsigned kMaxPrecision = 40;
  return fmt::format("{:.{}f}", value, std::min(precision, kMaxPrecision));
}

// Three spare characters go beyond the longer limit: 0 and 100 at precision 1 give "100.0", so the
// sample is eight nines.
std::string yLabelSample(const PlotLimits& limits, unsigned yPrecision) {
  const size_t longest = std::max(formatLimit(limits.yMin, yPrecision).size(),
                                  formatLimit(limits.yMax, yPrecision).size());
  return std::string(longest + 3, '9');
}

// With area 0,0,400,300, font height 16 and a 50x16 sample, m is 20, m4 5, m8 2, l0 25 and b0 270,
// so the plot is 77,26 to 375,252 before any key is placed.
FrameLayout layoutFrame(const FrameLayoutInput& in) {
  FrameLayout f;
  const PlotRect& r = in.area;
  const int fh = in.fontHeight;
  const int w = in.sample.cx, h = in.sample.cy;
  f.m = fh + 4;
  f.m4 = f.m / 4;
  f.m8 = f.m / 8;
  f.b5 = r.bottom - 5;
  f.l0 = r.left + fh + 9;
  f.b0 = f.b5 - f.m4 - f.m;

  PlotRect p = r;
  p.top = r.top + 5 + f.m4 + h;
  p.right = r.right - 5 - f.m;
  p.left = f.l0 + w + f.m8;
  p.bottom = f.b0 - h - f.m8;

  if (in.seriesCount > 0 && in.displayKey) {
    // Names shorter than five characters still reserve width for five. At font height 16 that is
    // 40 pixels, and the plot gives up those plus a 10 pixel gap.
    const int keyW = fh * static_cast<int>(std::max<size_t>(5, in.longestName)) / 2;
    const int mid = (p.top + p.bottom) / 2;
    const int half = (h + 4) * static_cast<int>(in.seriesCount) / 2;
    f.key = {p.right - keyW, mid - half, p.right + 10, mid + half};
    f.hasKey = true;
    p.right = p.right - keyW - 10;
  }
  f.plot = p;

  // The labels use p after the key has narrowed it, so the maximum x label stays aligned with the
  // final right edge.
  f.xMinLabel = PlotRect{f.l0 + f.m8, f.b0 - h, f.l0 + w + f.m8, f.b0}.inflated(2);
  f.xMaxLabel = PlotRect{p.right - w, f.b0 - h, p.right, f.b0}.inflated(2);
  f.yMinLabel = PlotRect{f.l0, p.bottom - h, f.l0 + w, p.bottom}.inflated(2);
  f.yMaxLabel = PlotRect{f.l0, p.top - h, f.l0 + w, p.top}.inflated(2);
  const int t = f.yMaxLabel.top;
  f.stepUp = {r.left + 5, t, f.l0, t + f.m};
  const int downTop = t + f.m + f.m / 2;
  f.stepDown = {r.left + 5, downTop, f.l0, downTop + f.m};
  // Without a key, the print rectangle takes its horizontal extent from the last key rectangle the
  // caller supplied.
  const PlotRect& key = f.hasKey ? f.key : in.lastKeyRect;
  f.print = {key.left, f.b5 - f.m, key.right, f.b5};
  return f;
}

namespace {

float pixelsPerUnit(int span, float min, float max) {
  if (!isUsableRange(min, max)) return 0;
  const float px = static_cast<float>(span) / (max - min);
  // A tiny range can make the quotient infinite; zero is returned then, as for an unusable range.
  return std::isfinite(px) ? px : 0;
}

// Multiples of `unit` from the one at or below `min` up to `max`; `origin` is where `min` sits
// and `direction` +1 rightwards, -1 upwards.
void unitTicks(AxisScale& scale, float px, float min, float max, float unit, int origin,
               int direction) {
  // fmod takes the sign of min: with unit 5, a min of 7 starts at 5, while -7 starts at -5. The
  // offset is signed accordingly.
  const double first = double(min) - std::fmod(double(min), double(unit));
  const int offset = toPixel(px * (first - min));
  const double step = double(px) * unit;
  double value = first;
  double pixel = origin + direction * offset;
  while (value <= max && scale.ticks.size() < AxisScale::kMaxTicks) {
    scale.ticks.push_back({value, toPixel(pixel)});
    const double next = value + unit;
    if (!(next > value)) break;  // the unit is lost below the value's precision
    value = next;
    pixel += direction * step;
  }
}

// `intervals` + 1 evenly spread ticks: the i-th at origin + i * span / intervals, truncated, then
// moved by `adjust`.
void intervalTicks(AxisScale& scale, float min, float max, int intervals, int origin, int span,
                   int adjust) {
  // Zero or negative counts become one interval, which avoids dividing by zero and still gives a
  // tick at both ends.
  intervals = std::max(1, intervals);
  const double pixelStep = double(span) / intervals;
  const float valueStep = (max - min) / static_cast<float>(intervals);
  for (int i = 0; i <= intervals && scale.ticks.size() < AxisScale::kMaxTicks; ++i) {
    scale.ticks.push_back(
        {double(min) + i * double(valueStep), toPixel(origin + i * pixelStep) + adjust});
  }
}

}  // namespace

AxisScale xAxisScale(const FrameLayout& layout, int sampleWidth, float min, float max, float unit,
                     int intervals) {
  AxisScale scale;
  const PlotRect& p = layout.plot;
  const float px = pixelsPerUnit(p.width(), min, max);
  scale.pixelsPerUnit = px;
  // A zero, negative or NaN unit fails this test and selects evenly spread intervals instead.
  if (unit > FLT_MIN) {
    unitTicks(scale, px, min, max, unit, p.left, +1);
    return scale;
  }
  // l0 plus the sample width plus m8 equals the plot's left edge, provided sampleWidth is the
  // width given to layoutFrame.
  intervalTicks(scale, min, max, intervals, layout.l0 + sampleWidth, p.width(), layout.m8);
  return scale;
}

AxisScale yAxisScale(const FrameLayout& layout, int sampleHeight, float min, float max, float unit,
                     int intervals) {
  AxisScale scale;
  const PlotRect& p = layout.plot;
  const float py = pixelsPerUnit(p.height(), min, max);
  scale.pixelsPerUnit = py;
  if (unit > FLT_MIN) {
    unitTicks(scale, py, min, max, unit, p.bottom, -1);
    return scale;
  }
  // The negative span makes ticks climb from the plot's bottom edge, as pixel y grows downwards.
  intervalTicks(scale, min, max, intervals, layout.b0 - sampleHeight, -p.height(), -layout.m8);
  return scale;
}

// Expects limits already known to be usable. For a 200 pixel high plot and y limits 0 to 100, a y
// of 30 lands 60 pixels above the bottom.
PlotPoint screenPoint(const t_FLOATPOINT& point, const PlotRect& plot, const PlotLimits& limits) {
  const float kx = static_cast<float>(plot.width()) / (limits.xMax - limits.xMin);
  const float ky = static_cast<float>(plot.height()) / (limits.yMax - limits.yMin);
  return {toPixel(double(kx) * double(point.x - limits.xMin)) + plot.left,
          plot.bottom - toPixel(double(ky) * double(point.y - limits.yMin))};
}

bool computeScreenPoints(const t_FLOATPOINT* points, size_t count, const PlotRect& plot,
                         const PlotLimits& limits, std::vector<PlotPoint>& out) {
  if (!isUsableRange(limits.xMin, limits.xMax) || !isUsableRange(limits.yMin, limits.yMax)) {
    // Returning before the resize leaves the previous points in out untouched.
    return false;
  }
  out.resize(count);
  const double kx = static_cast<float>(plot.width()) / (limits.xMax - limits.xMin);
  const double ky = static_cast<float>(plot.height()) / (limits.yMax - limits.yMin);
  for (size_t i = 0; i < count; ++i) {
    out[i].x = toPixel(kx * double(points[i].x - limits.xMin)) + plot.left;
    out[i].y = plot.bottom - toPixel(ky * double(points[i].y - limits.yMin));
  }
  return true;
}

// Each axis is clamped to the current limits and replaced only if the result is a usable range, so
// a drag with no width can still zoom y. The scale counts one extra unit: limits 0 to 99 over 100
// pixels give 1 per pixel, and a drag from 20 to 50 selects 20 to 50.
PlotLimits zoomedLimits(const PlotLimits& l, const PlotRect& plot, const PlotRect& drag) {
  if (plot.width() <= 0 || plot.height() <= 0) return l;
  PlotLimits z = l;
  const float kx = (l.xMax - l.xMin + 1) / static_cast<float>(plot.width());
  const float xMin = std::max(l.xMin, static_cast<float>(drag.left - plot.left) * kx + l.xMin);
  const float xMax = std::min(l.xMax, static_cast<float>(drag.right - plot.left) * kx + l.xMin);
  if (isUsableRange(xMin, xMax)) z.xMin = xMin, z.xMax = xMax;
  const float ky = (l.yMax - l.yMin + 1) / static_cast<float>(plot.height());
  const float yMin = std::max(l.yMin, static_cast<float>(plot.bottom - drag.bottom) * ky + l.yMin);
  const float yMax = std::min(l.yMax, static_cast<float>(plot.bottom - drag.top) * ky + l.yMin);
  if (isUsableRange(yMin, yMax)) z.yMin = yMin, z.yMax = yMax;
  return z;
}

// Finds the first point at or right of x, which relies on the points running left to right. A
// result equal to count means none was found, even when fewer screen points than count exist.
size_t hoveredSampleIndex(const std::vector<PlotPoint>& screenPoints, size_t count, int x) {
  const size_t n = std::min(count, screenPoints.size());
  for (size_t i = 0; i < n; ++i) {
    if (screenPoints[i].x >= x) return i;
  }
  return count;
}

}  // namespace WindowsLib
