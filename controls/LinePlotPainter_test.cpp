/*
 * Paints plots onto a canvas that records the calls, then checks the texts, lines and point lists
 * it received. Fixed text widths make the layout predictable, so tests can look up labels by exact
 * pixel position. Hover tests need a full paint first: the frame stores the layout in the model
 * and the series drawing fills the screen points, and only then can a mouse move find a sample. A
 * second canvas then records the result without the calls of the first paint.
 */
#include "controls/LinePlotPainter.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace WindowsLib {
namespace {

// Records what is drawn; every character is 7 pixels wide and a line 14 pixels high.
class RecordingCanvas : public IPlotCanvas {
 public:
  struct Text {
    std::string text;
    PlotPoint at;
    int align;
    uint32_t colour;
    // The font in force at the call; it tells axis labels and status lines apart from captions and
    // key entries.
    Font font;
  };
  struct Line {
    PlotPoint from, to;
    PlotPen pen;
  };

  uint32_t windowColour() const override { return 0xFFFFFF; }
  // The height is ignored, so texts measure the same on the screen and on the page.
  void setFont(Font f, int) override { font = f; }
  PlotSize textExtent(const std::string& text) override {
    return {7 * static_cast<int>(text.size()), 14};
  }
  void drawText(const std::string& text, PlotPoint at, int align, uint32_t colour) override {
    texts.push_back({text, at, align, colour, font});
  }
  void fillRect(const PlotRect&, uint32_t) override {}
  void drawEdge(const PlotRect&, Edge) override {}
  void drawLine(PlotPoint from, PlotPoint to, const PlotPen& pen) override {
    lines.push_back({from, to, pen});
  }
  void drawPolyline(const PlotPoint* points, size_t count, const PlotPen& pen) override {
    polylines.emplace_back(points, points + count);
    // Kept in step with the polylines: the pen at an index belongs to the point list at the same
    // index.
    polylinePens.push_back(pen);
  }
  void drawMarkers(const PlotPoint* points, size_t count, int, const PlotPen&) override {
    markers.emplace_back(points, points + count);
  }
  void fillTriangle(PlotPoint, PlotPoint, PlotPoint, uint32_t) override { ++triangles; }
  void setClip(const PlotRect&) override {}
  void resetClip() override {}

  // Texts drawn in the label font, bottom-right aligned at the given x (X labels) or the
  // given y sorted upwards (Y labels).
  std::vector<std::string> labelsAtBottom(int y) const {
    std::vector<std::string> out;
    for (const Text& t : texts) {
      if (t.font == Font::kLabel && t.at.y == y && t.align == (kAlignBottom | kAlignRight)) {
        out.push_back(t.text);
      }
    }
    return out;
  }
  std::vector<std::string> labelsAtRight(int x) const {
    std::vector<const Text*> found;
    for (const Text& t : texts) {
      if (t.font == Font::kLabel && t.at.x == x) found.push_back(&t);
    }
    // Pixel y grows downwards, so sorting by falling y lists the labels from the bottom up, in
    // order of rising value.
    std::sort(found.begin(), found.end(),
              [](const Text* a, const Text* b) { return a->at.y > b->at.y; });
    std::vector<std::string> out;
    for (const Text* t : found) out.push_back(t->text);
    return out;
  }
  size_t gridLines(bool vertical) const {
    return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const Line& l) {
      // The colour keeps the black dotted crosshair out of the count; equal x at both ends means a
      // vertical line.
      return l.pen.colour == kGridColour && (vertical ? l.from.x == l.to.x : l.from.y == l.to.y);
    }));
  }
  bool hasText(const std::string& text) const {
    return std::any_of(texts.begin(), texts.end(), [&](const Text& t) { return t.text == text; });
  }

  Font font = Font::kLabel;
  std::vector<Text> texts;
  std::vector<Line> lines;
  std::vector<std::vector<PlotPoint>> polylines;
  std::vector<PlotPen> polylinePens;
  std::vector<std::vector<PlotPoint>> markers;
  int triangles = 0;
};

const PlotRect kArea{0, 0, 400, 300};

