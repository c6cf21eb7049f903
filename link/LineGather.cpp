#include "link/LineGather.h"

#include <algorithm>

#include "link/ComPortUart.h"

namespace Pelorvane {

namespace {
constexpr uint64_t kBitsPerByte = 10;  // start bit, 8 data bits, stop bit

std::chrono::microseconds lineTime(uint64_t bytes, uint32_t baud) {
  return std::chrono::microseconds(bytes * kBitsPerByte * 1000000 / baud);
}
}  // namespace

std::chrono::microseconds LineGather::window(uint32_t baud) {
  if (baud == 0) return kLongest;
  return std::min(kLongest, lineTime(DeviceLib::ComPortUart::kReadSize, baud));
}

std::chrono::microseconds LineGather::afterRead(Clock::time_point now, uint64_t bytes,
                                                uint32_t baud) {
  if (bytes == 0) {
    gathering_ = false;
    return {};
  }
  const std::chrono::microseconds span = window(baud);
  if (!gathering_) {
    gathering_ = lastBlock_ != Clock::time_point{} && now - lastBlock_ <= span &&
                 (baud == 0 || lineTime(bytes, baud) < span);
  }
  lastBlock_ = now;
  return gathering_ ? span : std::chrono::microseconds(0);
}

}  // namespace Pelorvane
