/*
 * Turns one RUV message into an N2KMsg_s by choosing a layout from its first byte. Each layout
 * function checks the lengths before it reads the fields, then fills the addressing, priority and
 * timestamp and leaves the payload to copyData. 0x92 to 0x95 must match their length byte exactly,
 * while 0xD0 has a two-byte total and may be followed by extra bytes.
 */
#include "link/RuvN2kDecoder.h"

#include <cstring>

#include "foundation/ByteReader.h"

namespace Pelorvane {

namespace {

uint32_t u32At(const uint8_t* p) { return readU32LE(p, 0); }

// The three PGN bytes of the gateway's own layouts, the page bits masked to two.
uint32_t pgnAt(const uint8_t* p) { return p[0] | (p[1] << 8) | ((p[2] & 3u) << 16); }

// One length byte that counts exactly the bytes after it.
bool sizeMatchesLengthByte(const PeloBuf_s& m) { return m.data[1] + 2u == m.length; }

// Does no checking of its own: callers must have limited n to kN2kMaxData and made sure that from
// holds n bytes.
int32_t copyData(N2KMsg_s& out, const uint8_t* from, uint32_t n) {
  out.length = n;
  std::memcpy(out.data, from, n);
  return ZVR_OK;
}

// 0x92 and 0x93: gateway header, optional device timestamp, data length, data.
[[gnu::hot]] int32_t decodeWhole(const PeloBuf_s& m, N2KMsg_s& out, bool stamped) {
  // The stamped form has four more bytes for the device timestamp; in both forms the data length
  // is the last header byte.
  const uint64_t header = stamped ? 13 : 9;
  // The length comparison comes first because sizeMatchesLengthByte reads byte 1.
  if (m.length < header || !sizeMatchesLengthByte(m)) return ZVR_N2K_BAD_LENGTH;
  const uint8_t* b = m.data;
  const uint32_t n = b[header - 1];
  if (n > kN2kMaxData || header + n > m.length) return ZVR_N2K_BAD_LENGTH;
  out.priority = b[2] & 7;
  out.pgn = pgnAt(b + 3);
  out.destination = b[6];
  out.source = b[7];
  out.timestamp = stamped ? u32At(b + 8) : m.timestamp;
  return copyData(out, b + header, n);
}

int32_t decodeSent(const PeloBuf_s& m, N2KMsg_s& out) {
  if (m.length < 8 || !sizeMatchesLengthByte(m)) return ZVR_N2K_BAD_LENGTH;
  const uint8_t* b = m.data;
  const uint32_t n = b[7];
  if (n > kN2kMaxData || m.length < n + 8u) return ZVR_N2K_BAD_LENGTH;
  out.priority = b[2] & 7;
  out.pgn = pgnAt(b + 3);
  out.destination = b[6];
  out.source = 255;
  out.timestamp = m.timestamp;
  return copyData(out, b + 8, n);
}

void fillFromCanIdentifier(const uint8_t* id, N2KMsg_s& out) {
  out.source = id[0];
  out.pgn = canIdentifierPgn(id);
  // Below 0xF0 the second byte is an address; from 0xF0 up it is part of the PGN, and the message
  // goes to everyone (255).
  out.destination = id[2] < 0xF0 ? id[1] : 255;
  out.priority = (id[3] >> 2) & 7;
}

int32_t decodeCanFrame(const PeloBuf_s& m, N2KMsg_s& out) {
  if (m.length < 2 || !sizeMatchesLengthByte(m)) return ZVR_N2K_BAD_LENGTH;
  // The length byte covers six bytes besides the data, so 14 means 8 data bytes. A value below 6
  // wraps, as 4 does to 254, and fails the next check. Passing both checks means the message has 8
  // + n bytes, enough for the identifier.
  const uint32_t n = static_cast<uint8_t>(m.data[1] - 6);
  if (n > 8) return ZVR_N2K_BAD_LENGTH;
  fillFromCanIdentifier(m.data + 4, out);
  out.timestamp = m.timestamp;
  return copyData(out, m.data + 8, n);
}

int32_t decodeLongCanFrame(const PeloBuf_s& m, N2KMsg_s& out) {
  if (m.length < 13) return ZVR_N2K_BAD_LENGTH;
  const uint8_t* b = m.data;
  const uint32_t total = b[1] | (b[2] << 8);
  // The total includes the 13 header bytes, so 15 means two data bytes; a total below 13 counts as
  // no data instead of wrapping.
  const uint32_t n = total < 13 ? 0 : total - 13;
  if (n > kN2kMaxData || total > m.length) return ZVR_N2K_BAD_LENGTH;
  fillFromCanIdentifier(b + 4, out);
  // Has to follow fillFromCanIdentifier, whose destination it replaces with byte 3 when the low
  // two control bits equal 2.
  if ((b[8] & 3) == 2) out.destination = b[3];
  out.timestamp = u32At(b + 9);
  return copyData(out, b + 13, n);
}

}  // namespace

[[gnu::hot]] int32_t decodeRuvN2kMessage(const PeloBuf_s& message, N2KMsg_s& out) {
  // An empty message is given identifier 0 and so ends in the default case.
  const uint8_t id = (message.length > 0 && message.data) ? message.data[0] : 0;
  switch (id) {
    case 0x92:
      return decodeWhole(message, out, false);
    case 0x93:
      return decodeWhole(message, out, true);
    case 0x94:
      return decodeSent(message, out);
    case 0x95:
      return decodeCanFrame(message, out);
    case 0xD0:
      return decodeLongCanFrame(message, out);
    default:
      out.length = 0;
      return ZVR_NOT_N2K_FRAME;
  }
}

// The timestamp fills bytes 9 to 12, which is why callers must have checked for 13 bytes.
uint32_t ruvD0Timestamp(const PeloBuf_s& message) { return u32At(message.data + 9); }

uint32_t ruvD0Pgn(const PeloBuf_s& message) { return canIdentifierPgn(message.data + 4); }

uint8_t ruvD0Source(const PeloBuf_s& message) { return message.data[4]; }

}  // namespace Pelorvane
