// The byte buffer every frame, file block and command request travels in. `PeloBuf_s` is the
// plain record handled by the C-style functions (PeloBufFunctions.h); `PeloBuf` is a class whose
// body is exactly that record and which owns its storage (C allocator, so both can hand storage
// to each other). One thread at a time; shared PeloBufs are handed over, not written together.
// Results are 0 or a negative ZVRErrorCode_e.
#pragma once

#include <cstdint>

#include "foundation/ZVRErrorCode.h"

namespace Pelorvane {

struct PeloBuf_s {
  uint64_t length;     // bytes written; also the write position
  uint64_t capacity;   // bytes of storage
  uint32_t timestamp;  // millisecond tick stamp
  uint8_t* data;       // null when there is no storage
};

class PeloBuf {
 public:
  // Empty, no storage; the timestamp is the current tick.
  PeloBuf();
  // `capacity` bytes of storage (none when 0 or when the allocation fails).
  explicit PeloBuf(uint64_t capacity);
  // A copy of `size` bytes in storage of `capacity` bytes, grown to `size` when that is larger.
  PeloBuf(const void* data, uint64_t size, uint64_t capacity);
  PeloBuf(const PeloBuf&) = delete;
  PeloBuf& operator=(const PeloBuf&) = delete;
  virtual ~PeloBuf();

  // Copies another buffer's bytes and timestamp, reallocating only when they do not fit.
  void assign(const PeloBuf_s& source);
  // Storage of exactly n bytes; a length above n is cut to n. -1394 keeps the old storage.
  int32_t reserve(uint64_t n);
  // Length and timestamp 0; storage kept.
  void clear();
  // Grows to exactly the length needed; -1394 when that fails, nothing appended.
  int32_t append(const void* bytes, uint64_t n);
  // Never grows: -1398 when full.
  int32_t appendByte(uint8_t b) {
    if (body_.length >= body_.capacity) return returnBufferFullError();
    body_.data[body_.length++] = b;
    return ZVR_OK;
  }
  // Least significant byte first; never grows: -1398 when fewer than 4 bytes remain.
  int32_t appendU32LE(uint32_t value);
  void setTimestamp(uint32_t timestamp) { body_.timestamp = timestamp; }

  uint8_t* data() { return body_.data; }
  const uint8_t* data() const { return body_.data; }
  uint64_t size() const { return body_.length; }
  uint64_t capacity() const { return body_.capacity; }
  uint32_t timestamp() const { return body_.timestamp; }

  // The bytes as text, NUL written at `length`; "" when the buffer is full.
  const char* cString();
  // printf-style text from the start (length and timestamp 0), cut to the capacity; returns the
  // formatted length or the negative formatting result; 0 with no storage.
  int format(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  // As format, written at `length` into the remaining room; 0 when already full.
  int appendFormat(const char* fmt, ...) __attribute__((format(printf, 2, 3)));

  PeloBuf_s& body() { return body_; }
  const PeloBuf_s& body() const { return body_; }

 private:
  static int32_t returnBufferFullError();

  PeloBuf_s body_;
};

}  // namespace Pelorvane
