// The percentage a progress bar shows for a step count: done * 100 / (total - 1), so that the
// last of `total` steps (done = total - 1) reads 100; 100 when total is below 2. Values beyond
// 100 are left for the bar to clamp.
#pragma once

#include <cstdint>

namespace WindowsLib {

inline double progressPercent(uint64_t done, uint64_t total) {
  if (total < 2) return 100.0;
  return static_cast<double>(done) * 100.0 / static_cast<double>(total - 1);
}

}  // namespace WindowsLib
