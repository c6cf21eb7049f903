/*
 * Draws the line plot through the canvas interface, so the same code serves screen and page. The
 * frame comes first: it computes the layout from the model's limits and options, and the plot
 * rectangle it returns is what the series routines then draw into. On screen the frame also writes
 * the layout, scales and key rectangles back into the model, where the mouse handling finds them,
 * and shows hover, selection and pressed buttons. A print skips both, so the model's screen state
 * survives it.
 */
#include "controls/LinePlotPainter.h"

#include <fmt/format.h>

#include <algorithm>

namespace WindowsLib {

namespace {

constexpr uint32_t kBlack = 0;
// The least room between the two status lines above the plot.
constexpr const char* kStatusGap = "    ";

// Counts characters, not bytes, by skipping UTF-8 continuation bytes, which have the form
// 10xxxxxx. An "é" is stored as C3 A9 and counts once.
size_t utf8Length(const std::string& text) {
  return static_cast<size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

size_t longestSeriesName(const LinePlotModel& model) {
  size_t longest = 0;
  for (size_t i = 0; i < model.count(); ++i) {
    longest = std::max(longest, utf8Length(model.series(i).name));
  }
  return longest;
}

// The up triangle points up inside the button shrunk by 3, the down one down.
void drawStepButton(IPlotCanvas& canvas, const PlotRect& button, bool up, bool pressed) {
  const PlotRect inner = button.inflated(-3);
  const int mid = (inner.left + inner.right) / 2;
  if (up) {
    canvas.fillTriangle({mid, inner.top}, {inner.right, inner.bottom}, {inner.left, inner.bottom},
                        kBlack);
  } else {
    canvas.fillTriangle({mid, inner.bottom}, {inner.right, inner.top}, {inner.left, inner.top},
                        kBlack);
  }
  canvas.drawEdge(button,
                  pressed ? IPlotCanvas::Edge::kSunkenInner : IPlotCanvas::Edge::kRaisedOuter);
}

// Each series gets a row of h + 4 pixels, where h is the label text height. With h = 14 a row is
// 18 pixels: the first entry covers offsets 0 to 17 and the second 18 to 35, so entries never
// overlap. The key font is still set on return.
void drawKey(IPlotCanvas& canvas, LinePlotModel& model, const FrameLayout& f, int fontHeight, int h,
             bool printing) {
  canvas.setFont(IPlotCanvas::Font::kKey, fontHeight);
  const int row = h + 4;
  for (size_t i = 0; i < model.count(); ++i) {
    CPlotData& series = model.series(i);
    const int n = static_cast<int>(i);
    const PlotRect entry{f.key.left, f.key.top + row * n, f.key.right,
                         f.key.top + row * (n + 1) - 1};
    // The mouse handling looks up key entries by this rectangle, so page coordinates must not get
    // into it.
    if (!printing) series.keyRect = entry;
    canvas.fillRect({entry.left + 4, entry.top + 4, entry.left + h, entry.bottom - 4},
                    series.colour);
    canvas.drawText(series.name, {entry.left + h + 4, f.key.top + row * (n + 1) - 2},
                    IPlotCanvas::kAlignBottom | IPlotCanvas::kAlignLeft, kBlack);
    if (printing) continue;
    if (n == model.selected()) {
      canvas.drawEdge(entry, IPlotCanvas::Edge::kSunkenInner);
    } else if (n == model.hoveredKey()) {
      canvas.drawEdge(entry, IPlotCanvas::Edge::kRaisedOuter);
    }
  }
}

}  // namespace

std::string sampleStatusText(const LinePlotModel& model) {
  if (!model.selectedValid()) return {};
  const LinePlotOptions& o = model.options();
  if (model.hoveredSampleValid()) {
    const CPlotData& s = model.series(static_cast<size_t>(model.selected()));
    const t_FLOATPOINT& p = s.points[static_cast<size_t>(model.hoveredSample())];
    // The offset counts from the left edge of the visible range, so zooming changes it for the
    // same sample. With x = 50, X min = 0 and a sample period of 20 it is 50 * 20 / 1000 = 1.0.
    const float offset = (p.x - model.limits().xMin) * o.samplePeriod / 1000.0f;
    const char* format = o.live ? "Sample: {:.0f}, Time_Offset: {:.1f}ms,  Value: {:.3f}"
                         : model.zoomed()
                             ? "Sample: {:.0f}, Time_Offset: {:.1f}ms, Value: {:.3f}    Right "
                               "Click to UNZOOM"
                             : "Sample: {:.0f}, Time_Offset: {:.1f}ms,  Value: {:.3f}    Drag "
                               "Rectangle to ZOOM";
    // The format is picked at run time and so escapes fmt's compile-time check: each alternative
    // has to take x, offset and y as numbers in this order.
    return fmt::format(fmt::runtime(format), p.x, offset, p.y);
  }
  // A live plot does not zoom and a zoomed one is past the hint, so both get an empty text. The 32
  // leading blanks belong to the text and count when its width is measured.
  if (!o.live && !model.zoomed()) return std::string(32, ' ') + "Drag Rectangle to ZOOM";
  return {};
}

std::string statisticsStatusText(const LinePlotModel& model) {
  if (!model.selectedValid()) return {};
  const CPlotData& s = model.series(static_cast<size_t>(model.selected()));
  // These are the stored figures of the whole series, so points outside the visible range count as
  // well.
  return fmt::format("{} - Mean: {:.3f}    Min: {:.3f}    Max: {:.3f}", s.name, s.meanY, s.minY,
                     s.maxY);
}

PlotRect drawFrame(IPlotCanvas& canvas, LinePlotModel& model, const PlotRect& area, int fontHeight,
                   bool printing) {
  const LinePlotOptions& o = model.options();
  const PlotLimits& l = model.limits();
  // The font has to be set before the sample is measured, because text extents depend on the
  // current font.
  canvas.setFont(IPlotCanvas::Font::kLabel, fontHeight);
  const PlotSize sample = canvas.textExtent(yLabelSample(l, o.yPrecision));
  const FrameLayout f = layoutFrame({area, fontHeight, sample, model.count(),
                                     longestSeriesName(model), o.displayKey, model.lastKeyRect()});
  const PlotRect& p = f.plot;
  const AxisScale xs = xAxisScale(f, sample.cx, l.xMin, l.xMax, o.xUnit, o.xIntervals);
  const AxisScale ys = yAxisScale(f, sample.cy, l.yMin, l.yMax, o.yUnit, o.yIntervals);
  // Stored ahead of the early return below, so that the mouse handling has the current layout even
  // when there is no room for a plot.
  if (!printing) model.setPaintGeometry(f, xs.pixelsPerUnit, ys.pixelsPerUnit);

  canvas.fillRect(area, canvas.windowColour());
  if (!printing) canvas.drawEdge(area, IPlotCanvas::Edge::kSunken);
  // Too narrow for a plot: the background is painted, and the caller gets a rectangle without
  // width.
  if (p.left >= p.right) return p;

  const int bottomCentre = IPlotCanvas::kAlignBottom | IPlotCanvas::kAlignCentre;
  const int bottomRight = IPlotCanvas::kAlignBottom | IPlotCanvas::kAlignRight;
  canvas.setFont(IPlotCanvas::Font::kYCaption, fontHeight);
  canvas.drawText(o.yCaption, {f.l0, (p.top + p.bottom) / 2}, bottomCentre, kBlack);
  canvas.setFont(IPlotCanvas::Font::kXCaption, fontHeight);
  canvas.drawText(o.xCaption, {(p.left + p.right) / 2, f.b5}, bottomCentre, kBlack);

  canvas.setFont(IPlotCanvas::Font::kLabel, fontHeight);
  const int lineWidth = printing ? 2 : 1;
  const PlotPen grid{kGridColour, lineWidth};
  // A label that reads as the one before it is not drawn again: a range narrower than the labels'
  // precision (an empty plot's is none) would otherwise repeat one number along its axis.
  std::string previous;
  for (const AxisTick& tick : xs.ticks) {
    std::string label = formatLimit(tick.value, o.xPrecision);
    if (label != previous) canvas.drawText(label, {tick.pixel, f.b0}, bottomRight, kBlack);
    previous = std::move(label);
    canvas.drawLine({tick.pixel, p.top}, {tick.pixel, p.bottom}, grid);
  }
  const int hover = model.hoverFlags();
  if (!printing && (hover & kHoverXMin))
    canvas.drawEdge(f.xMinLabel, IPlotCanvas::Edge::kRaisedOuter);
  if (!printing && (hover & kHoverXMax))
    canvas.drawEdge(f.xMaxLabel, IPlotCanvas::Edge::kRaisedOuter);
  // Forgets the last X label. If X ended on "5.0" and Y began with "5.0", the first Y label would
  // otherwise be left out as a repeat.
  previous.clear();
  for (const AxisTick& tick : ys.ticks) {
    std::string label = formatLimit(tick.value, o.yPrecision);
    if (label != previous) {
      canvas.drawText(label, {f.l0 + sample.cx, tick.pixel}, bottomRight, kBlack);
    }
    previous = std::move(label);
    canvas.drawLine({p.left, tick.pixel}, {p.right, tick.pixel}, grid);
  }
  if (!printing && (hover & kHoverYMin))
    canvas.drawEdge(f.yMinLabel, IPlotCanvas::Edge::kRaisedOuter);
  if (!printing && (hover & kHoverYMax))
    canvas.drawEdge(f.yMaxLabel, IPlotCanvas::Edge::kRaisedOuter);

  // With interval ticks the frame closes on the Y max grid line.
  const bool unitTicks = o.yUnit > FLT_MIN;
  // Y ticks run upwards from Y min, so the last one is the highest line. With unit ticks, or with
  // no ticks at all, the frame uses the top of the plot instead.
  const int top = !unitTicks && !ys.ticks.empty() ? ys.ticks.back().pixel : p.top;
  const PlotPoint frame[] = {
      {p.left, top}, {p.right, top}, {p.right, p.bottom}, {p.left, p.bottom}, {p.left, top}};
  canvas.drawPolyline(frame, 5, {kBlack, lineWidth});

  if (!printing && o.displayKey) {
    const bool down = model.buttonDown();
    if (!model.zoomed()) {
      // Looks pressed only while the mouse button is down and the pointer is over it, so sliding
      // off raises it again.
      drawStepButton(canvas, f.stepUp, true, down && (hover & kHoverStepUp));
      drawStepButton(canvas, f.stepDown, false, down && (hover & kHoverStepDown));
    }
    if (model.count() > 0) {
      const PlotRect text = f.print.inflated(-2);
      canvas.drawText("Print...", {(text.left + text.right) / 2, text.bottom}, bottomCentre,
                      kBlack);
      canvas.drawEdge(f.print, down && (hover & kHoverPrint) ? IPlotCanvas::Edge::kSunkenInner
                                                             : IPlotCanvas::Edge::kRaisedOuter);
    }
  }
  if (model.count() > 0 && o.displayKey) drawKey(canvas, model, f, fontHeight, sample.cy, printing);

  if (!printing && model.selectedValid()) {
    // Drawing the key leaves its own font set, and both the widths measured below and the texts
    // need the label font.
    canvas.setFont(IPlotCanvas::Font::kLabel, fontHeight);
    const uint32_t colour = model.series(static_cast<size_t>(model.selected())).colour;
    const std::string sampleText = sampleStatusText(model);
    const std::string statistics = statisticsStatusText(model);
    // The two lines share the strip above the plot. Where they would run into each other, the
    // hovered sample's line is shown alone while the pointer is on a sample, the statistics alone
    // otherwise.
    bool showSample = !sampleText.empty();
    bool showStatistics = true;
    // Both texts and the gap must fit the plot width less one pixel at each end. The gap is
    // measured in the same font, so it scales with the text.
    if (showSample && canvas.textExtent(sampleText).cx + canvas.textExtent(kStatusGap).cx +
                              canvas.textExtent(statistics).cx >
                          p.right - p.left - 2) {
      showSample = model.hoveredSampleValid();
      showStatistics = !showSample;
    }
    if (showSample) {
      // The series colour marks a reading of a sample; the zoom hint is black.
      canvas.drawText(sampleText, {p.left + 1, p.top - 1}, IPlotCanvas::kAlignBottom,
                      model.hoveredSampleValid() ? colour : kBlack);
    }
    if (showStatistics) {
      canvas.drawText(statistics, {p.right - 1, p.top - 1}, bottomRight, colour);
    }
  }
  return p;
}

void drawSeries(IPlotCanvas& canvas, LinePlotModel& model, size_t index, int penWidth,
                const PlotRect& plot, bool printing) {
  CPlotData& series = model.series(index);
  const PlotPen pen{series.colour, penWidth};
  const PlotLimits& l = model.limits();
  // The clip is still set on return, so the caller has to reset it before drawing outside the
  // plot.
  canvas.setClip(plot);
  if (!printing) {
    // This fails when the points cannot be mapped, as on an empty range, and then nothing is
    // drawn.
    if (model.ensureScreenPoints(series, plot)) {
      const size_t n = std::min(series.points.size(), series.screenPoints.size());
      if (series.style == PLOT_MARKERS) {
        canvas.drawMarkers(series.screenPoints.data(), n, 3, pen);
      } else {
        canvas.drawPolyline(series.screenPoints.data(), n, pen);
      }
    }
  } else if (isUsableRange(l.xMin, l.xMax) && isUsableRange(l.yMin, l.yMax)) {
    // The page positions go into a local list, because the cached points of the series belong to
    // the screen.
    std::vector<PlotPoint> points;
    for (const t_FLOATPOINT& point : series.points) {
      // Only x is filtered here; a y beyond the limits is left to the clip. As outer points are
      // dropped, the line ends at the last point inside rather than running on to the edge.
      if (point.x >= l.xMin && point.x <= l.xMax) points.push_back(screenPoint(point, plot, l));
    }
    canvas.drawPolyline(points.data(), points.size(), pen);
  }
}

void drawAllSeries(IPlotCanvas& canvas, LinePlotModel& model, const PlotRect& plot) {
  for (size_t i = 0; i < model.count(); ++i) drawSeries(canvas, model, i, 2, plot, false);
  // Set again for the crosshair and the drag rectangle, since without any series the loop above
  // has set no clip.
  canvas.setClip(plot);
  const PlotPen dotted{kBlack, 1, true};
  if (!model.buttonDown()) {
    if (model.hoveredSampleValid()) {
      const CPlotData& s = model.series(static_cast<size_t>(model.selected()));
      const auto sample = static_cast<size_t>(model.hoveredSample());
      // A dirty series has outdated screen points, and the index may lie past the cached ones; in
      // both cases the crosshair is left out.
      if (!s.dirty && sample < s.screenPoints.size()) {
        const PlotPoint at = s.screenPoints[sample];
        // The lines cross at the sample itself, not at the pointer.
        canvas.drawLine({plot.left, at.y}, {plot.right, at.y}, dotted);
        canvas.drawLine({at.x, plot.top}, {at.x, plot.bottom}, dotted);
      }
    }
  } else {
    const PlotRect& d = model.dragRect();
    const PlotPoint rect[] = {{d.left, d.top},
                              {d.right, d.top},
                              {d.right, d.bottom},
                              {d.left, d.bottom},
                              {d.left, d.top}};
    canvas.drawPolyline(rect, 5, dotted);
  }
  canvas.resetClip();
}

}  // namespace WindowsLib
