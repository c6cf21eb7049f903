// Little-endian reads from a PeloBuf_s with a sticky error: read a whole record, then test
// error() once. Reads never touch bytes at or past the buffer's length; a short read gives zeros
// for the missing bytes and sets -1396, which stays until reset. One thread at a time; the
// buffer must outlive the reader.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/PeloBuf.h"

namespace Pelorvane {

class ByteReader {
 public:
  ByteReader() = default;
  explicit ByteReader(const PeloBuf_s& buffer) : buffer_(&buffer) {}
  // Starts at min(buffer length, start).
  ByteReader(const PeloBuf_s& buffer, uint64_t start);

  // No buffer, position 0, error 0.
  void reset();
  // Position = p when p is below the length; else error -1396 and the position stays.
  void seek(uint64_t p);
  // Past the length: the position becomes the length and -1396 is returned (and kept).
  int32_t skip(uint64_t n);

  uint8_t readU8();
  uint16_t readU16();
  uint32_t readU32();
  // As readU32, and a position already past the length sets the error too.
  uint32_t readU32Checked();

  // The unread bytes; past the length: pointer to the start, count 0, -1397.
  int32_t remaining(const uint8_t*& pointer, uint64_t& count) const;

  int32_t error() const { return error_; }
  uint64_t position() const { return position_; }

 private:
  uint64_t length() const { return buffer_ != nullptr ? buffer_->length : 0; }
  uint32_t readLittleEndian(int n, bool checked);

  const PeloBuf_s* buffer_ = nullptr;
  uint64_t position_ = 0;
  int32_t error_ = 0;
};

// Unchecked reads at a byte position; the caller guarantees the bytes exist.
uint16_t readU16BE(const uint8_t* bytes, size_t position);
uint32_t readU32LE(const uint8_t* bytes, size_t position);
uint64_t readU64LE(const uint8_t* bytes, size_t position);

}  // namespace Pelorvane