TEST(LinePlotPainter, DefaultPlotDrawsTheGridWithOneZeroYLabel) {
  LinePlotModel model;
  RecordingCanvas canvas;
  const PlotRect plot = drawFrame(canvas, model, kArea, 12, false);
  EXPECT_EQ(plot, (PlotRect{72, 23, 379, 259}));
  // Lines stand at both ends of the range, so 22 vertical lines make 21 intervals and 11
  // horizontal ones make 10.
  EXPECT_EQ(canvas.gridLines(true), 22u);
  EXPECT_EQ(canvas.gridLines(false), 11u);
  // Y min = Y max: every line has the value 0, which is written once, at the bottom.
  EXPECT_EQ(canvas.labelsAtRight(21 + 49), std::vector<std::string>{"0.00"});
  // The X labels are 100 / 21, about 4.8, apart. No two neighbours read alike at one decimal, so
  // all 22 are written.
  const auto xLabels = canvas.labelsAtBottom(275);
  ASSERT_EQ(xLabels.size(), 22u);
  EXPECT_EQ(xLabels.front(), "0.0");
  EXPECT_EQ(xLabels.back(), "100.0");
  EXPECT_TRUE(canvas.hasText("X Axis"));
  EXPECT_TRUE(canvas.hasText("Y Axis"));
  EXPECT_EQ(canvas.triangles, 2) << "the Y step buttons";
  EXPECT_FALSE(canvas.hasText("Print...")) << "no series, no print button";
  EXPECT_EQ(model.layout().plot, plot) << "kept for the mouse";
}

TEST(LinePlotPainter, UnitTicksLabelMultiplesOfTheUnit) {
  LinePlotModel model;
  model.options().xUnit = 5;
  model.options().yUnit = 0.5f;
  model.setLimit(PlotLimit::kXMin, 12);
  model.setLimit(PlotLimit::kXMax, 40);
  // Y max goes first: it starts at 0, and a Y min of 0.2 above it would be refused.
  model.setLimit(PlotLimit::kYMax, 2);
  model.setLimit(PlotLimit::kYMin, 0.2f);
  RecordingCanvas canvas;
  drawFrame(canvas, model, kArea, 12, false);
  // Ticks start at the multiple of the unit at or below the minimum: 10 for a minimum of 12 with
  // unit 5, and 0 for a minimum of 0.2 with unit 0.5.
  EXPECT_EQ(canvas.labelsAtBottom(275),
            (std::vector<std::string>{"10.0", "15.0", "20.0", "25.0", "30.0", "35.0", "40.0"}));
  // 21 is where the label column starts and 49 the width of the sample label, 7 characters of 7
  // pixels; the labels end at their sum.
  EXPECT_EQ(canvas.labelsAtRight(21 + 49),
            (std::vector<std::string>{"0.00", "0.50", "1.00", "1.50", "2.00"}));
}

TEST(LinePlotPainter, ALabelThatReadsAsTheOneBeforeItIsNotRepeated) {
  LinePlotModel model;
  model.setLimit(PlotLimit::kYMax, 0.01f);  // ten steps of 0.001, labelled to two places
  RecordingCanvas canvas;
  drawFrame(canvas, model, kArea, 12, false);
  const auto yLabels = canvas.labelsAtRight(21 + 49);
  EXPECT_EQ(yLabels.front(), "0.00");
  EXPECT_EQ(yLabels.back(), "0.01");
  // The eleven values from 0 to 0.01 read as just "0.00" or "0.01". Reaching the end of the list
  // means no two neighbours are equal.
  EXPECT_EQ(std::adjacent_find(yLabels.begin(), yLabels.end()), yLabels.end());
  EXPECT_EQ(canvas.gridLines(false), 11u) << "every grid line stays";
}

