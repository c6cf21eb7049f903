/*
 * Finds out what a range of logged bytes holds. readFrame undoes the BDTP envelope for the public
 * frame decoders, and its three-way Envelope result separates a frame cut off by the range end
 * from one that is broken. Sentences are scanned up to their CR, and armoured ones are unpacked
 * from 6-bit characters into bytes. classifyMessage builds on these to name a message's variant,
 * looking inside tunnelled and armoured commands. No state is kept between calls.
 */
#include "logs/LogRecognition.h"

#include <cstring>

#include "foundation/ZVRErrorCode.h"
#include "link/BemResponseHeader.h"
#include "link/RuvN2kDecoder.h"
#include "nmea/nmea2000/N2kFieldText.h"

namespace Pelorvane {

namespace {

constexpr uint8_t kCr = 0x0D;
constexpr uint8_t kLf = 0x0A;
constexpr size_t kMaxSentence = 400;
constexpr size_t kMaxArmouredBytes = 400;
constexpr char kArmouredPrefix[] = "!PZVRB,1,1,";
// Without the terminating zero, so 11 characters.
constexpr size_t kArmouredPrefixSize = sizeof kArmouredPrefix - 1;

// How reading a frame from a range ended.
enum class Envelope { kWhole, kRanOut, kBroken };

// Reads one envelope byte at pos, where a data DLE stands doubled: kRanOut when the range ends
// first, kBroken at a DLE that is not doubled (the start or end marker of a frame).
Envelope readStuffed(const uint8_t* bytes, size_t end, size_t& pos, uint8_t& value) {
  // On kWhole, pos has moved past the byte, or past both halves of a doubled DLE, so calls can be
  // chained.
  if (pos >= end) return Envelope::kRanOut;
  value = bytes[pos++];
  if (value != kDle) return Envelope::kWhole;
  if (pos >= end) return Envelope::kRanOut;
  if (bytes[pos] != kDle) return Envelope::kBroken;
  ++pos;
  return Envelope::kWhole;
}

int hexValue(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Undoes 6-bit armouring: '0' to 'W' give 0 to 39 and '`' to 'w' give 40 to 63. The gap from 0x58
// to 0x5F is refused.
int armouredValue(uint8_t c) {
  if (c >= 0x30 && c <= 0x57) return c - 0x30;
  if (c >= 0x60 && c <= 0x77) return c - 0x60 + 40;
  return -1;
}

// Low byte first. The caller must make sure that four bytes exist from at onwards.
uint32_t u32At(const uint8_t* p, size_t at) {
  return p[at] | static_cast<uint32_t>(p[at + 1]) << 8 | static_cast<uint32_t>(p[at + 2]) << 16 |
         static_cast<uint32_t>(p[at + 3]) << 24;
}

// The id of a command carried in PGN 126720 after the bytes 11 99; -1 when the frame carries
// none.
int tunnelledCommandId(const uint8_t* bytes, size_t size) {
  // The PDU format byte of 126720 is 0xEF: most frames are ruled out before decoding.
  const size_t pduFormatAt = bytes[0] == 0xD0 ? 6 : 4;
  if (size <= pduFormatAt || bytes[pduFormatAt] != 0xEF) return -1;
  // The const_cast only fits the pointer into PeloBuf_s, whose field is not const.
  PeloBuf_s message{size, size, 0, const_cast<uint8_t*>(bytes)};
  N2KMsg_s n2k;
  if (decodeRuvN2kMessage(message, n2k) != ZVR_OK || n2k.pgn != 126720 || n2k.length < 3 ||
      n2k.data[0] != 0x11 || n2k.data[1] != 0x99) {
    return -1;
  }
  // The byte after 11 99 is the command id; the length test above guarantees it is there.
  return n2k.data[2];
}

// The range test relies on the order of the variant values: one inserted between kVariantDebug and
// kVariantBootCodec is hidden too.
uint8_t hideInternal(uint8_t secondary) {
  return (secondary == kVariantRuv11 ||
          (secondary >= kVariantDebug && secondary <= kVariantBootCodec))
             ? uint8_t{kVariantHidden}
             : secondary;
}

// The frame at position into out; kRanOut when the range ends inside it (more bytes may complete
// it), kBroken when it cannot be a frame whatever follows.
Envelope readFrame(const uint8_t* bytes, size_t end, size_t position, uint8_t* out,
                   size_t& length, size_t& next, bool& checksumGood) {
  size_t pos = position;
  if (bytes == nullptr || pos >= end) return Envelope::kRanOut;
  if (bytes[pos] != kDle) return Envelope::kBroken;
  if (pos + 1 >= end) return Envelope::kRanOut;
  if (bytes[pos + 1] != kStx) return Envelope::kBroken;
  pos += 2;
  uint8_t id, value;
  // The id can be doubled like any other byte, so it goes through readStuffed as well.
  Envelope read = readStuffed(bytes, end, pos, id);
  if (read != Envelope::kWhole) return read;
  size_t n = 0;
  out[n++] = id;
  uint32_t sum = id;
  size_t payload;
  // Ids below 0xD0 have one length byte that counts the payload only. From 0xD0 on, two bytes, low
  // first, count the whole frame with id and length, so a total of 33 leaves a payload of 30.
  if (id < 0xD0) {
    if ((read = readStuffed(bytes, end, pos, value)) != Envelope::kWhole) return read;
    if (value > 236) return Envelope::kBroken;
    out[n++] = value;
    sum += value;
    payload = value;
  } else {
    uint8_t lo, hi;
    if ((read = readStuffed(bytes, end, pos, lo)) != Envelope::kWhole) return read;
    if ((read = readStuffed(bytes, end, pos, hi)) != Envelope::kWhole) return read;
    const size_t total = lo | static_cast<size_t>(hi) << 8;
    // Less than 4 would leave no payload, and the upper bound keeps the writes below within out,
    // which has room for kMaxBdtpFrame bytes.
    if (total < 4 || total > kMaxBdtpFrame) return Envelope::kBroken;
    out[n++] = lo;
    out[n++] = hi;
    sum += lo + hi;
    payload = total - 3;
  }
  for (size_t i = 0; i < payload; ++i) {
    if ((read = readStuffed(bytes, end, pos, value)) != Envelope::kWhole) return read;
    out[n++] = value;
    sum += value;
  }
  // The checksum byte joins the sum but is not stored in out.
  if ((read = readStuffed(bytes, end, pos, value)) != Envelope::kWhole) return read;
  sum += value;
  // A lone DLE at the end of the range may still be followed by ETX, so this is running out, not a
  // broken frame. The test also protects the read of bytes[pos + 1] below.
  if (pos >= end || (bytes[pos] == kDle && pos + 1 >= end)) return Envelope::kRanOut;
  if (bytes[pos] != kDle || bytes[pos + 1] != kEtx) return Envelope::kBroken;
  length = n;
  next = pos + 2;
  // All bytes with the checksum must add up to 0 modulo 256: A1 01 05 sums to A7, so the checksum
  // is 59. A wrong sum still returns kWhole, and the caller decides what to do with it.
  checksumGood = (sum & 0xFF) == 0;
  return Envelope::kWhole;
}

}  // namespace

bool decodeBdtpFrameInto(const uint8_t* bytes, size_t end, size_t position, uint8_t* out,
                         size_t& length, size_t& next, bool& checksumGood) {
  return readFrame(bytes, end, position, out, length, next, checksumGood) == Envelope::kWhole;
}

DecodedBdtpFrame decodeBdtpFrameAt(const uint8_t* bytes, size_t end, size_t position) {
  DecodedBdtpFrame frame;
  uint8_t out[kMaxBdtpFrame];
  size_t length = 0;
  const Envelope read =
      readFrame(bytes, end, position, out, length, frame.next, frame.checksumGood);
  frame.decoded = read == Envelope::kWhole;
  frame.ranOut = read == Envelope::kRanOut;
  // The buffer is copied only for a whole frame; otherwise bytes stays empty and next and
  // checksumGood keep their defaults.
  if (frame.decoded) frame.bytes.assign(out, out + length);
  return frame;
}

bool isLogFrameId(uint8_t id) {
  return (id >= 0x90 && id <= 0x96) || id == 0x9D || id == 0x9E || (id >= 0xA0 && id <= 0xA9) ||
         id == 0xC0 || id == 0xC1 || id == 0xD0;
}

bool isPartialBdtpFrame(const uint8_t* bytes, size_t size) {
  if (bytes == nullptr || size <= 3 || bytes[0] != kDle || bytes[1] != kStx) return false;
  const uint8_t id = bytes[2];
  if (id == kDle && bytes[3] != kDle) return false;
  if (!isLogFrameId(id)) return false;
  uint8_t out[kMaxBdtpFrame];
  size_t length, next;
  bool good;
  // Any frame that does not decode counts, whether cut off or broken. One with a bad checksum does
  // decode and so is not partial.
  return !decodeBdtpFrameInto(bytes, size, 0, out, length, next, good);
}

SentenceRecognition recogniseNmea0183Sentence(const uint8_t* text, size_t size) {
  SentenceRecognition result;
  if (text == nullptr || size == 0 || (text[0] != '$' && text[0] != '!')) return result;
  uint8_t checksum = 0;
  size_t star = 0;  // position of the first '*', 0 when none
  const size_t limit = size < kMaxSentence ? size : kMaxSentence;
  // Starting at 1 leaves the '$' or '!' out of the checksum and lets star use 0 for none.
  for (size_t i = 1; i < limit; ++i) {
    const uint8_t c = text[i];
    if (c == kCr) {
      // This looks up to size, not limit, so an LF just past the scan limit still belongs to the
      // sentence.
      const bool lf = i + 1 < size && text[i + 1] == kLf;
      result.length = i + 1 + (lf ? 1 : 0);
      result.flags = lf ? 0 : kSentenceNoLf;
      if (star == 0) {
        result.flags |= kSentenceNoChecksum;
      } else {
        // Both digits must stand before the CR. For "$A*41" with CR LF, star is 2 and the CR is at
        // 5; the digits give 0x41, equal to the XOR of 'A', and length is 7.
        const int hi = star + 1 < i ? hexValue(text[star + 1]) : -1;
        const int lo = star + 2 < i ? hexValue(text[star + 2]) : -1;
        if (hi < 0 || lo < 0 || (hi << 4 | lo) != checksum) result.flags |= kSentenceBadChecksum;
      }
      result.recognised = true;
      return result;
    }
    if (c != kLf && (c < 0x20 || c > 0x7D)) return result;
    // Characters after the '*' are still checked for range but not added to the checksum.
    if (star != 0) continue;
    if (c == '*') {
      star = i;
    } else {
      checksum ^= c;
    }
  }
  // No CR came within the limit; recognised stays false and length 0.
  result.flags = kSentenceNoCr | kSentenceNoLf | (size >= kMaxSentence ? kSentenceTooLong : 0);
  return result;
}

int classifyText(const uint8_t* bytes, size_t size) {
  size_t printable = 0;
  for (size_t i = 0; i < size; ++i) {
    const uint8_t c = bytes[i];
    if (c == '\t' || c == kLf || c == kCr || (c >= 0x20 && c <= 0x7E)) ++printable;
  }
  // Tested first, so that an empty range gives 0 and not 1.
  if (printable == size) return 0;
  return printable == 0 ? 1 : 2;
}

int validateRuvFrameLength(const uint8_t* p, size_t n) {
  if (p == nullptr || n < 2) return ZVR_N2K_BAD_LENGTH;
  const int length = p[1];
  // Replies are handled before the switch: their status is the 32-bit value in bytes 10 to 13, and
  // any value but 0 is a device error.
  if (isBemReplyIdentifier(p[0])) {
    if (n < 14) return ZVR_N2K_BAD_LENGTH;
    return u32At(p, 10) == 0 ? ZVR_OK : ZVR_BEM_REPLY_ERROR;
  }
  bool good = false;
  switch (p[0]) {
    case 0x92:
      // The length byte must equal the fixed bytes after it plus the data count. Here bytes 2 to 8
      // are seven, so a length of 15 needs a count of 8; 0x93 and 0x94 follow the same rule with
      // 11 and 6.
      good = n > 9 && p[8] == length - 7;
      break;
    case 0x93:
      good = n > 13 && p[12] == length - 11;
      break;
    case 0x94:
      good = n > 8 && p[7] == length - 6;
      break;
    case 0x95:
      good = n >= 9 && n <= 16;
      break;
    case 0xD0:
      // The 16-bit length counts the whole message, so it must equal n itself.
      good = n > 13 && (p[1] | p[2] << 8) == static_cast<int>(n);
      break;
    case 0xA1:
    case 0xA4:
    case 0xA6:
    case 0xA8:
    case 0xC0:
    case 0xC1:
      return ZVR_OK;
    default:
      good = static_cast<size_t>(length) + 3 == n;
      break;
  }
  return good ? ZVR_OK : ZVR_N2K_BAD_LENGTH;
}

bool decodeArmouredCommandSentence(const uint8_t* text, size_t size, std::vector<uint8_t>& out) {
  out.clear();
  if (text == nullptr || size < kArmouredPrefixSize ||
      std::memcmp(text, kArmouredPrefix, kArmouredPrefixSize) != 0) {
    return false;
  }
  while (size > 0 && (text[size - 1] == kCr || text[size - 1] == kLf)) --size;
  // 14 is the prefix of 11 plus '*' and two characters; this keeps size - 3 from falling before
  // the prefix end.
  if (size < 14 || text[size - 3] != '*') return false;
  uint32_t bits = 0;
  int bitCount = 0;
  for (size_t i = kArmouredPrefixSize; i < size - 3; ++i) {
    const int v = armouredValue(text[i]);
    if (v < 0) {
      out.clear();
      return false;
    }
    bits = (bits << 6 | static_cast<uint32_t>(v)) & 0xFFFFFF;
    bitCount += 6;
    // At most one byte is ready per character, and the rest stays for the next: "ww" gives 12
    // one-bits, so 0xFF goes out and 4 bits remain. Bits left over at the end are dropped.
    if (bitCount >= 8) {
      bitCount -= 8;
      if (out.size() >= kMaxArmouredBytes) {
        out.clear();
        return false;
      }
      out.push_back(static_cast<uint8_t>(bits >> bitCount));
    }
  }
  uint32_t sum = 0;
  for (uint8_t b : out) sum += b;
  // The last byte is a checksum that brings the sum to 0 modulo 256; it must be summed before
  // pop_back removes it.
  if (out.empty() || (sum & 0xFF) != 0) {
    out.clear();
    return false;
  }
  out.pop_back();
  return true;
}

MsgVariant classifyMessage(const uint8_t* bytes, size_t size, bool isRuv) {
  MsgVariant v{kVariantSentence, kVariantSentence, kVariantGood};
  if (bytes == nullptr || size == 0) return isRuv ? MsgVariant{} : v;
  if (isRuv) {
    const uint8_t code = static_cast<uint8_t>(messageVariantOf(bytes[0]));
    // A single CAN frame counts as NMEA 2000 and keeps its own kind as the secondary variant; it
    // is not searched for a tunnelled command.
    if (code == kVariantCanFrame) return {kVariantN2k, kVariantCanFrame, kVariantGood};
    v = {code, code, kVariantGood};
    if (code == kVariantN2k) {
      const int command = tunnelledCommandId(bytes, size);
      if (command >= 0) v.secondary = static_cast<uint8_t>(messageVariantOf(command));
    }
  } else if (size >= kArmouredPrefixSize &&
             std::memcmp(bytes, kArmouredPrefix, kArmouredPrefixSize) == 0) {
    std::vector<uint8_t> decoded;
    if (decodeArmouredCommandSentence(bytes, size, decoded)) {
      // Decoding can succeed with nothing left: "00" carries a single zero byte, which is its own
      // valid checksum and is dropped.
      if (!decoded.empty()) {
        const uint8_t code = static_cast<uint8_t>(messageVariantOf(decoded[0]));
        v.secondary = code == kVariantCommand ? uint8_t{kVariantSentenceCommand} : code;
      }
    } else {
      // The status covers each reason for a failed decode, such as a character outside the armour,
      // not only a wrong sum.
      v.status = kVariantBadChecksum;
    }
  }
  // Done last, so direct, tunnelled and armoured commands all pass through it; the primary variant
  // is left as it is.
  v.secondary = hideInternal(v.secondary);
  return v;
}

}  // namespace Pelorvane
