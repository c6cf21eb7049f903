/*
 * Owns a growable byte block from the C allocator, together with its fill level and a time stamp.
 * append and assign enlarge the block when needed, while the integer and text writers stay within
 * the room there is. The methods keep the length at or below the capacity, and the room
 * calculations rely on that. Growing can move the block, so pointers taken from data() or
 * cString() do not survive it.
 */
#include "foundation/PeloBuf.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/Tick.h"

namespace Pelorvane {
namespace {

// malloc(0) may return a non-null pointer; returning null keeps "no storage" a single state.
uint8_t* allocate(uint64_t n) { return n == 0 ? nullptr : static_cast<uint8_t*>(std::malloc(n)); }

// Formats into `room` bytes at `out`; the length added is the formatted length cut to `room`.
int formatInto(uint8_t* out, uint64_t room, uint64_t& length, const char* fmt, va_list args) {
  const int n = std::vsnprintf(reinterpret_cast<char*>(out), room, fmt, args);
  // With 4 bytes of room, "abcdef" is stored as "abc" and a NUL; vsnprintf returns 6 and the
  // length grows by 4.
  if (n > 0) length += static_cast<uint64_t>(n) < room ? static_cast<uint64_t>(n) : room;
  return n;
}

}  // namespace

PeloBuf::PeloBuf() : body_{0, 0, getTickMs(), nullptr} {}

PeloBuf::PeloBuf(uint64_t capacity) : body_{0, 0, getTickMs(), allocate(capacity)} {
  if (body_.data != nullptr) body_.capacity = capacity;
}

PeloBuf::PeloBuf(const void* data, uint64_t size, uint64_t capacity) : PeloBuf() {
  if (data == nullptr) size = 0;
  // Room for every byte given, even when the caller asked for less.
  const uint64_t room = size > capacity ? size : capacity;
  body_.data = allocate(room);
  if (body_.data == nullptr) return;
  body_.capacity = room;
  if (size > 0) std::memcpy(body_.data, data, size);
  body_.length = size;
}

PeloBuf::~PeloBuf() {
  std::free(body_.data);
  body_ = {};
}

void PeloBuf::assign(const PeloBuf_s& source) {
  if (&source == &body_) return;
  if (body_.capacity < source.length) {
    // The old bytes are about to be replaced, so a fresh block avoids the copy realloc might make.
    std::free(body_.data);
    const uint64_t room = source.capacity > source.length ? source.capacity : source.length;
    body_.data = allocate(room);
    body_.capacity = body_.data != nullptr ? room : 0;
  }
  // Reached when allocation failed, and also when neither side has storage.
  if (body_.data == nullptr) {
    body_.length = 0;
    body_.capacity = 0;
    body_.timestamp = source.timestamp;
    return;
  }
  if (source.length > 0) std::memcpy(body_.data, source.data, source.length);
  body_.length = source.length;
  body_.timestamp = source.timestamp;
}

int32_t PeloBuf::reserve(uint64_t n) {
  // Freed explicitly, because realloc with size 0 differs between C libraries.
  if (n == 0) {
    std::free(body_.data);
    body_.data = nullptr;
  } else {
    auto* grown = static_cast<uint8_t*>(std::realloc(body_.data, n));
    if (grown == nullptr) return ZVR_ALLOC_FAILED;
    body_.data = grown;
  }
  body_.capacity = n;
  if (body_.length > n) body_.length = n;
  return ZVR_OK;
}

void PeloBuf::clear() {
  body_.length = 0;
  body_.timestamp = 0;
}

int32_t PeloBuf::append(const void* bytes, uint64_t n) {
  if (n == 0) return ZVR_OK;
  if (bytes == nullptr) return ZVR_MISSING_OBJECT;
  const uint64_t needed = body_.length + n;
  if (needed > body_.capacity) {
    // A failed realloc leaves the old block valid, so the result is checked before it replaces the
    // pointer. The source must not lie inside this buffer, since the block may move.
    auto* grown = static_cast<uint8_t*>(std::realloc(body_.data, needed));
    if (grown == nullptr) return ZVR_ALLOC_FAILED;
    body_.data = grown;
    body_.capacity = needed;
  }
  std::memcpy(body_.data + body_.length, bytes, n);
  body_.length = needed;
  return ZVR_OK;
}

int32_t PeloBuf::appendU32LE(uint32_t value) {
  if (body_.data == nullptr || body_.capacity - body_.length < 4) return ZVR_BUFFER_FULL;
  // 0x01020304 is stored as 04 03 02 01.
  for (int i = 0; i < 4; ++i) body_.data[body_.length++] = static_cast<uint8_t>(value >> (8 * i));
  return ZVR_OK;
}

const char* PeloBuf::cString() {
  if (body_.length >= body_.capacity) return "";
  // The NUL is not counted in the length, so the next append overwrites it.
  body_.data[body_.length] = 0;
  return reinterpret_cast<const char*>(body_.data);
}

int PeloBuf::format(const char* fmt, ...) {
  body_.length = 0;
  body_.timestamp = 0;
  if (body_.capacity == 0) return 0;
  va_list args;
  va_start(args, fmt);
  const int n = formatInto(body_.data, body_.capacity, body_.length, fmt, args);
  va_end(args);
  return n;
}

int PeloBuf::appendFormat(const char* fmt, ...) {
  if (body_.length >= body_.capacity) return 0;
  va_list args;
  va_start(args, fmt);
  const int n =
      formatInto(body_.data + body_.length, body_.capacity - body_.length, body_.length, fmt, args);
  va_end(args);
  return n;
}

int32_t PeloBuf::returnBufferFullError() { return ZVR_BUFFER_FULL; }

}  // namespace Pelorvane
