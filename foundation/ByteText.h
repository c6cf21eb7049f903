// Bytes to hexadecimal or decimal text and hexadecimal text back to bytes, for message and boot
// information displays, programmer logs and images given as hex text. Plain functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Pelorvane {

// '0'-'9' and 'A'-'F' only.
bool isUpperHexDigit(char c);

// Two upper-case digits and a NUL into `out` (3 bytes).
void byteToHex(char* out, uint8_t byte);

// Either case; a character that is no hex digit counts as 0.
uint8_t hexPairToByte(char high, char low);

// Eight characters, most significant digit first; a non-digit counts as 0.
uint32_t hex8ToU32(const char* text);

// Each byte as prefix (when given) + two upper-case digits, the separator (when given) between.
// Gives "None" for no bytes, "<Zero size array>" for count 0 and "ERROR: ARRAY SIZE > 1000!"
// above 1000 bytes.
std::string bytesToHexText(const uint8_t* bytes, size_t count, const char* prefix,
                           const char* separator);

// Each byte as prefix (when given) + unsigned decimal + suffix (when given), the suffix after the
// last too. Empty for count 0 or no bytes.
std::string bytesToDecimalText(const uint8_t* bytes, uint32_t count, const char* prefix,
                               const char* suffix);

}  // namespace Pelorvane
