// The value of one decimal-number setting: the number (or the text given for it), the inclusive
// limits it is held within, and how many digits after the point it is shown with. A plain record
// owned by value by its SelectDouble.
#pragma once

#include <cstdint>
#include <string>

namespace Pelorvane {

struct DoubleValue {
  bool isNumber = false;  // last stored as a number: `value` holds it, `text` is empty
  bool isText = false;    // last stored as text: `text` holds it, `value` is 0
  std::string text;
  double value = 0.0;
  double minimum = -1e9;
  double maximum = 1e9;
  uint32_t precision = 2;  // 0 to 9 digits are shown as such, any other count as 2
  bool adjusted = false;   // pulled to a limit since last reported

  // Stores a number, pulled into the limits. A number that is not finite is refused: false, and
  // the record keeps what it held.
  bool storeNumber(double number);
  // Stores a text; when the number it reads as lies outside the limits, the text becomes the
  // limit it is pulled to. A text that reads as no finite number is refused like storeNumber's.
  bool storeText(const std::string& given);
  // Pulls the held number (or the number of the held text) into the limits again.
  void applyLimits();
  // Accepts 0 to 9 only; false, keeping the old precision, for any other count.
  bool setPrecision(int32_t digits);
  // Whether a value was pulled to a limit since the last call; clears the flag.
  bool takeAdjusted();
  // The number: `value`, or what `text` reads as.
  double number() const;
  // The number in fixed notation with `precision` digits (the text as held, for a text).
  std::string formatted() const;
};

}  // namespace Pelorvane