// The sample line starts at the plot's left, the statistics line ends at its right: where both do
// not fit, one of them is drawn, never the two over each other.
TEST(LinePlotPainter, TheStatusLinesNeverRunIntoEachOther) {
  // Finds the status lines by their height, one pixel above the plot, in drawing order: the sample
  // line or hint first, the statistics last. The pointers lead into the canvas, which must outlive
  // them.
  const auto statusTexts = [](RecordingCanvas& canvas, const PlotRect& plot) {
    std::vector<const RecordingCanvas::Text*> found;
    for (const auto& t : canvas.texts) {
      if (t.font == IPlotCanvas::Font::kLabel && t.at.y == plot.top - 1) found.push_back(&t);
    }
    return found;
  };
  for (const PlotRect area : {PlotRect{0, 0, 1000, 300}, PlotRect{0, 0, 400, 300}}) {
    SCOPED_TRACE(area.right);
    LinePlotModel model;
    model.setLimit(PlotLimit::kYMax, 10);
    const t_FLOATPOINT points[] = {{10, 1}, {50, 5}, {90, 9}};
    model.add("Custom Gauge", 0x008CFF, PLOT_LINE, points, 3);
    model.options().live = true;
    RecordingCanvas first;
    // The frame is an argument and so is drawn first. Together the two calls give the model its
    // layout and the screen points that the mouse move below relies on.
    drawAllSeries(first, model, drawFrame(first, model, area, 12, false));
    const PlotRect plot = model.layout().plot;
    model.mouseMove({model.series(0).screenPoints[1].x, (plot.top + plot.bottom) / 2});
    ASSERT_TRUE(model.hoveredSampleValid());

    RecordingCanvas canvas;
    drawFrame(canvas, model, area, 12, false);
    const auto texts = statusTexts(canvas, plot);
    ASSERT_FALSE(texts.empty());
    const bool roomForBoth = area.right == 1000;
    EXPECT_EQ(texts.size(), roomForBoth ? 2u : 1u);
    EXPECT_EQ(texts.front()->text, sampleStatusText(model)) << "the hovered sample comes first";
    if (texts.size() == 2) {
      // The sample text grows to the right from its position and the statistics text to the left,
      // so the free space lies between these two ends.
      const int sampleEnd = texts[0]->at.x + canvas.textExtent(texts[0]->text).cx;
      const int statisticsStart = texts[1]->at.x - canvas.textExtent(texts[1]->text).cx;
      EXPECT_LT(sampleEnd, statisticsStart);
    }
    // Nothing hovered on a plot that zooms: the zoom hint yields to the statistics.
    LinePlotModel still;
    still.setLimit(PlotLimit::kYMax, 10);
    still.add("Custom Gauge", 0x008CFF, PLOT_LINE, points, 3);
    RecordingCanvas hint;
    // The hint and the statistics are 54 characters each, 378 pixels. With the gap of 28 they need
    // 784, which an area 400 wide cannot hold.
    drawFrame(hint, still, area, 12, false);
    const auto lines = statusTexts(hint, still.layout().plot);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.size(), roomForBoth ? 2u : 1u);
    EXPECT_EQ(lines.back()->text, statisticsStatusText(still));
  }
}

TEST(LinePlotPainter, MarkersAreCirclesOnScreenAndALineInPrint) {
  LinePlotModel model;
  model.setLimit(PlotLimit::kYMax, 10);
  const t_FLOATPOINT points[] = {{10, 1}, {50, 5}, {120, 9}};
  model.add("p", 0x0000FF, PLOT_MARKERS, points, 3);
  // Adding the points has moved X max up to 120. Setting it back to 100 leaves the third point
  // outside the range.
  model.setLimit(PlotLimit::kXMax, 100);

  RecordingCanvas screen;
  const PlotRect plot = drawFrame(screen, model, kArea, 12, false);
  drawAllSeries(screen, model, plot);
  ASSERT_EQ(screen.markers.size(), 1u);
  // On screen all three points are passed on, and the one outside is left to the clip.
  EXPECT_EQ(screen.markers[0].size(), 3u);
  EXPECT_TRUE(screen.hasText("Print..."));
  EXPECT_TRUE(screen.hasText("p - Mean: 5.000    Min: 1.000    Max: 9.000"));

  RecordingCanvas page;
  const PlotRect printed = drawFrame(page, model, {0, 0, 1100, 850}, 850 / 40, true);
  // Marks the cached screen points as outdated, since printing has to work from the data alone.
  model.series(0).dirty = true;
  drawSeries(page, model, 0, 4, printed, true);
  EXPECT_TRUE(page.markers.empty());
  ASSERT_FALSE(page.polylines.empty());
  // The frame is a polyline too, so the series is the last one recorded.
  const auto& line = page.polylines.back();
  EXPECT_EQ(line.size(), 2u) << "only the points within the X limits";
  EXPECT_EQ(page.polylinePens.back().width, 4);
  EXPECT_FALSE(page.hasText("Print...")) << "no buttons on paper";
  EXPECT_EQ(model.layout().plot, plot) << "printing leaves the screen layout alone";
}

