// What the custom gauge dialogs decide without a window: the axis ranges of the gauge plot, the
// texts of the extrapolate dialog, the cleaning of a gauge name before it becomes a file name,
// the point added by an extrapolation, and the label of a gauge in the template list.
// Plain functions; any thread.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "gauges/catalogue/IGauge.h"
#include "gauges/catalogue/InterpolationTable.h"

namespace Pelorvane {

// A range around [a, b] on a round step of 1, 2 or 5 times a power of ten, about a tenth of the
// span (0.3 to 7.2 gives 0 to 7.5); a span under 0.001 gives (a - 1, b + 1).
std::pair<float, float> niceAxisRange(float a, float b);

// Fixed point with two decimals: "0.00", "-12.50".
std::string formatFixed2(double value);
// Not empty and wholly one finite number.
bool isNumberText(const std::string& text);

// The name without \ / : * ? " < > |, the characters a gauge file name cannot hold.
std::string cleanGaugeName(const std::string& name);

// The point at output `output` on the straight line through `near` (the outermost point) and
// `inner` (its neighbour). None when the two share their output or the input is no finite number.
std::optional<InterpolationPoint> extrapolatedPoint(const InterpolationPoint& near,
                                                    const InterpolationPoint& inner, double output);

// Same count, and the same input and output at every position.
bool samePoints(const InterpolationTable& a, const InterpolationTable& b);

// A custom gauge: its display name; a catalogue gauge: its data type's description, a blank and
// its display name.
std::string gaugeListLabel(const IGauge& gauge);

}  // namespace Pelorvane
