// A value bound for a record field that must fit it: anything wider stops the record.
#pragma once

#include <cstdint>
#include <stdexcept>

namespace Pelorvane {

inline uint32_t checkedRange(uint64_t value, uint64_t maximum) {
  if (value > maximum) throw std::runtime_error("Assert_Range: Overflowing range");
  return static_cast<uint32_t>(value);
}
inline uint8_t checkedU8(uint64_t value) { return static_cast<uint8_t>(checkedRange(value, 0xFF)); }
inline uint16_t checkedU16(uint64_t value) {
  return static_cast<uint16_t>(checkedRange(value, 0xFFFF));
}

}  // namespace Pelorvane
