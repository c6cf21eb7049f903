// The key-stream constants of the scrambling ciphers (types 3 to 6) and the default AES-256 key of
// type 7. They are this program's own values: every cipher of a type uses the same ones in both
// directions, so a peer or file must have been made with these same values.
#pragma once

#include <array>
#include <cstdint>

namespace Pelorvane::CipherConstants {

extern const std::array<uint8_t, 13> kT3;
inline constexpr uint8_t kS1 = 0xB9;
inline constexpr uint8_t kS2 = 0xAC;

extern const std::array<uint8_t, 565> kT4a;
extern const std::array<uint32_t, 39> kT4b;

extern const std::array<uint8_t, 170> kT5a;
extern const std::array<uint8_t, 28> kT5b;

extern const std::array<uint8_t, 55> kT6;
// The stride a type 6 cipher starts with and starts again at when it has run down.
inline constexpr int32_t kS0 = 7;

// The default of the type 7 key setting (CipherKey.h): 64 hexadecimal digits.
extern const char* const kDefaultAesKeyText;

}  // namespace Pelorvane::CipherConstants
