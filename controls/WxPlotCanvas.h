// The line plot's canvas on a wxWidgets device context (window, memory or printer): the default
// GUI font at the pixel heights the painter asks for, 0x00BBGGRR colours, the window system's
// colours for the background and the 3-D edges. Series and markers are anti-aliased where the
// context draws through a graphics context; the frame and the grid stay on whole pixels.
// User-interface thread only; lives no longer than the device context.
#pragma once

#include <wx/dc.h>

#include <vector>

#include "controls/LinePlotPainter.h"

namespace WindowsLib {

wxColour colourOf(uint32_t colorref);
uint32_t colorrefOf(const wxColour& colour);

class WxPlotCanvas : public IPlotCanvas {
 public:
  explicit WxPlotCanvas(wxDC& dc);
  ~WxPlotCanvas() override;

  uint32_t windowColour() const override;
  void setFont(Font font, int height) override;
  PlotSize textExtent(const std::string& text) override;
  void drawText(const std::string& text, PlotPoint at, int align, uint32_t colour) override;
  void fillRect(const PlotRect& rect, uint32_t colour) override;
  void drawEdge(const PlotRect& rect, Edge edge) override;
  void drawLine(PlotPoint from, PlotPoint to, const PlotPen& pen) override;
  void drawPolyline(const PlotPoint* points, size_t count, const PlotPen& pen) override;
  void drawMarkers(const PlotPoint* points, size_t count, int radius, const PlotPen& pen) override;
  void fillTriangle(PlotPoint a, PlotPoint b, PlotPoint c, uint32_t colour) override;
  void setClip(const PlotRect& rect) override;
  void resetClip() override;

 private:
  void smooth(bool on);
  void bevel(const PlotRect& rect, const wxColour& topLeft, const wxColour& bottomRight);

  wxDC& dc_;
  bool rotated_ = false;
  std::vector<wxPoint> buffer_;
};

}  // namespace WindowsLib
