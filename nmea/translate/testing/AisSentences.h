// Test support: ITU-R M.1371 payloads written field by field, their six-bit armour, the
// checksum a sentence ends with, and the payload bits read back out of received sentences.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace Pelorvane::testing {

// A payload written most significant bit first.
struct AisPayload {
  std::vector<bool> bits;

  AisPayload& put(uint64_t value, uint32_t width) {
    for (uint32_t i = width; i-- > 0;) bits.push_back((value >> i) & 1);
    return *this;
  }
  // Six-bit text, padded with '@'.
  AisPayload& text(const std::string& s, uint32_t chars) {
    for (uint32_t i = 0; i < chars; ++i) {
      const char c = i < s.size() ? s[i] : '@';
      put(static_cast<uint8_t>(c) & 0x3F, 6);
    }
    return *this;
  }
  // The armoured characters and the fill bits of the last one.
  std::string armour(uint32_t* fill) const {
    std::string out;
    for (size_t i = 0; i < bits.size(); i += 6) {
      uint32_t v = 0;
      for (size_t k = 0; k < 6; ++k) v = v << 1 | (i + k < bits.size() && bits[i + k] ? 1 : 0);
      out += static_cast<char>(v < 40 ? v + 48 : v + 56);
    }
    *fill = static_cast<uint32_t>(out.size() * 6 - bits.size());
    return out;
  }
};

// "!AIVDM,..." with the "*hh" of its characters between the start and the star.
inline std::string withChecksum(const std::string& body) {
  uint8_t sum = 0;
  for (size_t i = 1; i < body.size(); ++i) sum ^= static_cast<uint8_t>(body[i]);
  char tail[4];
  std::snprintf(tail, sizeof tail, "*%02X", sum);
  return body + tail;
}

// The comma-separated fields of a sentence, without its checksum.
inline std::vector<std::string> sentenceFields(const std::string& sentence) {
  std::vector<std::string> out(1);
  for (char c : sentence) {
    if (c == '*') break;
    if (c == ',') {
      out.emplace_back();
    } else {
      out.back() += c;
    }
  }
  return out;
}

// The payload bits of VDM/VDO sentences in order: each one's characters, the last one's fill
// bits taken off.
inline std::vector<bool> payloadBitsOf(const std::vector<std::string>& sentences) {
  std::vector<bool> bits;
  uint32_t fill = 0;
  for (const std::string& s : sentences) {
    const std::vector<std::string> f = sentenceFields(s);
    if (f.size() < 7) return {};
    for (char ch : f[5]) {
      const auto c = static_cast<uint32_t>(static_cast<uint8_t>(ch));
      const uint32_t v = (c >= 96 ? c - 56 : c - 48) & 0x3F;
      for (uint32_t k = 6; k-- > 0;) bits.push_back((v >> k) & 1);
    }
    fill = f[6].empty() ? 0 : static_cast<uint32_t>(f[6][0] - '0');
  }
  bits.resize(bits.size() >= fill ? bits.size() - fill : 0);
  return bits;
}

}  // namespace Pelorvane::testing
