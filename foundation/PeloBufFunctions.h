// C-style functions of the device library on the plain PeloBuf_s record. Results are 0 or a
// negative ZVRErrorCode_e: -1398 no storage or full, -1389 only part (or none) fitted. Buffers
// made by peloBufAttach/peloBufAttachEmpty view caller memory and must not be freed here.
#pragma once

#include <cstdint>

#include "foundation/PeloBuf.h"
#include "foundation/ReposValue.h"

namespace Pelorvane {

// `capacity` bytes (none when 0); length and timestamp 0. -1394 (capacity 0) when out of memory.
int32_t peloBufAlloc(PeloBuf_s* buffer, uint64_t capacity);
// `capacity` bytes all `fill`, length = capacity.
int32_t peloBufAllocFilled(PeloBuf_s* buffer, uint8_t fill, uint64_t capacity);
// A view of `size` bytes already in caller memory.
void peloBufAttach(PeloBuf_s* buffer, void* memory, uint64_t size);
// An empty view of `capacity` bytes of caller memory.
void peloBufAttachEmpty(PeloBuf_s* buffer, void* memory, uint64_t capacity);
int32_t peloBufFree(PeloBuf_s* buffer);
int32_t peloBufClear(PeloBuf_s* buffer);

int32_t peloBufPutByte(PeloBuf_s* buffer, uint8_t b);
// Copies as many bytes as fit; -1389 when not all did.
int32_t peloBufPutBytes(PeloBuf_s* buffer, const void* bytes, uint64_t n);
// NMEA 2000 length-and-encoding text: n + 2, 1, the text (a final NUL dropped). All or nothing.
int32_t peloBufPutLauString(PeloBuf_s* buffer, const char* text, uint64_t n);
// Decimal digits of `value`: exactly `width` when positive (low-order digits, leading zeros),
// else the natural count. Digits that fitted stay; `count` (when given) gets how many. A NUL
// follows when there is room, not counted in the length.
int32_t peloBufPutDecimal(PeloBuf_s* buffer, uint32_t value, int32_t width, uint32_t* count);
// The value as decimal text, rescaled to `exponent` first when usable (status <= 2, multiplier
// not 0): e.g. 123.45, 0.05, -7, 500. All or nothing; the caller's record is not changed.
int32_t peloBufPutScaledDecimal(PeloBuf_s* buffer, const ReposValue_s* value, int8_t exponent);
// All of `other` or nothing (-1389).
int32_t peloBufAppendBuf(PeloBuf_s* buffer, const PeloBuf_s* other);
// Overwrites the byte at *position (below the length) and advances it; -1396 otherwise.
int32_t peloBufWriteAt(PeloBuf_s* buffer, uint64_t* position, uint8_t b);

}  // namespace Pelorvane
