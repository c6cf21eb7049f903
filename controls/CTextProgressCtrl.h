// A progress bar that draws itself: a flat bar inside a sunken edge, the window text followed by
// the percentage drawn over it in two colours (readable over the filled and the empty part), a
// vertical variant with the text running upwards, and a marquee mode in which a block bounces
// between the ends. Each setter returns the previous value; colours left at "default"
// (wxNullColour) follow the system's colours. User-interface thread only.
#pragma once

#include <wx/control.h>
#include <wx/timer.h>

#include <cstdint>

#include "controls/TextProgressModel.h"

namespace WindowsLib {

struct ProgressRange {
  int iLow = 0;
  int iHigh = 0;
};

class CTextProgressCtrl : public wxControl {
 public:
  // Style bit for the vertical bar.
  static constexpr long kVertical = 0x0004;
  static constexpr int kMarqueeTimerId = 1;

  CTextProgressCtrl();
  CTextProgressCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                    const wxSize& size = wxDefaultSize, long style = wxBORDER_NONE);
  ~CTextProgressCtrl() override;

  bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
              const wxSize& size = wxDefaultSize, long style = wxBORDER_NONE);

  // Range: the previous one packed, low word minimum and high word maximum (16 bits each). The
  // range does not repaint; the next change does.
  uint32_t setRange(uint16_t minimum, uint16_t maximum);
  uint32_t setRange32(int minimum, int maximum);
  // The minimum when `wantMinimum`, else the maximum; fills `range` when given.
  int getRange(bool wantMinimum, ProgressRange* range = nullptr) const;
  int setPos(int position);
  int deltaPos(int delta);
  int setStep(int step);
  int stepIt();
  int getPos() const { return model_.pos(); }

  wxColour setBarColour(const wxColour& colour);
  wxColour setBkColour(const wxColour& colour);
  wxColour setTextColour(const wxColour& colour);
  wxColour setTextBarColour(const wxColour& colour);
  wxColour getBarColour() const;
  wxColour getBkColour() const;
  wxColour getTextColour() const;
  wxColour getTextBarColour() const;

  bool setShowPercent(bool show);
  int setTextAlignment(int alignment);
  // Returns `on`. Either way the percentage is no longer shown.
  bool setMarquee(bool on, int intervalMs);
  int setMarqueeBlockSize(int percent);
  const wxTimer& marqueeTimer() const { return timer_; }

  const TextProgressModel& model() const { return model_; }
  bool isVertical() const { return HasFlag(kVertical); }

  // Draws the whole control into `dc` at the client rectangle's place.
  void draw(wxDC& dc);

 protected:
  wxSize DoGetBestSize() const override;

 private:
  void onPaint(wxPaintEvent& event);
  void onTimer(wxTimerEvent& event);
  void repaint();
  wxColour change(wxColour& member, const wxColour& colour);

  TextProgressModel model_;
  wxColour bar_;
  wxColour background_;
  wxColour text_;
  wxColour textOnBar_;
  wxTimer timer_;
};

}  // namespace WindowsLib
