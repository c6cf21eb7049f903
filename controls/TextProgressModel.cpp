/*
 * Holds the state of a progress bar and derives the pixel geometry from it, without drawing
 * anything itself. Position changes go through setPos, which clamps against upperLimit, so stepIt
 * and marqueeStep need only work out the next value. From the position and range fraction gives
 * the share of the bar that is passed, and text and areas build on that. Changing the range, block
 * size or marquee mode leaves the position as it stands until the next setPos.
 */
#include "controls/TextProgressModel.h"

#include <fmt/format.h>

#include <cmath>

namespace WindowsLib {

// Masking after the cast keeps a negative bound's low 16 bits: -1 packs as 0xFFFF, and 70000 as
// 4464.
uint32_t TextProgressModel::setRange(int minimum, int maximum) {
  const uint32_t previous = (static_cast<uint32_t>(minimum_) & 0xFFFF) |
                            (static_cast<uint32_t>(maximum_) & 0xFFFF) << 16;
  minimum_ = minimum;
  maximum_ = maximum;
  return previous;
}

// The zero check guards the division. With block size 20 and maximum 100 this is 12000.5 / 100,
// cut to 120: the block's front edge must run 20% past the end before its tail is gone.
int TextProgressModel::upperLimit() const {
  if (!marquee_ || maximum_ == 0) return maximum_;
  return static_cast<int>(((blockSize_ + 100.0) * maximum_ + 0.5) / maximum_);
}

int TextProgressModel::setPos(int position) {
  const int previous = position_;
  position_ = position < minimum_ ? minimum_ : position;
  if (position_ > upperLimit()) position_ = upperLimit();
  return previous;
}

// The sum is widened so that a large step can't overflow. From 95 a step of 10 in 0 to 100 is 5
// over and lands on 5; exactly 100 stays. A step longer than the range may still overshoot after
// wrapping, and setPos then clamps it.
int TextProgressModel::stepIt() {
  const long long next = static_cast<long long>(position_) + step_;
  if (next < minimum_) return setPos(static_cast<int>(maximum_ - (minimum_ - next)));
  if (next > maximum_) return setPos(static_cast<int>(minimum_ + (next - maximum_)));
  return setPos(static_cast<int>(next));
}

int TextProgressModel::setStep(int step) {
  const int previous = step_;
  step_ = step;
  return previous;
}

void TextProgressModel::setMarquee(bool on) {
  showPercent_ = false;
  marquee_ = on;
}

// The turn comes before the move, so the call that finds the block at 120 already takes it to 119.
void TextProgressModel::marqueeStep() {
  if (direction_ > 0 && position_ >= upperLimit()) {
    direction_ = -1;
  } else if (direction_ < 0 && position_ <= minimum_) {
    direction_ = 1;
  }
  setPos(position_ + direction_);
}

int TextProgressModel::setBlockSize(int percent) {
  blockSize_ = percent;
  return blockSize_;
}

bool TextProgressModel::setShowPercent(bool show) {
  const bool previous = showPercent_;
  showPercent_ = show;
  return previous;
}

int TextProgressModel::setAlignment(int alignment) {
  const int previous = alignment_;
  alignment_ = alignment;
  return previous;
}

// May exceed 1 while the marquee runs: position 120 of 100 gives 1.2, which areas relies on to
// push the block out.
double TextProgressModel::fraction() const {
  if (!drawable()) return 0.0;
  return (static_cast<double>(position_) - minimum_) /
         (static_cast<double>(maximum_) - minimum_);
}

std::string TextProgressModel::text(const std::string& windowText) const {
  if (!showPercent_) return windowText;
  // The factor is the maximum: a range of 0 to 1000 reads up to 1000%.
  const auto percent = static_cast<long long>(std::floor(maximum_ * fraction() + 0.5));
  return fmt::format("{}{}%", windowText, percent);
}

TextProgressModel::Areas TextProgressModel::areas(const wxRect& inside, bool vertical) const {
  Areas out;
  const double f = fraction();
  const int left = inside.GetLeft();
  const int top = inside.GetTop();
  const int right = left + inside.GetWidth();  // one past the last column
  const int bottom = top + inside.GetHeight();
  // Clipping here lets the callers below pass edges that lie outside the bar.
  const auto span = [&](int from, int to) {  // along the bar's axis, clipped to the inside
    if (vertical) {
      from = std::max(from, top);
      to = std::min(to, bottom);
      return to > from ? wxRect(left, from, inside.GetWidth(), to - from) : wxRect();
    }
    from = std::max(from, left);
    to = std::min(to, right);
    return to > from ? wxRect(from, top, to - from, inside.GetHeight()) : wxRect();
  };
  if (!marquee_) {
    if (vertical) {
      const int barTop = bottom - static_cast<int>(inside.GetHeight() * f);
      out.bar = span(barTop, bottom);
      out.trailing = span(top, barTop);
    } else {
      const int barEnd = left + static_cast<int>(inside.GetWidth() * f);
      out.bar = span(left, barEnd);
      out.trailing = span(barEnd, right);
    }
    return out;
  }
  const int length = vertical ? inside.GetHeight() : inside.GetWidth();
  // Rounded to the nearest pixel: 20% of 33 is 6.6, so 7.
  const int block = (blockSize_ * length + 50) / 100;
  if (vertical) {
    const int blockTop = bottom - static_cast<int>(inside.GetHeight() * f);
    const int blockBottom = blockTop + block;
    out.leading = span(blockBottom, bottom);
    out.bar = span(blockTop, blockBottom);
    out.trailing = span(top, blockTop);
  } else {
    // The position marks the block's front edge. At 10 in a bar from 2 to 102 the block spans -8
    // to 12, and span cuts it to 2 to 12.
    const int blockEnd = left + static_cast<int>(inside.GetWidth() * f);
    const int blockStart = blockEnd - block;
    out.leading = span(left, blockStart);
    out.bar = span(blockStart, blockEnd);
    out.trailing = span(blockEnd, right);
  }
  return out;
}

wxPoint TextProgressModel::textOrigin(const wxRect& inside, const wxSize& extent,
                                      bool vertical) const {
  const int left = inside.GetLeft();
  const int top = inside.GetTop();
  const int right = left + inside.GetWidth();
  const int bottom = top + inside.GetHeight();
  if (vertical) {
    // The text runs upwards, so its width lies along the bar.
    const int x = left + (right - extent.GetHeight() - left) / 2;
    switch (alignment_) {
      case kAlignStart:
        return {x, bottom - 3};
      case kAlignEnd:
        return {x, top + extent.GetWidth() + 2};
      default:
        return {x, top + extent.GetWidth() + (bottom - extent.GetWidth() - top) / 2};
    }
  }
  // Text larger than the inside gives a negative remainder, so centred text sticks out on both
  // sides.
  const int y = top + (bottom - extent.GetHeight() - top) / 2;
  switch (alignment_) {
    case kAlignStart:
      return {left + 2, y};
    case kAlignEnd:
      return {right - extent.GetWidth() - 3, y};
    default:
      return {left + (right - extent.GetWidth() - left) / 2, y};
  }
}

}  // namespace WindowsLib
