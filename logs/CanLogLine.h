// Lines of text CAN logs written by other logging tools, turned into RUV 0x95 frame bytes:
//   "hh:mm:ss.ddd R 09F80123 0102030405060708" (also hhmmss[.ddd]; 'T' for transmitted) and
//   "Rx 123456 09 F8 01 23 01 02 03 04 05 06 07 08".
// Pure functions, callable from any thread. Results: 0, or -1998 (null argument), -1397 (too
// long, or the output is too small), -2 (too short), -496 (the text does not match).
#pragma once

#include <cstddef>
#include <cstdint>

namespace Pelorvane {

inline constexpr uint8_t kRuvCanFrame = 0x95;
inline constexpr size_t kRuvCanFrameMax = 16;

// Blanks and control characters are ignored; at most 8 data bytes fit a 16-byte output. timeMs
// receives the line's time of day in milliseconds; the frame carries its low 16 bits.
int parseRawLogLine(const char* text, size_t length, uint8_t* out, size_t outCapacity,
                    uint32_t* timeMs);

// Exactly twelve hex byte pairs after the number (identifier, most significant first, then eight
// data bytes); timeMs receives the number.
int parseRxTxLogLine(const char* text, size_t length, uint8_t* out, size_t outCapacity,
                     uint32_t* timeMs);

}  // namespace Pelorvane
