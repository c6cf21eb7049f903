// What the line plot keeps and decides, apart from its window: the series (sorted by name), the
// options, the four limits with the preset Y maxima, the selection, and the mouse state with the
// hot rectangles of the last paint. The window (CLinePlot) forwards its members here, paints from
// it (LinePlotPainter) and turns its two hooks into a notification of the parent and a repaint.
//
// Limits: a setter, the limit editor and a zoom never make a minimum that is not below its
// maximum (such a value is refused and the old limit kept); presets and Clear may still leave a
// range empty, and then no series is drawn on it.
//
// User-interface thread only (or one thread of the owner's choosing); nothing is guarded.
#pragma once

#include <cfloat>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "controls/LinePlotGeometry.h"

namespace WindowsLib {

enum enumPlotStyle { PLOT_LINE = 0, PLOT_STREAM = 1, PLOT_MARKERS = 2 };

// Notification codes sent to the parent.
constexpr int LPN_SELCHANGED = 1124;     // the selected series changed (key click, Remove)
constexpr int LPN_LIMITSCHANGED = 1125;  // a limit changed (setter, zoom, unzoom, editor)
constexpr int LPN_HOVERSAMPLE = 1126;    // the mouse moved over the plot with a series selected

// What the mouse is over (the hover flags).
enum PlotHover : int {
  kHoverKey = 0x1,
  kHoverPlot = 0x2,
  kHoverXMin = 0x4,
  kHoverXMax = 0x8,
  kHoverYMin = 0x10,
  kHoverYMax = 0x20,
  kHoverStepUp = 0x40,
  kHoverStepDown = 0x80,
  kHoverPrint = 0x100,
};

// One series. Its statistics always describe all of its points (zero when it has none).
class CPlotData {
 public:
  CPlotData(std::string name, uint32_t colour, enumPlotStyle style);
  virtual ~CPlotData() = default;
  CPlotData(const CPlotData&) = default;
  CPlotData& operator=(const CPlotData&) = default;
  CPlotData(CPlotData&&) = default;
  CPlotData& operator=(CPlotData&&) = default;

  void recomputeStatistics();

  std::string name;  // also the key text
  enumPlotStyle style;
  std::vector<t_FLOATPOINT> points;
  std::vector<PlotPoint> screenPoints;  // valid while not dirty
  uint32_t colour;                      // 0x00BBGGRR
  bool dirty = true;
  PlotRect keyRect;  // its key entry in the last paint
  float minX = 0, maxX = 0, minY = 0, maxY = 0;
  float meanY = 0;  // summed in double
};

struct LinePlotOptions {
  std::string xCaption = "X Axis";
  std::string yCaption = "Y Axis";
  int xIntervals = 21;
  int yIntervals = 10;
  unsigned xPrecision = 1;
  unsigned yPrecision = 2;
  float xUnit = FLT_MIN;  // only a value above FLT_MIN switches to unit ticks
  float yUnit = FLT_MIN;
  float samplePeriod = 0;
  bool live = false;
  bool displayKey = true;
};

enum class PlotLimit { kXMin, kXMax, kYMin, kYMax };

class LinePlotModel {
 public:
  static constexpr int kMaxYAxisSteps = 20;

  // Told a notification code; told to repaint. Either may be empty.
  void setHooks(std::function<void(int)> notify, std::function<void()> invalidate);

  // --- series ---
  // Appends to the series of that name, or makes a new one in name order; then widens the limits
  // to it (see the source). Returns the selected index. Throws std::out_of_range, changing
  // nothing, for an empty batch under an existing name.
  int add(const std::string& name, uint32_t colour, enumPlotStyle style, const t_FLOATPOINT* points,
          size_t count);
  bool remove(int index);
  // Removes `count` points from `first` on (nothing when they do not all exist) and recomputes
  // the series' statistics; lowers X min to the series' smallest x. No repaint, no notification.
  void removeData(const std::string& name, unsigned first, unsigned count);
  void clear();
  size_t count() const { return series_.size(); }
  // Point count of the named series, 0 when none has the name.
  unsigned size(const std::string& name) const;
  const CPlotData& series(size_t index) const { return series_.at(index); }
  CPlotData& series(size_t index) { return series_.at(index); }
  // Invalidates (setters of name and colour).
  void changed() { invalidate(); }
  int selected() const { return selected_; }
  bool setSelected(int index);
  bool selectedValid() const { return selected_ >= 0 && size_t(selected_) < series_.size(); }
  void markAllDirty();
  // Marks every series dirty and repaints.
  void refresh();

