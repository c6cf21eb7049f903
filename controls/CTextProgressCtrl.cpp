/*
 * Draws a progress bar with text over it and keeps its state in a model that holds the range,
 * position, text rules and marquee block. A change of position, colour, text setting or marquee is
 * stored first and then repainted, which leads through the paint event to draw(). There the model
 * splits the area into parts and places the text. In marquee mode a timer tick takes the same
 * path. Colours may be stored unset and get their system value when read.
 */
#include "controls/CTextProgressCtrl.h"

#include <wx/dcbuffer.h>
#include <wx/settings.h>

#include "controls/DisplayText.h"

namespace WindowsLib {

namespace {

// Looked up at every call, so a system colour that changes is picked up by the next paint.
wxColour resolved(const wxColour& colour, wxSystemColour fallback) {
  return colour.IsOk() ? colour : wxSystemSettings::GetColour(fallback);
}

void fill(wxDC& dc, const wxRect& rect, const wxColour& colour) {
  if (rect.IsEmpty()) return;
  // The transparent pen matters: draw() leaves an edge-coloured pen selected, which would
  // otherwise outline each part.
  dc.SetBrush(wxBrush(colour));
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.DrawRectangle(rect);
}

}  // namespace

// Handlers are bound before the window exists, so both ways of creating the control, in one step
// or through Create(), get them.
CTextProgressCtrl::CTextProgressCtrl() : timer_(this, kMarqueeTimerId) {
  Bind(wxEVT_PAINT, &CTextProgressCtrl::onPaint, this);
  Bind(wxEVT_TIMER, &CTextProgressCtrl::onTimer, this, kMarqueeTimerId);
}

CTextProgressCtrl::CTextProgressCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                                     const wxSize& size, long style)
    : CTextProgressCtrl() {
  Create(parent, id, pos, size, style);
}

CTextProgressCtrl::~CTextProgressCtrl() { timer_.Stop(); }

bool CTextProgressCtrl::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                               const wxSize& size, long style) {
  // The paint covers the whole client area, so nothing is erased first.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  // The bar draws its own edge.
  if (!(style & wxBORDER_MASK)) style |= wxBORDER_NONE;
  return wxControl::Create(parent, id, pos, size, style);
}

wxSize CTextProgressCtrl::DoGetBestSize() const {
  return isVertical() ? FromDIP(wxSize(20, 100)) : FromDIP(wxSize(100, 20));
}

uint32_t CTextProgressCtrl::setRange(uint16_t minimum, uint16_t maximum) {
  return model_.setRange(minimum, maximum);
}

uint32_t CTextProgressCtrl::setRange32(int minimum, int maximum) {
  return model_.setRange(minimum, maximum);
}

int CTextProgressCtrl::getRange(bool wantMinimum, ProgressRange* range) const {
  // Gives the bounds as full ints, which the packed 16-bit words returned by the range setters
  // cannot hold for large values.
  if (range) *range = {model_.minimum(), model_.maximum()};
  return wantMinimum ? model_.minimum() : model_.maximum();
}

int CTextProgressCtrl::setPos(int position) {
  const int previous = model_.setPos(position);
  repaint();
  return previous;
}

int CTextProgressCtrl::deltaPos(int delta) {
  const int previous = model_.deltaPos(delta);
  repaint();
  return previous;
}

int CTextProgressCtrl::setStep(int step) { return model_.setStep(step); }

int CTextProgressCtrl::stepIt() {
  const int previous = model_.stepIt();
  repaint();
  return previous;
}

// Returns the colour as stored, not as resolved: an unset member gives an invalid colour, and
// handing that back to the setter restores the system default.
wxColour CTextProgressCtrl::change(wxColour& member, const wxColour& colour) {
  const wxColour previous = member;
  member = colour;
  repaint();
  return previous;
}

wxColour CTextProgressCtrl::setBarColour(const wxColour& colour) { return change(bar_, colour); }
wxColour CTextProgressCtrl::setBkColour(const wxColour& colour) {
  return change(background_, colour);
}
wxColour CTextProgressCtrl::setTextColour(const wxColour& colour) { return change(text_, colour); }
wxColour CTextProgressCtrl::setTextBarColour(const wxColour& colour) {
  return change(textOnBar_, colour);
}

