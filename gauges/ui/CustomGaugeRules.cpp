/*
 * Small helpers without shared state for the gauge dialogs: a rounded axis range, number texts,
 * names fit for files, extrapolated points and list labels. Each result depends on the arguments
 * alone, apart from the data type names looked up for labels.
 */
#include "gauges/ui/CustomGaugeRules.h"

#include <fmt/format.h>

#include <cmath>

#include "controls/NumberText.h"
#include "nmea/nmea2000/N2kDictionary.h"

namespace Pelorvane {

std::pair<float, float> niceAxisRange(float a, float b) {
  // A zero span would make the logarithm below infinite, so a tiny one is widened by 1 on both
  // sides.
  if (b - a < 0.001f) return {a - 1, b + 1};
  const float raw = (b - a) / 10;
  const float magnitude = std::pow(10.0f, std::floor(std::log10(raw)));
  const float r = raw / magnitude;
  // For 0.3 to 4.7, raw is 0.44, magnitude 0.1 and r 4.4, so the step is 0.5 and the range 0 to 5.
  const float step = magnitude * (r <= 1.5f ? 1 : r <= 3.5f ? 2 : r <= 7.5f ? 5 : 10);
  return {std::floor(a / step) * step, std::ceil(b / step) * step};
}

std::string formatFixed2(double value) { return fmt::format("{:.2f}", value); }

bool isNumberText(const std::string& text) {
  double ignored = 0;
  return WindowsLib::parseWholeNumber(text, ignored);
}

std::string cleanGaugeName(const std::string& name) {
  std::string clean;
  for (char c : name) {
    // Drops the character without a substitute: "a/b:c" becomes "abc", and a name of such
    // characters alone becomes empty.
    if (std::string_view("\\/:*?\"<>|").find(c) == std::string_view::npos) clean += c;
  }
  return clean;
}

std::optional<InterpolationPoint> extrapolatedPoint(const InterpolationPoint& near,
                                                    const InterpolationPoint& inner,
                                                    double output) {
  if (near.getY() == inner.getY()) return std::nullopt;
  // Follows the line through both points: near (1, 10), inner (2, 20) and output 0 give input 0.
  // Equal outputs would divide by zero, hence the check above.
  const double input = near.getX() + (output - near.getY()) * (near.getX() - inner.getX()) /
                                         (near.getY() - inner.getY());
  if (!std::isfinite(input)) return std::nullopt;
  return InterpolationPoint(input, output);
}

bool samePoints(const InterpolationTable& a, const InterpolationTable& b) {
  return a.points() == b.points();
}

std::string gaugeListLabel(const IGauge& gauge) {
  if (gauge.isCustom()) return gauge.getDisplayName();
  return std::string(repositoryDataTypeName(static_cast<uint32_t>(gauge.getRdt()))) + " " +
         gauge.getDisplayName();
}

}  // namespace Pelorvane
