/*
 * Walks a position through a borrowed buffer and assembles integers from single bytes, so the
 * host's byte order does not matter. The length is looked up again on each call and counts as 0
 * without a buffer, which keeps the null pointer from being read. Failures are recorded in one
 * error field that later successes leave alone.
 */
#include "foundation/ByteReader.h"

namespace Pelorvane {

ByteReader::ByteReader(const PeloBuf_s& buffer, uint64_t start)
    : buffer_(&buffer), position_(start < buffer.length ? start : buffer.length) {}

void ByteReader::reset() {
  buffer_ = nullptr;
  position_ = 0;
  error_ = 0;
}

void ByteReader::seek(uint64_t p) {
  // Seeking to the length itself is refused, although skip and the reads may end there.
  if (p < length()) {
    position_ = p;
  } else {
    error_ = ZVR_SHORT_DATA;
  }
}

int32_t ByteReader::skip(uint64_t n) {
  // The first test must come first, or the subtraction would wrap. Comparing n with the bytes left
  // also avoids an overflow in position_ + n.
  if (position_ > length() || n > length() - position_) {
    position_ = length();
    error_ = ZVR_SHORT_DATA;
    return ZVR_SHORT_DATA;
  }
  position_ += n;
  return ZVR_OK;
}

uint8_t ByteReader::readU8() {
  if (position_ >= length()) {
    error_ = ZVR_SHORT_DATA;
    return 0;
  }
  return buffer_->data[position_++];
}

uint32_t ByteReader::readLittleEndian(int n, bool checked) {
  // The buffer may have shrunk under the reader; a position past the end reads nothing.
  if (position_ > length()) {
    if (checked) error_ = ZVR_SHORT_DATA;
    return 0;
  }
  const uint64_t left = length() - position_;
  int taken = n;
  // With 01 02 03 left and n = 4, three bytes are taken and the value is 0x030201. This sets the
  // error whatever `checked` says.
  if (left < static_cast<uint64_t>(n)) {
    taken = static_cast<int>(left);
    error_ = ZVR_SHORT_DATA;
  }
  uint32_t value = 0;
  for (int i = 0; i < taken; ++i) {
    value |= static_cast<uint32_t>(buffer_->data[position_ + i]) << (8 * i);
  }
  position_ += taken;
  return value;
}

uint16_t ByteReader::readU16() { return static_cast<uint16_t>(readLittleEndian(2, false)); }

uint32_t ByteReader::readU32() { return readLittleEndian(4, false); }

uint32_t ByteReader::readU32Checked() { return readLittleEndian(4, true); }

int32_t ByteReader::remaining(const uint8_t*& pointer, uint64_t& count) const {
  // Without a buffer the result is a null pointer, count 0 and ZVR_OK.
  const uint8_t* start = buffer_ != nullptr ? buffer_->data : nullptr;
  if (position_ > length()) {
    pointer = start;
    count = 0;
    return ZVR_POSITION_PAST_END;
  }
  pointer = start != nullptr ? start + position_ : nullptr;
  count = length() - position_;
  return ZVR_OK;
}

uint16_t readU16BE(const uint8_t* bytes, size_t position) {
  return static_cast<uint16_t>((bytes[position] << 8) | bytes[position + 1]);
}

[[gnu::hot]] uint32_t readU32LE(const uint8_t* bytes, size_t position) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | bytes[position + i];
  return value;
}

uint64_t readU64LE(const uint8_t* bytes, size_t position) {
  uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | bytes[position + i];
  return value;
}

}  // namespace Pelorvane
