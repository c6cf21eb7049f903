/*
 * Walks an ESP32 application image once from front to back and copies its segments into a memory
 * image. take() is the one place that moves the read position through header, segments, padding
 * and digest, so each read is checked against the payload's end. The XOR checksum grows while
 * segments are added and is compared afterwards, so an error can leave the image partly filled.
 * isParsed() turns true only after the last check has passed.
 */
#include "programming/files/ELF2BinaryParser.h"

#include <fmt/format.h>
#include <mbedtls/sha256.h>

#include <cstring>

#include "foundation/ByteReader.h"
#include "foundation/DesktopErr.h"
#include "programming/files/IMemBlock.h"

namespace Pelorvane {
namespace {

constexpr const char* kOrigin = "ELF2BinaryParser::parse";
// Start value of the XOR; an image without segment data must therefore store 0xEF itself as its
// checksum.
constexpr uint8_t kChecksumSeed = 0xEF;

}  // namespace

const uint8_t* ELF2BinaryParser::take(uint64_t n, const char* whatRunsOut) {
  // The position is compared first because dataStart may lie past the end, where the subtraction
  // would wrap. Comparing n with the difference avoids an overflowing sum.
  if (position_ > length_ || n > length_ - position_) throw DesktopErr(-193, whatRunsOut, kOrigin);
  const uint8_t* at = payload_ + position_;
  position_ += n;
  return at;
}

void ELF2BinaryParser::parse(const uint8_t* payload, uint64_t length, IMemBlock& image,
                             bool headerPresent) {
  // Returns before any reset, so the image and the results of an earlier parse stay as they were.
  if (payload == nullptr || length == 0) return;
  payload_ = payload;
  length_ = length;
  position_ = 0;
  segmentCount_ = 0;
  padding_.clear();
  footer_.clear();
  parsed_ = false;
  header_ = SegmentPayloadHeader();
  if (headerPresent) {
    readSegmentPayloadHeader(payload, length, header_, "ELF2BinaryParser::readHeader");
  }

  constexpr const char* kShortHeader =
      "Firmware parser reached end of file while reading a segment header";
  position_ = header_.dataStart;
  // Read before the image is cleared: a payload too short for this header leaves the old image
  // intact.
  std::memcpy(imageHeader_.data(), take(24, kShortHeader), 24);
  image.clear();

  const uint32_t count = imageHeader_[1];
  // The segment table has room for sixteen.
  if (count > kMaxSegments) {
    throw DesktopErr(
        -193, fmt::format("Bad ELF2 File - {} segments, at most {} allowed", count, kMaxSegments),
        kOrigin);
  }
  uint8_t checksum = kChecksumSeed;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* head = take(8, kShortHeader);
    const uint32_t address = readU32LE(head, 0);
    const uint32_t size = readU32LE(head, 4);
    const uint64_t remaining = length_ - position_;
    if (size > remaining) {
      throw DesktopErr(-193,
                       fmt::format("Firmware segment 0x{:08X}..0x{:08X} ({} payload bytes) extends "
                                   "beyond end of file ({} bytes remaining)",
                                   address, uint64_t{address} + size, size, remaining),
                       kOrigin);
    }
    // The sum is taken in 64 bits so that it can't wrap: 0xFFFFFFF0 + 0x10 gives 0x100000000 and
    // is refused.
    if (uint64_t{address} + size > 0xFFFFFFFFull) {
      throw DesktopErr(-193,
                       fmt::format("Firmware segment at 0x{:08X} of {} bytes runs past the 32-bit "
                                   "address space",
                                   address, size),
                       kOrigin);
    }
    // Recorded before the data is taken, while position_ still points at its first byte. Entries
    // from segmentCount_ upwards may stem from an earlier parse.
    segments_[i] = {address, size, position_};
    segmentCount_ = i + 1;
    const uint8_t* data = take(size, kShortHeader);
    for (uint32_t k = 0; k < size; ++k) checksum ^= data[k];
    image.addBlock(address, size, data);
  }

  // Yields 1 to 16, never 0, so there is room for the checksum byte: position 40 gives 8, position
  // 48 gives 16.
  const uint64_t paddingLength = 16 - position_ % 16;
  const uint8_t* padding = take(paddingLength, "Bad ELF2 File - Checksum mismatch");
  padding_.assign(padding, padding + paddingLength);
  if (padding_.back() != checksum)
    throw DesktopErr(-193, "Bad ELF2 File - Checksum mismatch", kOrigin);

  const bool hasDigest = imageHeader_[23] == 1;
  if (hasDigest) {
    std::memcpy(digest_.data(), take(32, "Bad ELF2 File - Validity hash (SHA-256) mismatch"), 32);
  }
  const uint64_t remaining = length_ - position_;
  if (remaining > kMaxFooter) {
    throw DesktopErr(-193, "Bad ELF2 File - Footer remaining size too big", kOrigin);
  }
  footer_.assign(payload_ + position_, payload_ + length_);
  position_ = length_;

  // Further footer bytes follow the digest unchecked, as the image format has it.
  if (hasDigest && remaining == 0) {
    uint8_t hash[32];
    // With nothing after the digest, the hashed bytes run from dataStart to the digest's first
    // byte. The final 0 selects SHA-256 rather than SHA-224.
    mbedtls_sha256_ret(payload_ + header_.dataStart, length_ - 32 - header_.dataStart, hash, 0);
    if (std::memcmp(hash, digest_.data(), 32) != 0) {
      throw DesktopErr(-193, "Bad ELF2 File - Validity hash (SHA-256) mismatch", kOrigin);
    }
  }
  parsed_ = true;
}

}  // namespace Pelorvane
