/*
 * Works on plain buffer records whose storage is either allocated here or lent by the caller. The
 * writers add at the record's length and report a lack of room instead of growing. Some copy what
 * fits, while others write nothing unless the whole item fits, so a caller must know which kind it
 * uses before going on after an error. Apart from checks on the storage pointer, the record itself
 * must be valid.
 */
#include "foundation/PeloBufFunctions.h"

#include <cstdlib>
#include <cstring>

namespace Pelorvane {
namespace {

// Gives 0 rather than a huge wrapped number if a record's length exceeds its capacity.
uint64_t room(const PeloBuf_s* b) { return b->capacity > b->length ? b->capacity - b->length : 0; }

void terminateIfRoom(PeloBuf_s* b) {
  if (b->data != nullptr && b->length < b->capacity) b->data[b->length] = 0;
}

}  // namespace

// The record is overwritten without freeing, so storage it already owns must be released first.
int32_t peloBufAlloc(PeloBuf_s* buffer, uint64_t capacity) {
  *buffer = {};
  if (capacity == 0) return ZVR_OK;
  buffer->data = static_cast<uint8_t*>(std::malloc(capacity));
  if (buffer->data == nullptr) return ZVR_ALLOC_FAILED;
  buffer->capacity = capacity;
  return ZVR_OK;
}

int32_t peloBufAllocFilled(PeloBuf_s* buffer, uint8_t fill, uint64_t capacity) {
  const int32_t result = peloBufAlloc(buffer, capacity);
  // Null covers both a failed allocation and a capacity of 0, which is a success.
  if (buffer->data == nullptr) return result;
  std::memset(buffer->data, fill, capacity);
  buffer->length = capacity;
  return ZVR_OK;
}

// The memory is borrowed and counts as already filled. It must outlive the record, and peloBufFree
// may be used only if it came from malloc.
void peloBufAttach(PeloBuf_s* buffer, void* memory, uint64_t size) {
  *buffer = {size, size, 0, static_cast<uint8_t*>(memory)};
}

void peloBufAttachEmpty(PeloBuf_s* buffer, void* memory, uint64_t capacity) {
  *buffer = {0, capacity, 0, static_cast<uint8_t*>(memory)};
}

int32_t peloBufFree(PeloBuf_s* buffer) {
  std::free(buffer->data);
  *buffer = {};
  return ZVR_OK;
}

int32_t peloBufClear(PeloBuf_s* buffer) {
  buffer->length = 0;
  buffer->timestamp = 0;
  return ZVR_OK;
}

int32_t peloBufPutByte(PeloBuf_s* buffer, uint8_t b) {
  if (buffer->data == nullptr || room(buffer) == 0) return ZVR_BUFFER_FULL;
  buffer->data[buffer->length++] = b;
  return ZVR_OK;
}

int32_t peloBufPutBytes(PeloBuf_s* buffer, const void* bytes, uint64_t n) {
  if (n == 0) return ZVR_OK;
  if (buffer->data == nullptr) return ZVR_BUFFER_FULL;
  if (bytes == nullptr) return ZVR_MISSING_OBJECT;
  // Copies as much as fits and keeps it, even when the result is ZVR_TRUNCATED.
  const uint64_t fitting = n < room(buffer) ? n : room(buffer);
  std::memcpy(buffer->data + buffer->length, bytes, fitting);
  buffer->length += fitting;
  return fitting == n ? ZVR_OK : ZVR_TRUNCATED;
}

int32_t peloBufPutLauString(PeloBuf_s* buffer, const char* text, uint64_t n) {
  if (buffer->data == nullptr) return ZVR_BUFFER_FULL;
  if (text == nullptr) n = 0;
  // One trailing NUL counted by the caller is dropped.
  if (n > 0 && text[n - 1] == '\0') --n;
  // The length byte counts itself and the encoding byte.
  if (n + 2 > 255 || room(buffer) < n + 2) return ZVR_TRUNCATED;
  // "abc" is stored as 5, 1, a, b, c. One length byte limits the text to 253 bytes, and a longer
  // one is refused whole.
  buffer->data[buffer->length++] = static_cast<uint8_t>(n + 2);
  buffer->data[buffer->length++] = 1;
  if (n > 0) std::memcpy(buffer->data + buffer->length, text, n);
  buffer->length += n;
  return ZVR_OK;
}

// Width 3 turns 7 into 007. A width below the natural length keeps only the low digits, so 1234 at
// width 2 gives 34.
int32_t peloBufPutDecimal(PeloBuf_s* buffer, uint32_t value, int32_t width, uint32_t* count) {
  char digits[12];
  int natural = 0;
  do {
    digits[natural++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  // Positions beyond the value's own digits are leading zeros.
  const int total = width > 0 ? width : natural;
  int32_t result = ZVR_OK;
  uint32_t written = 0;
  for (int i = total - 1; i >= 0; --i) {
    result = peloBufPutByte(buffer, i < natural ? static_cast<uint8_t>(digits[i]) : '0');
    // Digits already written stay in the buffer; the count tells the caller how many.
    if (result != ZVR_OK) break;
    ++written;
  }
  if (count != nullptr) *count = written;
  terminateIfRoom(buffer);
  return result;
}

int32_t peloBufPutScaledDecimal(PeloBuf_s* buffer, const ReposValue_s* value, int8_t exponent) {
  if (value == nullptr) return ZVR_MISSING_OBJECT;
  // Rescaling works on a copy, so the caller's value is untouched.
  ReposValue_s scaled = *value;
  if (scaled.status <= 2 && scaled.multiplier != 0) valueRescale(&scaled, exponent);

  // Magnitude digits, least significant first; a full 64-bit magnitude and a sign, so a
  // negative or large value reads as itself.
  char digits[20];
  int count = 0;
  // Negating as unsigned avoids signed overflow for the smallest int64_t, whose magnitude has 19
  // digits.
  uint64_t magnitude = scaled.mantissa < 0 ? 0 - static_cast<uint64_t>(scaled.mantissa)
                                           : static_cast<uint64_t>(scaled.mantissa);
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);

  // Restoring this record takes back the length; the bytes written past it no longer count.
  const PeloBuf_s before = *buffer;
  auto put = [&](char c) { return peloBufPutByte(buffer, static_cast<uint8_t>(c)); };
  // The point goes where the value's own exponent puts it, so an unusable value that was not
  // rescaled still reads as its record says.
  const int power = scaled.exponent;
  int32_t result = scaled.mantissa < 0 ? put('-') : ZVR_OK;
  const int fraction = power < 0 ? -power : 0;
  // Integer digits: those above the point, or a single 0; then trailing zeros of a positive
  // exponent.
  for (int i = count - 1; result == ZVR_OK && i >= fraction; --i) result = put(digits[i]);
  if (result == ZVR_OK && count <= fraction) result = put('0');
  for (int i = 0; result == ZVR_OK && i < power; ++i) result = put('0');
  if (result == ZVR_OK && fraction > 0) result = put('.');
  for (int i = fraction - 1; result == ZVR_OK && i >= 0; --i) {
    // Positions above the value's own digits become zeros, so -5 at exponent -2 reads -0.05.
    result = put(i < count ? digits[i] : '0');
  }
  if (result != ZVR_OK) *buffer = before;  // no half-written number
  return result;
}

int32_t peloBufAppendBuf(PeloBuf_s* buffer, const PeloBuf_s* other) {
  if (buffer->data == nullptr) return ZVR_BUFFER_FULL;
  if (other == nullptr || other->length == 0) return ZVR_OK;
  if (room(buffer) < other->length) return ZVR_TRUNCATED;
  // memmove allows the source to overlap the destination storage.
  std::memmove(buffer->data + buffer->length, other->data, other->length);
  buffer->length += other->length;
  return ZVR_OK;
}

int32_t peloBufWriteAt(PeloBuf_s* buffer, uint64_t* position, uint8_t b) {
  if (buffer->data == nullptr) return ZVR_BUFFER_FULL;
  // Only bytes already written can be replaced, and the position advances only on success.
  if (*position >= buffer->length) return ZVR_SHORT_DATA;
  buffer->data[(*position)++] = b;
  return ZVR_OK;
}

}  // namespace Pelorvane
