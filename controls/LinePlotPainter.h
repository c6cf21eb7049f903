// How the line plot draws itself, on any canvas: the frame with captions, grid, axis labels, step
// and print buttons, key and status lines (drawFrame), one series (drawSeries), and all series
// with the crosshair or the zoom rectangle (drawAllSeries). The window paints through a canvas
// over its device context; printing uses the same routines on the page; tests record the calls.
//
// A screen paint stores the layout of the frame in the model for the mouse handling; a print
// leaves the model's screen state alone. Same thread as the model.
#pragma once

#include <cstdint>
#include <string>

#include "controls/LinePlotModel.h"

namespace WindowsLib {

// Colours are 0x00BBGGRR.
struct PlotPen {
  uint32_t colour = 0;
  int width = 1;
  bool dotted = false;
};

class IPlotCanvas {
 public:
  enum class Font { kLabel, kKey, kXCaption, kYCaption };
  enum class Edge { kSunken, kRaisedOuter, kSunkenInner };
  // Where the reference point lies on the text; kAlignBottom may be or-ed with one of the others.
  enum Align : int { kAlignLeft = 0, kAlignRight = 2, kAlignCentre = 6, kAlignBottom = 8 };

  virtual ~IPlotCanvas() = default;
  // The window background colour the frame is filled with.
  virtual uint32_t windowColour() const = 0;
  // The default GUI face at `height` pixels: labels and key normal, captions bold; the Y caption
  // reads upwards.
  virtual void setFont(Font font, int height) = 0;
  virtual PlotSize textExtent(const std::string& text) = 0;
  // In the current font, drawn opaque on the window colour.
  virtual void drawText(const std::string& text, PlotPoint at, int align, uint32_t colour) = 0;
  virtual void fillRect(const PlotRect& rect, uint32_t colour) = 0;
  virtual void drawEdge(const PlotRect& rect, Edge edge) = 0;
  virtual void drawLine(PlotPoint from, PlotPoint to, const PlotPen& pen) = 0;
  virtual void drawPolyline(const PlotPoint* points, size_t count, const PlotPen& pen) = 0;
  // Filled circles of `radius` around each point, outlined with the pen.
  virtual void drawMarkers(const PlotPoint* points, size_t count, int radius,
                           const PlotPen& pen) = 0;
  virtual void fillTriangle(PlotPoint a, PlotPoint b, PlotPoint c, uint32_t colour) = 0;
  // Drawing stays inside the rectangle until resetClip.
  virtual void setClip(const PlotRect& rect) = 0;
  virtual void resetClip() = 0;
};

// Fonts, pens and texts of the frame.
constexpr uint32_t kGridColour = 0xDCDCDC;  // RGB(220, 220, 220)
constexpr int kScreenFontHeight = 12;

// Lays out and draws everything but the series; returns the plot rectangle. `fontHeight` is 12 on
// screen and a fortieth of the page height when printing.
PlotRect drawFrame(IPlotCanvas& canvas, LinePlotModel& model, const PlotRect& area, int fontHeight,
                   bool printing);
// On screen from the cached screen points (recomputed when dirty), markers as circles; printing
// draws the points within the X limits as one line whatever the style. Nothing on an empty range.
void drawSeries(IPlotCanvas& canvas, LinePlotModel& model, size_t index, int penWidth,
                const PlotRect& plot, bool printing);
// Every series with pen width 2, then the crosshair on the hovered sample or, while the button is
// down, the drag rectangle. Screen only.
void drawAllSeries(IPlotCanvas& canvas, LinePlotModel& model, const PlotRect& plot);

// The status line above the plot for the hovered sample, or the zoom hint; empty when neither
// applies. And the statistics line of the selected series.
std::string sampleStatusText(const LinePlotModel& model);
std::string statisticsStatusText(const LinePlotModel& model);

}  // namespace WindowsLib
