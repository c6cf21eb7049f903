#include "link/LineGather.h"

#include <algorithm>

#include "link/ComPortUart.h"

namespace Pelorvane {

namespace {
using std::chrono::microseconds;
using std::chrono::nanoseconds;

constexpr int64_t kBitsPerByte = 10;  // start bit, 8 data bits, stop bit

nanoseconds byteTimeAt(uint32_t baud) {
  return baud == 0 ? nanoseconds(0) : nanoseconds(kBitsPerByte * 1000000000 / baud);
}

microseconds windowFor(nanoseconds perByte) {
  const auto fill = std::chrono::ceil<microseconds>(
      perByte * static_cast<int64_t>(DeviceLib::ComPortUart::kReadSize));
  return perByte.count() == 0 ? LineGather::kLongest : std::min(LineGather::kLongest, fill);
}
}  // namespace

microseconds LineGather::window(uint32_t baud) { return windowFor(byteTimeAt(baud)); }

nanoseconds LineGather::byteTime(uint32_t baud) const {
  const nanoseconds set = byteTimeAt(baud);
  // A line at its own rate can seem a little faster over a span (a read that left bytes behind
  // starts it); only a pace half as fast again is the line's own.
  if (shownByteTime_ != nanoseconds::max() && shownByteTime_ * 3 < set * 2) return shownByteTime_;
  return set;
}

void LineGather::measurePace(Clock::time_point now, uint64_t bytes) {
  if (spanStart_ == Clock::time_point{}) {
    spanStart_ = now;  // this read's bytes came before the span
    return;
  }
  spanBytes_ += bytes;
  const auto elapsed = now - spanStart_;
  if (elapsed < kPaceSpan) return;
  shownByteTime_ = std::chrono::duration_cast<nanoseconds>(elapsed) /
                   static_cast<int64_t>(std::max<uint64_t>(spanBytes_, 1));
  spanStart_ = now;
  spanBytes_ = 0;
}

[[gnu::hot]] microseconds LineGather::afterRead(Clock::time_point now, uint64_t bytes,
                                                uint32_t baud) {
  if (bytes == 0) {
    gathering_ = false;
    return {};
  }
  measurePace(now, bytes);
  const nanoseconds perByte = byteTime(baud);
  const microseconds span = windowFor(perByte);
  if (!gathering_) {
    gathering_ = lastBlock_ != Clock::time_point{} && now - lastBlock_ <= span &&
                 perByte * static_cast<int64_t>(bytes) < span;
  }
  lastBlock_ = now;
  return gathering_ ? span : microseconds(0);
}

}  // namespace Pelorvane
