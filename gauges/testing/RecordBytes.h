// Test support: a gauge's device record as bytes, and little-endian values read out of it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gauges/catalogue/IGauge.h"

namespace Pelorvane::Testing {

// The record, or empty when the gauge gives none (then the length must be left untouched).
inline std::optional<std::vector<uint8_t>> recordOf(const IGauge& gauge, const std::string& name) {
  constexpr uint32_t kUntouched = 0xA5A5A5A5;
  uint32_t length = kUntouched;
  auto record = gauge.toDeviceRecord(name, length);
  if (!record) {
    EXPECT_EQ(length, kUntouched) << "length changed without a record";
    return std::nullopt;
  }
  return std::vector<uint8_t>(record.get(), record.get() + length);
}

inline int64_t int64At(const std::vector<uint8_t>& bytes, size_t offset) {
  uint64_t value = 0;
  for (size_t i = 0; i < 8; ++i) value |= uint64_t{bytes.at(offset + i)} << (8 * i);
  return static_cast<int64_t>(value);
}

inline std::vector<uint8_t> hexBytes(const std::string& text) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < text.size();) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    bytes.push_back(static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    i += 2;
  }
  return bytes;
}

}  // namespace Pelorvane::Testing
