/*
 * Turns two kinds of text log line into the same binary CAN frame: type, length, low 16 bits of
 * the time, identifier with a direction bit, then data from out[8]. Both parsers read by position,
 * return an error code at the first mismatch and share the digit and put helpers. The full time
 * goes out through timeMs, which is set only on success.
 */
#include "logs/CanLogLine.h"

#include <cstring>

#include "foundation/ZVRErrorCode.h"

namespace Pelorvane {

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Two decimal digits at text[at]; -1 when either is not a digit.
int twoDigits(const char* text, size_t at) {
  if (!isDigit(text[at]) || !isDigit(text[at + 1])) return -1;
  return (text[at] - '0') * 10 + (text[at + 1] - '0');
}

// Two hex digits at text[at] as one byte; -1 when either is not a hex digit.
int hexByte(const char* text, size_t at) {
  const int hi = hexValue(text[at]);
  const int lo = hexValue(text[at + 1]);
  return (hi < 0 || lo < 0) ? -1 : (hi << 4 | lo);
}

// Low byte first, 29 bits kept, with the top bit of the last byte marking a sent frame: 0x09F80102
// sent becomes 02 01 F8 89.
void putCanId(uint8_t* out, uint32_t id, bool transmitted) {
  out[4] = static_cast<uint8_t>(id);
  out[5] = static_cast<uint8_t>(id >> 8);
  out[6] = static_cast<uint8_t>(id >> 16);
  out[7] = static_cast<uint8_t>((id >> 24) & 0x1F) | (transmitted ? 0x80 : 0);
}

// The field wraps every 65536: a time of 70000 is stored as 4464, hex bytes 70 11.
void putTime(uint8_t* out, uint32_t time) {
  out[2] = static_cast<uint8_t>(time);
  out[3] = static_cast<uint8_t>(time >> 8);
}

}  // namespace

int parseRawLogLine(const char* text, size_t length, uint8_t* out, size_t outCapacity,
                    uint32_t* timeMs) {
  if (text == nullptr || out == nullptr || timeMs == nullptr) return ZVR_MISSING_OBJECT;
  if (outCapacity < 8) return ZVR_POSITION_PAST_END;
  constexpr size_t kWorkSize = 40;
  // Zero-filled, so a fixed position past the text reads as neither digit nor letter.
  char s[kWorkSize + 1] = {};
  size_t n = 0;
  for (size_t i = 0; i < length; ++i) {
    // Drops blanks and control characters, line ends included; the cast keeps bytes above 0x7F
    // from counting as negative.
    if (static_cast<uint8_t>(text[i]) <= 0x20) continue;
    if (n + 1 >= kWorkSize) return ZVR_POSITION_PAST_END;
    s[n++] = text[i];
  }
  // Six time digits, a direction, eight identifier digits and one data byte make 17, so a compact
  // line without data or fraction is refused, while a colon line without data has 21 and passes.
  if (n < 17) return ZVR_LOG_LINE_SHORT;

  int hh, mm, ss, ms = 0;
  size_t direction;
  if (s[2] == ':' && s[5] == ':') {
    if (s[8] != '.' || !isDigit(s[9])) return ZVR_LOG_LINE_MISMATCH;
    hh = twoDigits(s, 0);
    mm = twoDigits(s, 3);
    ss = twoDigits(s, 6);
    const int hundreds = s[9] - '0';
    const int rest = twoDigits(s, 10);
    ms = rest < 0 ? -1 : hundreds * 100 + rest;
    direction = 12;
  } else {
    hh = twoDigits(s, 0);
    mm = twoDigits(s, 2);
    ss = twoDigits(s, 4);
    direction = 6;
    if (s[6] == '.') {
      ms = (isDigit(s[7]) && twoDigits(s, 8) >= 0) ? (s[7] - '0') * 100 + twoDigits(s, 8) : -1;
      direction = 10;
    }
  }
  if (hh < 0 || mm < 0 || ss < 0 || ms < 0) return ZVR_LOG_LINE_MISMATCH;
  // 12:34:56.789 gives 45296789.
  const uint32_t time = static_cast<uint32_t>(hh) * 3600000u + static_cast<uint32_t>(mm) * 60000u +
                        static_cast<uint32_t>(ss) * 1000u + static_cast<uint32_t>(ms);

  // With colons the direction stands at 12, so the identifier fills 13 to 20 and data begins at
  // 21.
  const size_t idStart = direction + 1;
  const size_t dataStart = idStart + 8;
  if ((s[direction] != 'R' && s[direction] != 'T') || n < dataStart) return ZVR_LOG_LINE_MISMATCH;
  uint32_t id = 0;
  for (size_t i = idStart; i < dataStart; ++i) {
    const int v = hexValue(s[i]);
    if (v < 0) return ZVR_LOG_LINE_MISMATCH;
    id = id << 4 | static_cast<uint32_t>(v);
  }

  size_t count = 0;
  for (size_t i = dataStart; i < n; i += 2, ++count) {
    if (i + 1 >= n) return ZVR_LOG_LINE_MISMATCH;
    const int v = hexByte(s, i);
    if (v < 0) return ZVR_LOG_LINE_MISMATCH;
    if (8 + count >= outCapacity) {
      // The header gets a zero length because data bytes may already stand in out.
      out[0] = kRuvCanFrame;
      out[1] = 0;
      return ZVR_POSITION_PAST_END;
    }
    out[8 + count] = static_cast<uint8_t>(v);
  }
  out[0] = kRuvCanFrame;
  // The 6 covers the time and identifier in bytes 2 to 7.
  out[1] = static_cast<uint8_t>(6 + count);
  putTime(out, time);
  putCanId(out, id, s[direction] == 'T');
  *timeMs = time;
  return ZVR_OK;
}

