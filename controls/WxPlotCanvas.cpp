/*
 * Turns the painter's plot primitives into device context calls. The shapes and lines set the pen,
 * and where they fill the brush, for themselves, so they can come in any order; the font, the text
 * direction and the clip persist between calls, so setFont comes before the text it is meant for.
 * Smoothing is off between calls: the polylines and markers that want it switch it on and off
 * again around their own drawing.
 */
#include "controls/WxPlotCanvas.h"

#include <wx/graphics.h>
#include <wx/settings.h>

#include "controls/DisplayText.h"

namespace WindowsLib {

// Red sits in the low byte: 0x00FF0000 is pure blue, not red.
wxColour colourOf(uint32_t colorref) {
  return wxColour(colorref & 0xFF, colorref >> 8 & 0xFF, colorref >> 16 & 0xFF);
}

uint32_t colorrefOf(const wxColour& colour) {
  return uint32_t(colour.Red()) | uint32_t(colour.Green()) << 8 | uint32_t(colour.Blue()) << 16;
}

WxPlotCanvas::WxPlotCanvas(wxDC& dc) : dc_(dc) {
  // With a solid background mode, text paints the window colour behind its glyphs.
  dc_.SetBackgroundMode(wxBRUSHSTYLE_SOLID);
  dc_.SetTextBackground(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
  smooth(false);
}

// The context outlives the canvas, so the clip and the selected pen, brush and font are released
// here. What was selected before the canvas is not put back.
WxPlotCanvas::~WxPlotCanvas() {
  dc_.DestroyClippingRegion();
  dc_.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  dc_.SetPen(wxNullPen);
  dc_.SetBrush(wxNullBrush);
  dc_.SetFont(wxNullFont);
}

void WxPlotCanvas::smooth(bool on) {
  // A context that doesn't draw through a graphics context returns null here, and the mode then
  // has no effect.
  if (wxGraphicsContext* gc = dc_.GetGraphicsContext()) {
    gc->SetAntialiasMode(on ? wxANTIALIAS_DEFAULT : wxANTIALIAS_NONE);
  }
}

uint32_t WxPlotCanvas::windowColour() const {
  return colorrefOf(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
}

void WxPlotCanvas::setFont(Font font, int height) {
  wxFont f = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
  const bool caption = font == Font::kXCaption || font == Font::kYCaption;
  f.SetWeight(caption ? wxFONTWEIGHT_BOLD : wxFONTWEIGHT_NORMAL);
  // Captions are half as tall again, so a height of 12 gives 18 pixels. The lower bound of 1 keeps
  // a tiny plot from asking for a zero or negative size; the width of 0 leaves the glyph width to
  // the toolkit.
  f.SetPixelSize(wxSize(0, std::max(1, caption ? static_cast<int>(height * 1.5) : height)));
  dc_.SetFont(f);
  // Stays in force for each drawText until the next setFont.
  rotated_ = font == Font::kYCaption;
}

// Measured unrotated: for the Y caption, x is the length that will run up the screen.
PlotSize WxPlotCanvas::textExtent(const std::string& text) {
  const wxSize size = dc_.GetTextExtent(displayText(text));
  return {size.x, size.y};
}

void WxPlotCanvas::drawText(const std::string& text, PlotPoint at, int align, uint32_t colour) {
  const wxString s = displayText(text);
  const wxSize size = dc_.GetTextExtent(s);
  // kAlignCentre doubles as the mask for the horizontal bits, so it is compared whole before
  // kAlignRight.
  const int horizontal = align & kAlignCentre;
  const int along = horizontal == kAlignCentre  ? size.x / 2
                    : horizontal == kAlignRight ? size.x
                                                : 0;
  const int across = (align & kAlignBottom) ? size.y : 0;
  dc_.SetTextForeground(colourOf(colour));
  if (rotated_) {
    // Reading upwards: the text's bottom faces right, its start lies below.
    dc_.DrawRotatedText(s, at.x - across, at.y + along, 90);
  } else {
    dc_.DrawText(s, at.x - along, at.y - across);
  }
}

void WxPlotCanvas::fillRect(const PlotRect& rect, uint32_t colour) {
  // Without an outline the brush alone covers the rectangle.
  dc_.SetPen(*wxTRANSPARENT_PEN);
  dc_.SetBrush(wxBrush(colourOf(colour)));
  dc_.DrawRectangle(rect.left, rect.top, rect.width(), rect.height());
}

void WxPlotCanvas::bevel(const PlotRect& r, const wxColour& topLeft, const wxColour& bottomRight) {
  if (r.width() < 2 || r.height() < 2) return;
  dc_.SetPen(wxPen(topLeft));
  dc_.DrawLine(r.left, r.bottom - 1, r.left, r.top);
  dc_.DrawLine(r.left, r.top, r.right - 1, r.top);
  dc_.SetPen(wxPen(bottomRight));
  dc_.DrawLine(r.right - 1, r.top, r.right - 1, r.bottom - 1);
  // DrawLine leaves out its end point, so this line runs to left - 1 to colour the bottom-left
  // pixel. In the same way each earlier line stops short of a corner that the next one starts on.
  dc_.DrawLine(r.right - 1, r.bottom - 1, r.left - 1, r.bottom - 1);
}

void WxPlotCanvas::drawEdge(const PlotRect& rect, Edge edge) {
  const wxColour light = wxSystemSettings::GetColour(wxSYS_COLOUR_3DLIGHT);
  const wxColour highlight = wxSystemSettings::GetColour(wxSYS_COLOUR_3DHIGHLIGHT);
  const wxColour shadow = wxSystemSettings::GetColour(wxSYS_COLOUR_3DSHADOW);
  const wxColour dark = wxSystemSettings::GetColour(wxSYS_COLOUR_3DDKSHADOW);
  switch (edge) {
    // Two nested one-pixel bevels make the full sunken edge; the other edges are a single bevel.
    case Edge::kSunken:
      bevel(rect, shadow, highlight);
      bevel(rect.inflated(-1), dark, light);
      break;
    case Edge::kRaisedOuter:
      bevel(rect, light, dark);
      break;
    case Edge::kSunkenInner:
      bevel(rect, dark, light);
      break;
  }
}

void WxPlotCanvas::drawLine(PlotPoint from, PlotPoint to, const PlotPen& pen) {
  dc_.SetPen(
      wxPen(colourOf(pen.colour), pen.width, pen.dotted ? wxPENSTYLE_DOT : wxPENSTYLE_SOLID));
  dc_.DrawLine(from.x, from.y, to.x, to.y);
}

void WxPlotCanvas::drawPolyline(const PlotPoint* points, size_t count, const PlotPen& pen) {
  if (count < 2) return;
  // Kept between calls so that its storage is reused from one line to the next.
  buffer_.resize(count);
  for (size_t i = 0; i < count; ++i) buffer_[i] = wxPoint(points[i].x, points[i].y);
  // A thick data line reads better smoothed; the frame and the dotted guides stay crisp.
  const bool data = pen.width > 1;
  if (data) smooth(true);
  dc_.SetPen(
      wxPen(colourOf(pen.colour), pen.width, pen.dotted ? wxPENSTYLE_DOT : wxPENSTYLE_SOLID));
  dc_.DrawLines(static_cast<int>(count), buffer_.data());
  if (data) smooth(false);
}

void WxPlotCanvas::drawMarkers(const PlotPoint* points, size_t count, int radius,
                               const PlotPen& pen) {
  smooth(true);
  dc_.SetPen(wxPen(colourOf(pen.colour), pen.width));
  dc_.SetBrush(wxBrush(colourOf(pen.colour)));
  for (size_t i = 0; i < count; ++i) {
    // The box is centred on the point: radius 3 at x = 50 spans 6 pixels from 47.
    dc_.DrawEllipse(points[i].x - radius, points[i].y - radius, 2 * radius, 2 * radius);
  }
  smooth(false);
}

void WxPlotCanvas::fillTriangle(PlotPoint a, PlotPoint b, PlotPoint c, uint32_t colour) {
  const wxPoint corners[] = {{a.x, a.y}, {b.x, b.y}, {c.x, c.y}};
  dc_.SetPen(wxPen(colourOf(colour)));
  dc_.SetBrush(wxBrush(colourOf(colour)));
  dc_.DrawPolygon(3, corners);
}

void WxPlotCanvas::setClip(const PlotRect& rect) {
  // A new clipping region is intersected with the current one, so the old one has to go first, or
  // successive clips could only shrink.
  dc_.DestroyClippingRegion();
  dc_.SetClippingRegion(rect.left, rect.top, std::max(0, rect.width()), std::max(0, rect.height()));
}

void WxPlotCanvas::resetClip() { dc_.DestroyClippingRegion(); }

}  // namespace WindowsLib
