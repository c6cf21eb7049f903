/*
 * Removes and reorders points in place, which shifts them within the vector, so indices and
 * references taken earlier may mean other points.
 */
#include "gauges/catalogue/InterpolationTable.h"

#include <algorithm>

namespace Pelorvane {

void InterpolationTable::removePoint(uint32_t index) {
  if (index >= points_.size()) return;
  points_.erase(points_.begin() + index);
}

void InterpolationTable::sortByOutput() {
  std::sort(
      points_.begin(), points_.end(),
      [](const InterpolationPoint& a, const InterpolationPoint& b) { return a.getY() < b.getY(); });
}

}  // namespace Pelorvane
