// Recognisers for arbitrary logged bytes: BDTP frames, NMEA 0183 sentences, armoured command
// sentences, printable text, RUV frame lengths, and the classification of what they find. Pure
// functions over a byte range, callable from any thread; none throws, failure is in the result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "link/StreamSerialiser_BDTP.h"  // kDle, kStx, kEtx
#include "logs/MsgVariant.h"

namespace Pelorvane {

struct DecodedBdtpFrame {
  std::vector<uint8_t> bytes;  // id, length field, payload; no envelope, no checksum
  size_t next = 0;             // offset just past DLE ETX
  bool checksumGood = false;
  bool decoded = false;
  // Not decoded because the range ended inside the frame: more bytes may still complete it.
  // False for a frame that met a marker (an undoubled DLE) or an impossible length.
  bool ranOut = false;
};

// The BDTP frame whose DLE STX stands at bytes[position]; bytes[end] is not read.
DecodedBdtpFrame decodeBdtpFrameAt(const uint8_t* bytes, size_t end, size_t position);

// The longest frame without its envelope: id, two length bytes and 1,782 more.
inline constexpr size_t kMaxBdtpFrame = 1785;
// As decodeBdtpFrameAt, into out (room for kMaxBdtpFrame bytes) without allocating; false when
// no frame decodes (out is then undefined).
bool decodeBdtpFrameInto(const uint8_t* bytes, size_t end, size_t position, uint8_t* out,
                         size_t& length, size_t& next, bool& checksumGood);

// RUV ids that logs are expected to hold.
bool isLogFrameId(uint8_t id);

// A frame start (DLE STX and a log frame id) whose frame does not decode within the range:
// probably cut off by the end of a segment.
bool isPartialBdtpFrame(const uint8_t* bytes, size_t size);

enum SentenceFlags : uint16_t {
  kSentenceNoChecksum = 1,
  kSentenceBadChecksum = 2,
  kSentenceNoCr = 4,
  kSentenceNoLf = 8,
  kSentenceTooLong = 16,
};

struct SentenceRecognition {
  size_t start = 0;
  size_t length = 0;  // through the CR and a following LF
  uint16_t flags = 0;
  bool recognised = false;  // a sentence ended by CR (it may still carry a bad checksum)

  // What the log parser takes as a sentence.
  bool accepted() const { return recognised && (flags & (kSentenceNoCr | kSentenceTooLong)) == 0; }
};

// A sentence starting with '$' or '!' at text[0], scanned over at most 400 characters.
SentenceRecognition recogniseNmea0183Sentence(const uint8_t* text, size_t size);

// 0 every byte printable (TAB, LF, CR, 0x20..0x7E; also for an empty range), 1 none, 2 mixed.
int classifyText(const uint8_t* bytes, size_t size);

// 0, -1097 a bad length, -1077 a reply that carries a device error.
int validateRuvFrameLength(const uint8_t* frame, size_t size);

// The bytes carried by an armoured "!PZVRB,1,1," sentence, checksum byte checked and dropped.
// False (out empty) when the text is not such a sentence or does not decode.
bool decodeArmouredCommandSentence(const uint8_t* text, size_t size, std::vector<uint8_t>& out);

// The variant of a RUV frame (isRuv) or of a sentence's text. Debug, ProgramDB and bootloader
// traffic and RUV 0x11 frames, also when tunnelled in PGN 126720 or in the armoured sentence,
// get the secondary variant kVariantHidden.
MsgVariant classifyMessage(const uint8_t* bytes, size_t size, bool isRuv);

}  // namespace Pelorvane