wxColour CTextProgressCtrl::getBarColour() const {
  return resolved(bar_, wxSYS_COLOUR_HIGHLIGHT);
}
wxColour CTextProgressCtrl::getBkColour() const {
  return resolved(background_, wxSYS_COLOUR_BTNFACE);
}
wxColour CTextProgressCtrl::getTextColour() const {
  return resolved(text_, wxSYS_COLOUR_WINDOWTEXT);
}
wxColour CTextProgressCtrl::getTextBarColour() const {
  return resolved(textOnBar_, wxSYS_COLOUR_WINDOW);
}

bool CTextProgressCtrl::setShowPercent(bool show) {
  const bool previous = model_.setShowPercent(show);
  repaint();
  return previous;
}

int CTextProgressCtrl::setTextAlignment(int alignment) {
  const int previous = model_.setAlignment(alignment);
  repaint();
  return previous;
}

bool CTextProgressCtrl::setMarquee(bool on, int intervalMs) {
  model_.setMarquee(on);
  if (on) {
    // Starting a running timer restarts it with the new interval, so marquee may be switched on
    // repeatedly to change its speed.
    timer_.Start(intervalMs);
  } else {
    timer_.Stop();
  }
  repaint();
  return on;
}

int CTextProgressCtrl::setMarqueeBlockSize(int percent) {
  const int size = model_.setBlockSize(percent);
  repaint();
  return size;
}

void CTextProgressCtrl::onTimer(wxTimerEvent&) {
  model_.marqueeStep();
  repaint();
}

void CTextProgressCtrl::repaint() {
  // Before Create() there is no window to paint; the setters then only change state.
  if (!GetHandle()) return;
  Refresh();
  // Paints now rather than at the next idle moment, so progress shows even while the caller keeps
  // the user-interface thread busy.
  Update();
}

void CTextProgressCtrl::onPaint(wxPaintEvent&) {
  if (!model_.drawable()) {
    // A paint event needs its paint DC even when nothing is drawn; on Windows the area would
    // otherwise stay invalid and paint events would keep coming.
    wxPaintDC dc(this);
    return;
  }
  // This DC type relies on the paint background style set in Create().
  wxAutoBufferedPaintDC dc(this);
  draw(dc);
}

void CTextProgressCtrl::draw(wxDC& dc) {
  // Checked again because draw() is public and can be called without a paint event.
  if (!model_.drawable()) return;
  const bool vertical = isVertical();
  wxFont font = GetFont();
  if (!font.IsOk() && GetParent()) font = GetParent()->GetFont();
  dc.SetFont(font);

  // A flat sunken edge, two pixels, inside which everything else is drawn.
  wxRect inside = GetClientRect();
  dc.SetBrush(*wxTRANSPARENT_BRUSH);
  dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW)));
  dc.DrawRectangle(inside);
  inside.Deflate(1);
  dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
  dc.DrawRectangle(inside);
  inside.Deflate(1);
  // A client area of four pixels or less in either direction is used up by the edge.
  if (inside.IsEmpty()) return;

  // For a 30 x 104 client area the inside is 26 x 100 at (2, 2). At half, a vertical bar takes
  // rows 52 to 101.
  const TextProgressModel::Areas areas = model_.areas(inside, vertical);
  fill(dc, areas.leading, getBkColour());
  fill(dc, areas.bar, getBarColour());
  fill(dc, areas.trailing, getBkColour());

  const wxString text = displayText(model_.text(GetLabel().utf8_string()));
  if (text.empty()) return;
  const wxSize extent = dc.GetTextExtent(text);
  // One origin serves all three passes below, so the glyphs line up where the colour changes. The
  // extent is that of the unrotated text, hence the flag.
  const wxPoint origin = model_.textOrigin(inside, extent, vertical);
  dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  const std::pair<wxRect, wxColour> parts[] = {{areas.leading, getTextColour()},
                                               {areas.bar, getTextBarColour()},
                                               {areas.trailing, getTextColour()}};
  for (const auto& [area, colour] : parts) {
    if (area.IsEmpty()) continue;
    // The clip ends with each pass. Clipping regions intersect, so one left in place would blank
    // the text in the next area.
    wxDCClipper clip(dc, area);
    dc.SetTextForeground(colour);
    if (vertical) {
      // The angle runs counter-clockwise, so the text reads upwards.
      dc.DrawRotatedText(text, origin, 90);
    } else {
      dc.DrawText(text, origin);
    }
  }
}

}  // namespace WindowsLib
