// Builds the proprietary tunnel sentence around a RUV message for tests: the message and a byte
// that makes the sum zero, armoured six bits to a character.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Pelorvane::Testing {

inline std::string sixBitArmour(const std::vector<uint8_t>& bytes) {
  std::string out;
  uint32_t bits = 0;
  int held = 0;
  for (uint8_t b : bytes) {
    bits = (bits << 8) | b;
    held += 8;
    while (held >= 6) {
      const uint32_t v = (bits >> (held - 6)) & 0x3F;
      out += static_cast<char>(v < 40 ? v + 48 : v + 56);
      held -= 6;
    }
  }
  if (held > 0) {
    const uint32_t v = (bits << (6 - held)) & 0x3F;
    out += static_cast<char>(v < 40 ? v + 48 : v + 56);
  }
  return out;
}

// "!PZVRB,1,1," + payload; `sumError` is added to the checksum byte.
inline std::string tunnelText(std::vector<uint8_t> inner, uint8_t sumError = 0) {
  uint8_t sum = 0;
  for (uint8_t b : inner) sum = static_cast<uint8_t>(sum + b);
  inner.push_back(static_cast<uint8_t>(-sum + sumError));
  return "!PZVRB,1,1," + sixBitArmour(inner);
}

// The text as a sentence message (0x9D, length, text).
inline std::vector<uint8_t> sentenceMessage(const std::string& text) {
  std::vector<uint8_t> m{0x9D, static_cast<uint8_t>(text.size())};
  m.insert(m.end(), text.begin(), text.end());
  return m;
}

}  // namespace Pelorvane::Testing
