// What the text progress bar shows, without a window: range, position, step, the marquee block
// bouncing between the ends, the percentage text, and where the bar, the empty parts and the text
// go inside a given rectangle. One per control; user-interface thread only.
#pragma once

#include <wx/gdicmn.h>

#include <cstdint>
#include <string>

namespace WindowsLib {

class TextProgressModel {
 public:
  static constexpr int kAlignStart = 0;  // left, or bottom when vertical
  static constexpr int kAlignCentre = 1;
  static constexpr int kAlignEnd = 2;  // right, or top when vertical

  // The previous range packed as the 16-bit range answer: low word minimum, high word maximum.
  uint32_t setRange(int minimum, int maximum);
  int minimum() const { return minimum_; }
  int maximum() const { return maximum_; }

  // Each returns the previous position; the new one is clamped to [minimum, upperLimit()].
  int setPos(int position);
  int deltaPos(int delta) { return setPos(position_ + delta); }
  int pos() const { return position_; }
  // Beyond an end the position wraps round to the other end.
  int stepIt();
  int setStep(int step);

  // The maximum, or while the marquee runs, where the block has left the bar completely.
  int upperLimit() const;
  // Switching the marquee either way turns the percentage off for good (until set again).
  void setMarquee(bool on);
  bool marquee() const { return marquee_; }
  // Moves the block one step, turning round at the ends.
  void marqueeStep();
  int direction() const { return direction_; }
  // Percent of the bar's length; returns the new size.
  int setBlockSize(int percent);

  bool setShowPercent(bool show);
  bool showPercent() const { return showPercent_; }
  int setAlignment(int alignment);

  // Whether anything is drawn: the minimum is below the maximum.
  bool drawable() const { return minimum_ < maximum_; }
  double fraction() const;
  // The window text followed by the percentage when that is shown.
  std::string text(const std::string& windowText) const;

  // The parts of `inside`: the empty part before the block (marquee only), the bar or block, the
  // empty part after it; an empty rectangle where a part is missing.
  struct Areas {
    wxRect leading;
    wxRect bar;
    wxRect trailing;
  };
  Areas areas(const wxRect& inside, bool vertical) const;
  // Where the text of size `extent` starts; when vertical it runs upwards from that point.
  wxPoint textOrigin(const wxRect& inside, const wxSize& extent, bool vertical) const;

 private:
  bool showPercent_ = true;
  int alignment_ = kAlignCentre;
  int position_ = 0;
  int step_ = 10;
  int minimum_ = 0;
  int maximum_ = 100;
  int blockSize_ = 20;
  bool marquee_ = false;
  int direction_ = 1;
};

}  // namespace WindowsLib
