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

// The 16-byte header that the binary and the ELF2 payloads start with.
struct SegmentPayloadHeader {
  uint32_t variant = 0x7FFFFFFE;
  uint32_t dataStart = 0;
  uint32_t dataEnd = 0;
  uint32_t spare = 0;
};

// Fills the header as far as it reads; DesktopErr -193 from `origin` for a variant outside
// 0x110000-0x1100FF or a data start equal to the data end.
void readSegmentPayloadHeader(const uint8_t* payload, uint64_t length, SegmentPayloadHeader& header,
                              const char* origin);

class PeloBinaryParser {
 public:
  // Checks the header, then reads the segments (readData).
  void readHeader(const uint8_t* payload, uint64_t length, IMemBlock& image);
  uint32_t structureVariantId() const { return header_.variant; }

 private:
  void readData(const uint8_t* payload, uint64_t length, IMemBlock& image);

  SegmentPayloadHeader header_;
};

}  // namespace Pelorvane
