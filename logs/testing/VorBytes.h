// Byte builders for log tests: BDTP envelopes, armoured sentences and hand-made VOR files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace Pelorvane::testing {

using Bytes = std::vector<uint8_t>;

inline Bytes textBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A RUV message (id, length field, payload) in a BDTP envelope with a zero-sum checksum;
// checksumError is added to the checksum byte.
inline Bytes envelope(const Bytes& message, int checksumError = 0) {
  Bytes out = {0x10, 0x02};
  uint8_t sum = 0;
  auto put = [&](uint8_t b) {
    out.push_back(b);
    if (b == 0x10) out.push_back(b);
  };
  for (uint8_t b : message) {
    put(b);
    sum = static_cast<uint8_t>(sum + b);
  }
  put(static_cast<uint8_t>(-sum + checksumError));
  out.push_back(0x10);
  out.push_back(0x03);
  return out;
}

// The six-bit armour of bytes followed by their zero-sum checksum byte.
inline std::string armour(Bytes bytes) {
  uint8_t sum = 0;
  for (uint8_t b : bytes) sum = static_cast<uint8_t>(sum + b);
  bytes.push_back(static_cast<uint8_t>(-sum));
  std::string out;
  uint32_t bits = 0;
  int count = 0;
  auto put = [&](int v) { out += static_cast<char>(v < 40 ? 0x30 + v : 0x60 + v - 40); };
  for (uint8_t b : bytes) {
    bits = bits << 8 | b;
    count += 8;
    while (count >= 6) {
      count -= 6;
      put((bits >> count) & 0x3F);
    }
  }
  if (count > 0) put((bits << (6 - count)) & 0x3F);
  return out;
}

// A sentence "$BODY*hh\r\n" (or '!') with its checksum; body starts after the '$' or '!'.
inline std::string sentence(char start, const std::string& body) {
  uint8_t sum = 0;
  for (char c : body) sum ^= static_cast<uint8_t>(c);
  static const char* hex = "0123456789ABCDEF";
  return std::string(1, start) + body + "*" + hex[sum >> 4] + hex[sum & 15] + "\r\n";
}

// A RUV 0x93 frame: an NMEA 2000 message with the gateway's time stamp.
inline Bytes ruv93(uint32_t pgn, uint8_t source, uint32_t timeMs, const Bytes& data,
                   uint8_t priority = 2, uint8_t destination = 255) {
  Bytes m = {0x93,
             static_cast<uint8_t>(11 + data.size()),
             priority,
             static_cast<uint8_t>(pgn),
             static_cast<uint8_t>(pgn >> 8),
             static_cast<uint8_t>(pgn >> 16),
             destination,
             source};
  for (int i = 0; i < 4; ++i) m.push_back(static_cast<uint8_t>(timeMs >> (8 * i)));
  m.push_back(static_cast<uint8_t>(data.size()));
  m.insert(m.end(), data.begin(), data.end());
  return m;
}

// A VOR file written by hand: data bytes escaped, tags framed.
class VorBuilder {
 public:
  VorBuilder& data(const Bytes& bytes) {
    for (uint8_t b : bytes) {
      out_.push_back(b);
      if (b == 0x1B) out_.push_back(b);
    }
    return *this;
  }
  VorBuilder& data(const std::string& text) { return data(textBytes(text)); }
  VorBuilder& raw(const Bytes& bytes) {
    out_.insert(out_.end(), bytes.begin(), bytes.end());
    return *this;
  }
  VorBuilder& tag(uint8_t type, const Bytes& payload) {
    out_.insert(out_.end(), {0x1B, 0x01, type});
    data(payload);
    out_.insert(out_.end(), {0x1B, 0x0A});
    return *this;
  }
  VorBuilder& timeUtc(uint64_t fileTime) {
    Bytes t;
    for (int i = 0; i < 8; ++i) t.push_back(static_cast<uint8_t>(fileTime >> (8 * i)));
    return tag(3, t);
  }
  VorBuilder& version() { return tag(1, {0xEA, 0x03, 0x00, 0x00}); }
  const Bytes& bytes() const { return out_; }
  std::filesystem::path save(const std::filesystem::path& path) const {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(out_.data()),
               static_cast<std::streamsize>(out_.size()));
    return path;
  }

 private:
  Bytes out_;
};

}  // namespace Pelorvane::testing