TEST(LinePlotPainter, NothingOfASeriesIsDrawnOnAnEmptyRange) {
  LinePlotModel model;  // Y min = Y max = 0
  const t_FLOATPOINT points[] = {{10, 1}, {50, 5}};
  model.add("s", 0, PLOT_LINE, points, 2);
  RecordingCanvas canvas;
  const PlotRect plot = drawFrame(canvas, model, kArea, 12, false);
  // Counted after the frame, whose own outline is a polyline, so that any further one must come
  // from the series.
  const size_t framePolylines = canvas.polylines.size();
  drawAllSeries(canvas, model, plot);
  EXPECT_EQ(canvas.polylines.size(), framePolylines);
  // The series stays dirty, so its screen points are still computed once the range is usable.
  EXPECT_TRUE(model.series(0).dirty);
}

TEST(LinePlotPainter, StatusLineShowsTheSampleOrTheZoomHint) {
  LinePlotModel model;
  model.setLimit(PlotLimit::kYMax, 10);
  const t_FLOATPOINT points[] = {{10, 1}, {50, 5}, {90, 9}};
  model.add("s", 0x00FF00, PLOT_LINE, points, 3);
  // At x = 50 with X min 0 this gives the offset 50 * 20 / 1000 = 1.0 expected below.
  model.options().samplePeriod = 20;
  RecordingCanvas canvas;
  drawAllSeries(canvas, model, drawFrame(canvas, model, kArea, 12, false));
  EXPECT_EQ(sampleStatusText(model), std::string(32, ' ') + "Drag Rectangle to ZOOM");

  const PlotRect plot = model.layout().plot;
  model.mouseMove({model.series(0).screenPoints[1].x, (plot.top + plot.bottom) / 2});
  ASSERT_TRUE(model.hoveredSampleValid());
  EXPECT_EQ(sampleStatusText(model),
            "Sample: 50, Time_Offset: 1.0ms,  Value: 5.000    Drag Rectangle to ZOOM");
  model.options().live = true;
  EXPECT_EQ(sampleStatusText(model), "Sample: 50, Time_Offset: 1.0ms,  Value: 5.000");

  RecordingCanvas crosshair;
  drawAllSeries(crosshair, model, drawFrame(crosshair, model, kArea, 12, false));
  const auto dotted = std::count_if(crosshair.lines.begin(), crosshair.lines.end(),
                                    [](const auto& l) { return l.pen.dotted; });
  EXPECT_EQ(dotted, 2);

  // Zoomed with nothing hovered: no hint at all.
  model.options().live = false;
  // Live had to be switched off first, because a live plot ignores the drag.
  model.mouseMove({plot.left + 5, plot.top + 5});
  model.leftDown({plot.left + 5, plot.top + 5});
  model.mouseMove({plot.right - 5, plot.bottom - 5});
  model.leftUp({plot.right - 5, plot.bottom - 5});
  ASSERT_TRUE(model.zoomed());
  // One pixel from the right edge lies beyond the last sample at x = 90, so the pointer is in the
  // plot without being on a sample.
  model.mouseMove({plot.right - 1, plot.top + 1});
  EXPECT_FALSE(model.hoveredSampleValid());
  EXPECT_EQ(sampleStatusText(model), "");
}

}  // namespace
}  // namespace WindowsLib
