// The arithmetic of the line plot, apart from any window: the frame layout with its hot
// rectangles, the axis ticks, the screen points of a series, the zoom of a dragged rectangle and
// the sample under the mouse. Plain values in, plain values out; any thread.
//
// Limits are floats as the plot keeps them. An empty range (maximum not above minimum) has no
// scale: its pixels per unit are 0 and nothing of a series is placed on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace WindowsLib {

struct PlotPoint {
  int x = 0;
  int y = 0;
  friend bool operator==(const PlotPoint&, const PlotPoint&) = default;
};

struct PlotSize {
  int cx = 0;
  int cy = 0;
};

// A rectangle as the window system's: right and bottom lie just outside it.
struct PlotRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  int width() const { return right - left; }
  int height() const { return bottom - top; }
  bool contains(PlotPoint p) const {
    return p.x >= left && p.x < right && p.y >= top && p.y < bottom;
  }
  PlotRect inflated(int by) const { return {left - by, top - by, right + by, bottom + by}; }
  // Left not right of right and top not below bottom, by swapping.
  PlotRect normalised() const;
  friend bool operator==(const PlotRect&, const PlotRect&) = default;
};

struct PlotLimits {
  float xMin = 0;
  float xMax = 100;
  float yMin = 0;
  float yMax = 0;
  friend bool operator==(const PlotLimits&, const PlotLimits&) = default;
};

// True when min < max and both are finite numbers.
bool isUsableRange(float min, float max);

// "%0.<precision>f" applied to `value`.
std::string formatLimit(double value, unsigned precision);

// What the frame layout needs to know besides the area.
struct FrameLayoutInput {
  PlotRect area;        // the client rectangle or the printable page
  int fontHeight = 12;  // fh
  PlotSize sample;      // extent of the widest Y label sample (W, H)
  size_t seriesCount = 0;
  size_t longestName = 0;  // in characters
  bool displayKey = true;
  PlotRect lastKeyRect;  // the key of the last layout that had one (for the print button)
};

struct FrameLayout {
  PlotRect plot;  // P
  int m = 0, m4 = 0, m8 = 0;
  int l0 = 0, b0 = 0, b5 = 0;
  bool hasKey = false;
  PlotRect key;
  PlotRect xMinLabel, xMaxLabel, yMinLabel, yMaxLabel;
  PlotRect stepUp, stepDown, print;
};

FrameLayout layoutFrame(const FrameLayoutInput& in);

// The sample text the Y labels are measured with: '9' repeated (longest label + 3) times.
std::string yLabelSample(const PlotLimits& limits, unsigned yPrecision);

struct AxisTick {
  double value = 0;
  int pixel = 0;  // x for the X axis, y for the Y axis
};

// One axis' ticks and its pixels per data unit. With `unit` above FLT_MIN the ticks are the
// multiples of the unit from the one at or below the minimum up to the maximum; otherwise
// `intervals` + 1 evenly spread ticks. At most kMaxTicks ticks are made, so a unit far too small
// for its range cannot stall a paint.
struct AxisScale {
  static constexpr size_t kMaxTicks = 4096;
  double pixelsPerUnit = 0;
  std::vector<AxisTick> ticks;
};

// X ticks run from the plot's left edge rightwards (interval ticks from l0 + W + m8).
AxisScale xAxisScale(const FrameLayout& layout, int sampleWidth, float min, float max, float unit,
                     int intervals);
// Y ticks run from the plot's bottom upwards (interval ticks from b0 - H - m8).
AxisScale yAxisScale(const FrameLayout& layout, int sampleHeight, float min, float max, float unit,
                     int intervals);

// One data point: x then y (8 bytes).
struct t_FLOATPOINT {
  float x;
  float y;
};

// The window points of `points` on the plot rectangle: the ratios in float, the products in
// double, truncated. Values far outside the window are held within the int range. `out` is
// resized to the point count. Nothing is written and false returned for an empty range.
bool computeScreenPoints(const t_FLOATPOINT* points, size_t count, const PlotRect& plot,
                         const PlotLimits& limits, std::vector<PlotPoint>& out);
PlotPoint screenPoint(const t_FLOATPOINT& point, const PlotRect& plot, const PlotLimits& limits);

// The limits a drag rectangle zooms to, clamped to the current ones. An axis whose new range
// would be empty keeps its limits.
PlotLimits zoomedLimits(const PlotLimits& limits, const PlotRect& plot, const PlotRect& drag);

// The first screen point whose x is not left of `x`; the count when all lie left of it.
size_t hoveredSampleIndex(const std::vector<PlotPoint>& screenPoints, size_t count, int x);

}  // namespace WindowsLib
