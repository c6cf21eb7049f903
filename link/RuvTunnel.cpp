/*
 * Builds and reads the fixed headers that carry one message inside another. The two builders write
 * a 0x94 message into the caller's buffer, while the readers return views into the bytes they are
 * given, so those bytes must outlive the view. The test for a carrier has to succeed before the
 * unwrapping, which checks nothing itself.
 */
#include "link/RuvTunnel.h"

#include <cstring>

#include "nmea/nmea2000/N2KMsg.h"

namespace Pelorvane {

namespace {
constexpr uint64_t kN2kSendHeader = 8;
constexpr uint64_t kTunnelHeader = 15;
constexpr uint64_t kWrapHeader = 10;
}  // namespace

int32_t makeN2kSendMessage(const PeloBuf_s& data, PeloBuf_s& out, uint8_t priority, uint32_t pgn,
                           uint8_t destination, uint8_t extraBits) {
  // Cleared ahead of the checks, so each refusal leaves an empty output. `data` must therefore be
  // another object than `out`, and its bytes must not overlap the buffer, since memcpy copies
  // them.
  out.length = 0;
  const uint64_t n = data.length;
  if (n > kN2kMaxData) return ZVR_N2K_DATA_TOO_LONG;
  if (out.data == nullptr) return ZVR_BUFFER_FULL;
  if (n > 0 && data.data == nullptr) return ZVR_MISSING_OBJECT;
  if (out.capacity < kN2kSendHeader + n) return ZVR_TRUNCATED;
  uint8_t* b = out.data;
  b[0] = 0x94;
  // Counts what follows this byte: six header bytes and the data. Eight data bytes give 14 here, 8
  // in the last header byte and 16 bytes in all.
  b[1] = static_cast<uint8_t>(n + 6);
  b[2] = priority & 7;
  b[3] = static_cast<uint8_t>(pgn);
  b[4] = static_cast<uint8_t>(pgn >> 8);
  // The top two of the PGN's 18 bits; PGN 126720 is split into 00, EF and 01.
  b[5] = static_cast<uint8_t>(((pgn >> 16) & 3) | extraBits);
  b[6] = destination;
  b[7] = static_cast<uint8_t>(n);
  if (n > 0) std::memcpy(b + kN2kSendHeader, data.data, n);
  out.length = kN2kSendHeader + n;
  out.timestamp = data.timestamp;
  return ZVR_OK;
}

int32_t wrapPgn126720(const PeloBuf_s& inner, PeloBuf_s& out, uint8_t priority, uint8_t destination,
                      uint8_t dataPageBits) {
  out.length = 0;
  const uint64_t n = inner.length;
  // The two bytes of maker's code take up part of the NMEA 2000 data, which leaves 222 of 224 for
  // the inner message.
  if (n + 2 > kN2kMaxData) return ZVR_N2K_BAD_LENGTH;
  if (out.data == nullptr || out.capacity < n + kWrapHeader) return ZVR_TRUNCATED;
  if (n > 0 && inner.data == nullptr) return ZVR_MISSING_OBJECT;
  uint8_t* b = out.data;
  b[0] = 0x94;
  b[1] = static_cast<uint8_t>(n + 8);
  b[2] = priority & 7;
  b[3] = 0x00;  // PGN 126720 = 0x1EF00
  b[4] = 0xEF;
  b[5] = static_cast<uint8_t>(0x01 | dataPageBits);
  b[6] = destination;
  b[7] = static_cast<uint8_t>(n + 2);
  b[8] = 0x11;  // the maker's code, reserved bits set, marine industry group
  b[9] = 0x99;
  if (n > 0) std::memcpy(b + kWrapHeader, inner.data, n);
  out.length = kWrapHeader + n;
  out.timestamp = inner.timestamp;
  return ZVR_OK;
}

[[gnu::hot]] bool isTunnelledPgn126720(const PeloBuf_s& m) {
  // 15 header bytes and at least one inner byte, so callers may read the first inner byte
  // unchecked.
  if (m.data == nullptr || m.length < 16) return false;
  const uint8_t* b = m.data;
  return b[0] == 0x93 && b[3] == 0x00 && b[4] == 0xEF && b[5] == 0x01 && b[13] == 0x11 &&
         b[14] == 0x99;
}

void unwrapPgn126720(const PeloBuf_s& message, PeloBuf_s& inner, uint8_t& destination,
                     uint8_t& source) {
  // Unsigned: a message under 15 bytes would wrap to a huge length. A carrier of 18 bytes gives an
  // inner message of 3.
  const uint64_t n = message.length - kTunnelHeader;
  inner = PeloBuf_s{n, n, message.timestamp, message.data + kTunnelHeader};
  destination = message.data[6];
  source = message.data[7];
}

PeloBuf_s payloadView(const PeloBuf_s& message) {
  if (message.length < 2) return PeloBuf_s{0, 0, message.timestamp, nullptr};
  const uint64_t n = message.length - 2;
  return PeloBuf_s{n, n, message.timestamp, message.data + 2};
}

}  // namespace Pelorvane
