/*
 * Keeps one decimal setting as either a number or the text typed for it, with one form held at a
 * time. Both store functions check that the input is finite before they touch a field, so a
 * refused value leaves the record intact, and then end in applyLimits. Reading goes through number
 * and formatted, which choose the form by isText.
 */
#include "datamodel/uiclients/DoubleValue.h"

#include <cmath>
#include <utility>

#include "datamodel/uiclients/UiNumberText.h"

namespace Pelorvane {

namespace {

// The limit a number is pulled to, or the number itself when it lies within both.
double limited(double number, double minimum, double maximum, bool& pulled) {
  pulled = false;
  if (number < minimum) {
    number = minimum;
    pulled = true;
  }
  if (number > maximum) {
    number = maximum;
    pulled = true;
  }
  return number;
}

}  // namespace

bool DoubleValue::storeNumber(double number) {
  if (!std::isfinite(number)) return false;
  isText = false;
  text.clear();
  adjusted = false;
  isNumber = true;
  value = number;
  applyLimits();
  return true;
}

bool DoubleValue::storeText(const std::string& given) {
  if (!std::isfinite(leadingNumber(given))) return false;
  isNumber = false;
  value = 0.0;
  adjusted = false;
  isText = true;
  text = given;
  applyLimits();
  return true;
}

void DoubleValue::applyLimits() {
  bool pulled = false;
  const double held = limited(number(), minimum, maximum, pulled);
  if (!pulled) return;
  // Set here and cleared by takeAdjusted or by the next accepted store, so a later value within
  // the limits drops an unread mark.
  adjusted = true;
  if (isText) {
    // With a maximum of 10 and precision 2, "12 volts" becomes "10.00"; the unit is lost.
    text = formatFixed(held, precision);
  } else {
    value = held;
  }
}

bool DoubleValue::setPrecision(int32_t digits) {
  if (digits < 0 || digits > 9) return false;
  precision = static_cast<uint32_t>(digits);
  return true;
}

bool DoubleValue::takeAdjusted() { return std::exchange(adjusted, false); }

double DoubleValue::number() const { return isText ? leadingNumber(text) : value; }

std::string DoubleValue::formatted() const { return isText ? text : formatFixed(value, precision); }

}  // namespace Pelorvane
