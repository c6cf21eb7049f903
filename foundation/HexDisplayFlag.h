// The process-wide switch between decimal and hexadecimal display of addresses and PGNs. False
// at start; the shell sets it from "hex_display". Read and written whole by any thread.
#pragma once

#include <atomic>

namespace Pelorvane {

std::atomic<bool>& hexDisplayFlag();

inline bool loadBoolFlag(const std::atomic<bool>& flag) {
  return flag.load(std::memory_order_relaxed);
}

// Keeps bit 0 of the value, as the stored setting is an integer 0 or 1.
inline void storeBoolFlag(std::atomic<bool>& flag, int value) {
  flag.store((value & 1) != 0, std::memory_order_relaxed);
}

}  // namespace Pelorvane