  // --- options and limits ---
  LinePlotOptions& options() { return options_; }
  const LinePlotOptions& options() const { return options_; }
  const PlotLimits& limits() const { return limits_; }
  float limit(PlotLimit which) const;
  // Nothing for the current value (true). Refused, keeping the old value (false), when it is not
  // a finite number or would leave the minimum not below the maximum. Otherwise stores it, marks
  // every series dirty, notifies LPN_LIMITSCHANGED and repaints (true).
  bool setLimit(PlotLimit which, float value);
  // At most 20 values; the first becomes Y max at step index 0.
  void setYAxisSteps(const float* steps, int count);
  const std::vector<float>& yAxisSteps() const { return steps_; }
  int stepIndex() const { return stepIndex_; }
  bool stepsManual() const { return stepsManual_; }

  // --- the last paint ---
  void setPaintGeometry(const FrameLayout& layout, double pixelsPerUnitX, double pixelsPerUnitY);
  const FrameLayout& layout() const { return layout_; }
  const PlotRect& lastKeyRect() const { return lastKeyRect_; }
  // Recomputes the series' screen points when dirty; false (nothing to draw) on an empty range.
  bool ensureScreenPoints(CPlotData& series, const PlotRect& plot) const;

  // --- the mouse ---
  struct MoveResult {
    bool inPlot = false;
    // The readout text, when it is to be shown (both scales positive).
    std::string readout;
  };
  MoveResult mouseMove(PlotPoint pt);
  void leftDown(PlotPoint pt);
  enum class Click { kNone, kEditXMin, kEditXMax, kEditYMin, kEditYMax, kPrint, kCommitEdit };
  // Zooms when due, then says what the click on the last hovered part asks for; the Y step
  // buttons are handled here.
  Click leftUp(PlotPoint pt);
  void rightDown();
  // The limit editor's text for one limit, with the axis' precision.
  std::string limitText(PlotLimit which) const;
  // An edited limit text: a whole finite number goes through setLimit; anything else is refused.
  bool commitLimitText(PlotLimit which, const std::string& text);

  int hoverFlags() const { return hoverFlags_; }
  int hoveredKey() const { return hoveredKey_; }
  int hoveredSample() const { return hoveredSample_; }
  // The hovered sample index names a point of the selected series.
  bool hoveredSampleValid() const;
  bool buttonDown() const { return buttonDown_; }
  const PlotRect& dragRect() const { return drag_; }
  bool zoomed() const { return zoomed_; }

 private:
  void notify(int code) const;
  void invalidate() const;
  void widenTo(const CPlotData& series);
  void appendTo(CPlotData& series, const t_FLOATPOINT* points, size_t count);

  std::function<void(int)> notify_;
  std::function<void()> invalidate_;
  std::vector<CPlotData> series_;
  LinePlotOptions options_;
  PlotLimits limits_;
  std::vector<float> steps_;
  int stepIndex_ = 0;
  bool stepsManual_ = false;
  int selected_ = -1;

  FrameLayout layout_;
  PlotRect lastKeyRect_;
  double pxX_ = 0, pxY_ = 0;

  int hoverFlags_ = 0;
  int hoveredKey_ = -1;
  int hoveredSample_ = -1;
  bool buttonDown_ = false;
  bool draggedInside_ = false;
  PlotRect drag_;
  bool zoomed_ = false;
  PlotLimits saved_;
};

}  // namespace WindowsLib
