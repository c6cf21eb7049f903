// The maker's binary payload into a memory image: a 16-byte header (structure variant
// 0x110000-0x1100FF, data start, data end, one word not interpreted), then segment records (size
// including their 12-byte head, start, end exclusive, alignment bytes, data, filler). Adds one
// block per segment and does not empty the image first. Errors are DesktopErr -193 with the
// segment's numbers in the text. One thread at a time.
#pragma once

#include <cstdint>

namespace Pelorvane {

class IMemBlock;

inline constexpr uint32_t kFirstPayloadVariant = 0x110000;
inline constexpr uint32_t kLastPayloadVariant = 0x1100FF;

class PeloBinaryParser {
 public:
  // Checks the header, then reads the segments (readData).
  void readHeader(const uint8_t* payload, uint64_t length, IMemBlock& image);
  uint32_t structureVariantId() const { return variant_; }

 private:
  void readData(const uint8_t* payload, uint64_t length, IMemBlock& image);

  uint32_t variant_ = 0x7FFFFFFE;
  uint32_t dataStart_ = 0;
  uint32_t dataEnd_ = 0;
  uint32_t spare_ = 0;
};

}  // namespace Pelorvane
