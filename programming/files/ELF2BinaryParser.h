// The ELF-derived payload into a memory image: the binary payload's 16-byte header, then at data
// start an ESP32 application image (24-byte image header with the segment count in byte 1 and a
// digest flag in byte 23; segments of address, length and data; padding to a 16-byte boundary
// whose last byte is the XOR checksum; the SHA-256 digest when flagged; at most 8192 further
// footer bytes). The image is emptied, then one block added per segment. Errors are DesktopErr
// -193. A payload without the digest flag is taken without a hash test. One thread at a time.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "programming/files/PeloBinaryParser.h"

namespace Pelorvane {

class IMemBlock;

class ELF2BinaryParser {
 public:
  static constexpr uint32_t kMaxSegments = 16;
  static constexpr uint64_t kMaxFooter = 8192;

  struct Segment {
    uint32_t address;
    uint32_t length;
    uint64_t position;  // of the data in the payload
  };

  void parse(const uint8_t* payload, uint64_t length, IMemBlock& image, bool headerPresent = true);
  uint32_t structureVariantId() const { return header_.variant; }

  bool isParsed() const { return parsed_; }
  uint32_t segmentCount() const { return segmentCount_; }
  const Segment& segment(uint32_t i) const { return segments_[i]; }
  const std::vector<uint8_t>& footer() const { return footer_; }

 private:
  // The next n bytes; DesktopErr when the payload ends first.
  const uint8_t* take(uint64_t n, const char* whatRunsOut);

  const uint8_t* payload_ = nullptr;
  uint64_t length_ = 0;
  uint64_t position_ = 0;
  SegmentPayloadHeader header_;
  std::array<uint8_t, 24> imageHeader_{};
  std::array<Segment, kMaxSegments> segments_{};
  uint32_t segmentCount_ = 0;
  std::vector<uint8_t> padding_;
  std::array<uint8_t, 32> digest_{};
  std::vector<uint8_t> footer_;
  bool parsed_ = false;
};

}  // namespace Pelorvane