// Reads for example Rx 1234 09 F8 01 02 followed by eight data pairs, with 1234 as the time. Each
// index is checked against length, so text needs no terminator; anything after the twelfth pair is
// ignored.
int parseRxTxLogLine(const char* text, size_t length, uint8_t* out, size_t outCapacity,
                     uint32_t* timeMs) {
  if (text == nullptr || out == nullptr || timeMs == nullptr) return ZVR_MISSING_OBJECT;
  if (outCapacity < kRuvCanFrameMax) return ZVR_POSITION_PAST_END;
  if (length < 3) return ZVR_LOG_LINE_SHORT;
  const bool rx = std::memcmp(text, "Rx ", 3) == 0;
  if ((!rx && std::memcmp(text, "Tx ", 3) != 0) || length < 4 || !isDigit(text[3])) {
    return ZVR_LOG_LINE_MISMATCH;
  }
  size_t i = 3;
  uint32_t number = 0;
  for (; i < length && isDigit(text[i]); ++i)
    number = number * 10 + static_cast<uint32_t>(text[i] - '0');
  if (i >= length || text[i] != ' ') return ZVR_LOG_LINE_MISMATCH;

  // Collected apart, so out stays untouched unless all twelve pairs are good.
  uint8_t pairs[12];
  for (int p = 0; p < 12; ++p) {
    ++i;  // the single blank before each pair
    if (i + 2 > length) return ZVR_LOG_LINE_MISMATCH;
    const int v = hexByte(text, i);
    if (v < 0) return ZVR_LOG_LINE_MISMATCH;
    pairs[p] = static_cast<uint8_t>(v);
    i += 2;
    if (p < 11 && (i >= length || text[i] != ' ')) return ZVR_LOG_LINE_MISMATCH;
  }
  out[0] = kRuvCanFrame;
  out[1] = 14;
  putTime(out, number);
  // The text has the highest byte first; putCanId() turns the order round.
  const uint32_t id = static_cast<uint32_t>(pairs[0]) << 24 |
                      static_cast<uint32_t>(pairs[1]) << 16 | static_cast<uint32_t>(pairs[2]) << 8 |
                      pairs[3];
  putCanId(out, id, !rx);
  std::memcpy(out + 8, pairs + 4, 8);
  *timeMs = number;
  return ZVR_OK;
}

}  // namespace Pelorvane
