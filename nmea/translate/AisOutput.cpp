// AIS PGN fields (as events from the NMEA 2000 decoder) into an ITU-R M.1371 payload packed by
// the message's layout, then armoured and split into VDM/VDO (or ABM/BBM) sentences.
#include <cstring>

#include "nmea/nmea0183/N183Tables.h"
#include "nmea/nmea2000/N2kDictionary.h"
#include "nmea/nmea2000/ReposDataType.h"
#include "nmea/nmea2000/ScaledValue.h"
#include "nmea/translate/AisFields.h"
#include "nmea/translate/N183Input.h"
#include "nmea/translate/N183Units.h"
#include "nmea/translate/SentenceBuilder.h"
#include "nmea/translate/StreamLayouts.h"

namespace Pelorvane {
namespace {

// Capacity of the payload buffer in bits. insertMsbFirst refuses a write that would pass it.
constexpr uint32_t kPayloadBits = kAisOutputPayloadBytes * 8;
constexpr uint32_t kNameChars = 20;
// Characters of an AtoN name in all: 20 in the name field and up to 14 more in the extension row.
constexpr uint32_t kAtoNNameChars = 34;
// Stands for an unknown transceiver value. It lies outside the 0 to 4 that the channel and VDO
// tests look for, so an unknown transceiver gives VDM with an empty channel field.
constexpr int32_t kNotUsable = 128;
constexpr int64_t kMaxTurnIndex = 127;
// Written into an 8-bit field, -128 becomes the bit pattern 1000 0000, which no clamped turn index
// of -127 to 127 can produce.
constexpr int64_t kTurnNotAvailable = -128;
constexpr uint32_t kBinaryIdOffset = 45;

// Puts the low `width` bits of the value at a bit offset, highest bit first. A write of no bits,
// of more than 64 or past the buffer is dropped whole. Negative values need no special care: their
// two's complement is cut to the width.
void insertMsbFirst(AisEncoderState* a, uint64_t value, uint32_t width, uint32_t bitOffset) {
  if (width == 0 || width > 64 || bitOffset + width > kPayloadBits) return;
  for (uint32_t i = 0; i < width; ++i) {
    const uint32_t bit = bitOffset + i;
    const uint8_t mask = static_cast<uint8_t>(0x80 >> (bit % 8));
    if ((value >> (width - 1 - i)) & 1) {
      a->payload[bit / 8] |= mask;
    } else {
      // Zeros are written too, not just ones, so a field can be written twice and the later value
      // wins.
      a->payload[bit / 8] &= static_cast<uint8_t>(~mask);
    }
  }
  // `bits` is a high-water mark: the end of the furthest write so far, in whatever order the rows
  // arrive. payloadEnd later turns it into the real length.
  if (bitOffset + width > a->bits) a->bits = bitOffset + width;
}

// Integer square root, rounded to the nearest (Newton's method).
int64_t roundedSquareRoot(int64_t x) {
  if (x <= 0) return 0;
  // Starting at x keeps r at or above the root, and the loop stops once a step no longer gets
  // smaller. For x = 7, r goes 7, 4, 2.
  int64_t r = x;
  int64_t y = (r + 1) / 2;
  for (int i = 0; i < 64 && y < r; ++i) {
    r = y;
    y = (r + x / r) / 2;
  }
  // Compares the distances to the two neighbouring squares. For 7, 9 - 7 = 2 is less than 7 - 4 =
  // 3, so the result is 3; for 6, 3 is not less than 2, so it stays 2.
  return (r + 1) * (r + 1) - x < x - r * r ? r + 1 : r;
}

// The layout comes from the sink's AIS state. With no sink or no message chosen this is null, and
// the row lookups below then find nothing, so values are ignored rather than written.
const AisMessageEntry* messageOf(const SentenceBuilder* b) {
  return b->sink != nullptr ? b->sink->ais.layout.message : nullptr;
}

bool isBinaryMessage(uint32_t id) { return id == 6 || id == 8 || id == 25 || id == 26; }

// Where a layout row lies in the payload being packed; false when it is not in it.
bool rowOffset(const SentenceBuilder* b, uint32_t rowIndex, uint32_t* offset) {
  const AisMessageEntry* message = messageOf(b);
  const AisEncoderState& a = b->ais;
  if (message == nullptr || rowIndex >= message->layoutRowCount) return false;
  // Rows in the skip range take no room in the payload and cannot be written.
  if (rowIndex >= a.skipFrom && rowIndex < a.skipTo) return false;
  // Just an indicator of 0 drops the rows coded 5 and 6; an unknown one (-1) keeps them. The
  // indicator therefore has to arrive before any row behind those two, or that row lands at the
  // wrong offset.
  const bool broadcast =
      (message->messageId == 25 || message->messageId == 26) && a.destinationIndicator == 0;
  uint32_t bits = 0;
  for (uint32_t i = 0; i < rowIndex; ++i) {
    if (i >= a.skipFrom && i < a.skipTo) continue;
    const AisLayoutEntry& row = kAisLayouts[message->firstLayoutRow + i];
    const uint32_t field = row.positionCode & 0xFF;
    if (broadcast && (field == 5 || field == 6)) continue;
    const uint32_t width = kAisFieldTypes[row.fieldType].bits;
    // A width of 255 marks a row of variable length, which adds no fixed number of bits.
    if (width == 255) {
      // Behind the binary data: its bytes, as far as they were written.
      bits = (bits + 7) / 8 * 8;
      if (a.binaryEnd > bits) bits = a.binaryEnd;
      continue;
    }
    bits += width;
  }
  if (broadcast) {
    const uint32_t field = kAisLayouts[message->firstLayoutRow + rowIndex].positionCode & 0xFF;
    if (field == 5 || field == 6) return false;
  }
  *offset = bits;
  return true;
}

// The layout row of a data type (the first, or with `second` the next one of the same type).
int32_t rowIndexOf(const SentenceBuilder* b, uint32_t dataType, bool second = false) {
  const AisMessageEntry* message = messageOf(b);
  // A data type of 0 is never looked up, so it cannot match a layout row that carries 0.
  if (message == nullptr || dataType == 0) return -1;
  bool found = false;
  for (uint32_t i = 0; i < message->layoutRowCount; ++i) {
    if (kAisLayouts[message->firstLayoutRow + i].dataType != dataType) continue;
    if (!second || found) return static_cast<int32_t>(i);
    found = true;
  }
  return -1;
}

// Finds a row by its field type. The derived dimensions and the mothership's place are looked up
// this way instead of by the data type of an event.
int32_t rowIndexOfType(const SentenceBuilder* b, uint32_t fieldType) {
  const AisMessageEntry* message = messageOf(b);
  if (message == nullptr) return -1;
  for (uint32_t i = 0; i < message->layoutRowCount; ++i) {
    if (kAisLayouts[message->firstLayoutRow + i].fieldType == fieldType)
      return static_cast<int32_t>(i);
  }
  return -1;
}

// Accepts the -1 of a failed lookup, so callers can pass a row index on unchecked. A variable row
// is not written here either, since insertMsbFirst refuses its width of 255.
void writeRaw(SentenceBuilder* b, int32_t rowIndex, int64_t raw) {
  uint32_t offset;
  if (rowIndex < 0 || !rowOffset(b, static_cast<uint32_t>(rowIndex), &offset)) return;
  const AisMessageEntry* message = messageOf(b);
  const AisFieldTypeEntry& type =
      kAisFieldTypes[kAisLayouts[message->firstLayoutRow + rowIndex].fieldType];
  insertMsbFirst(&b->ais, static_cast<uint64_t>(raw), type.bits, offset);
}

int64_t notAvailableOf(const AisFieldTypeEntry& type) {
  const AisRange& range = aisRangeOf(type.rangeKind);
  return range.hasRange ? range.notAvailable : 0;
}

// The dimensions derived from the length and beam, written once both parts are known.
void writeDimensions(SentenceBuilder* b) {
  AisEncoderState& a = b->ais;
  if (a.length >= 0 && a.aft >= 0) {
    writeRaw(b, rowIndexOfType(b, kAisSternReference), (a.length - a.aft) / 10);
  }
  if (a.beam >= 0 && a.starboard >= 0) {
    writeRaw(b, rowIndexOfType(b, kAisPortReference), (a.beam - a.starboard) / 10);
  }
}

// Tenths of a metre of a usable value; -1 otherwise.
int64_t tenths(const ReposValue_s* v) {
  int64_t t;
  return valueIsUsable(v) && valueAtExponent(v, -1, &t) && t >= 0 ? t : -1;
}

// Keeps the values that are needed beyond their own row: for the offsets, the choice of sentence
// and the sentence's own fields. An unusable value resets its entry to unknown, so nothing stale
// is used.
void rememberForSentence(AisEncoderState* a, uint32_t dataType, const ReposValue_s* v) {
  int64_t code;
  const bool known = valueIsUsable(v) && valueAtExponent(v, 0, &code);
  switch (dataType) {
    case RD_AIS_BinaryDataFlag:
      a->binaryFlag = known ? static_cast<int32_t>(code) : -1;
      return;
    case RD_AIS_DestinationIndicator:
      a->destinationIndicator = known ? static_cast<int32_t>(code) : -1;
      return;
    case RD_AIS_SequenceNumber:
      a->sequenceNumber = known ? static_cast<int32_t>(code) : -1;
      return;
    case RD_AIS_TransceiverInfo:
      a->transceiver = known ? static_cast<int32_t>(code) : kNotUsable;
      return;
    case RD_AIS_UserID:
      a->userId = known ? code : -1;
      return;
    case RD_AIS_MotherMMSI:
      a->mothership = known ? code : -1;
      return;
    case RD_AIS_DestID1:
      a->destination = known ? code : -1;
      // Counts the destination even when its value is unusable, and never lowers a count that a
      // later destination has already raised.
      a->destinations = a->destinations > 1 ? a->destinations : 1;
      return;
    case RD_AIS_DestID2:
    case RD_AIS_DestID3:
    case RD_AIS_DestID4: {
      const uint32_t n = dataType == RD_AIS_DestID2 ? 2 : dataType == RD_AIS_DestID3 ? 3 : 4;
      if (n > a->destinations) a->destinations = n;
      return;
    }
    default:
      // The sizes of the data fields add up, for example 64 and 20 to 84 bits. The -1 for "no size
      // given" counts as 0 when the first size arrives.
      if (dataType >= RD_AIS_BinaryDataFieldSize1 && dataType <= RD_AIS_BinaryDataFieldSize5 &&
          known && code > 0) {
        a->binaryBits = (a->binaryBits < 0 ? 0 : a->binaryBits) + code;
      }
      return;
  }
}

void onValue(SentenceBuilder* b, uint32_t dataType, const ReposValue_s* v) {
  AisEncoderState& a = b->ais;
  // Must come before the row is written, because rowOffset reads the destination indicator stored
  // here.
  rememberForSentence(&a, dataType, v);
  switch (dataType) {
    case RD_AIS_Length:
      // Length and beam are not written themselves. They just supply the derived dimensions, hence
      // the early return.
      a.length = tenths(v);
      writeDimensions(b);
      return;
    case RD_AIS_Beam:
      a.beam = tenths(v);
      writeDimensions(b);
      return;
    case RD_AIS_PositionRefAft:
      // Aft and starboard have a row of their own as well, so they go on to the general path and
      // then complete the dimensions.
      a.aft = tenths(v);
      break;
    case RD_AIS_PositionRefStarboard:
      a.starboard = tenths(v);
      break;
    default:
      break;
  }
  const int32_t rowIndex = rowIndexOf(b, dataType);
  if (rowIndex < 0) return;
  const AisMessageEntry* message = messageOf(b);
  const AisLayoutEntry& row = kAisLayouts[message->firstLayoutRow + rowIndex];
  const AisFieldTypeEntry& type = kAisFieldTypes[row.fieldType];
  const bool usable = valueIsUsable(v);
  // Starts from the field's "not available" value, which stays in place when the value is unusable
  // or cannot be converted.
  int64_t raw = notAvailableOf(type);
  switch (row.fieldType) {
    case kAisRateOfTurn: {
      int64_t square;
      raw = kTurnNotAvailable;
      // The conversion gives the square of the turn index with the sign of the turn. The root is
      // taken of the magnitude and the sign put back: 400 gives 20, -400 gives -20, and 20000
      // gives 141, which is held at 127.
      if (usable && fromEntryScale(v, kUnitAisRateOfTurn, 0, &square)) {
        raw = roundedSquareRoot(square < 0 ? -square : square);
        if (raw > kMaxTurnIndex) raw = kMaxTurnIndex;
        if (square < 0) raw = -raw;
      }
      break;
    }
    case kAisEtaDate:
    case kAisUtcDate: {
      int64_t days;
      // Month 0 and day 0 (and year 0) say that no date is known.
      raw = 0;
      if (usable && valueAtExponent(v, 0, &days) && days >= 0) {
        N2kDate d;
        daysToDate(static_cast<uint32_t>(days), kStatusValid, &d);
        // The day takes the low 5 bits, the month the next 4, the year the rest: 15 June is 6 << 5
        // | 15 = 207.
        raw = row.fieldType == kAisEtaDate ? (d.month << 5 | d.day)
                                           : (int64_t{d.year} << 9 | d.month << 5 | d.day);
      }
      break;
    }
    case kAisEtaTime:
    case kAisUtcTime: {
      int64_t seconds;
      // 24:60:60 says that no time is known. It also stays for 86400 seconds and above, which have
      // no hour of the day.
      int64_t h = 24, m = 60, s = 60;
      if (usable && valueAtExponent(v, 0, &seconds) && seconds >= 0 && seconds < 86400) {
        h = seconds / 3600;
        m = seconds / 60 % 60;
        s = seconds % 60;
      }
      // An ETA has no seconds. 52200 s is 14:30, packed as 14 << 6 | 30 = 926.
      raw = row.fieldType == kAisEtaTime ? (h << 6 | m) : (h << 12 | m << 6 | s);
      break;
    }
    default: {
      int64_t x;
      if (usable && fromEntryScale(v, type.unitConversion, type.exponent, &x)) raw = x;
      break;
    }
  }
  writeRaw(b, rowIndex, raw);
  if (dataType == RD_AIS_PositionRefAft || dataType == RD_AIS_PositionRefStarboard) {
    writeDimensions(b);
  }
}

// The counterpart of insertMsbFirst: reads bits back out of the payload, highest first, and stops
// at the end of the buffer.
uint64_t readMsbFirst(const AisEncoderState& a, uint32_t bitOffset, uint32_t width) {
  uint64_t v = 0;
  for (uint32_t i = 0; i < width && bitOffset + i < kPayloadBits; ++i) {
    const uint32_t bit = bitOffset + i;
    v = v << 1 | ((a.payload[bit / 8] >> (7 - bit % 8)) & 1);
  }
  return v;
}

// The binary data at its byte-aligned place, as many bits as its size gives (the last byte may
// be only partly data). Message 26's spare and communication state, written before the data
// arrived, move behind it.
void writeBinary(SentenceBuilder* b, const AisMessageEntry* message, uint32_t offset,
                 const FieldEventBytes* data) {
  AisEncoderState& a = b->ais;
  offset = (offset + 7) / 8 * 8;
  uint32_t n = data->length;
  if (offset / 8 + n > kAisOutputPayloadBytes) n = kAisOutputPayloadBytes - offset / 8;
  uint32_t bits = n * 8;
  // The size can only shorten the data: 11 bytes with a size of 84 give 84 bits, not 88. The size
  // fields therefore have to arrive before the data, otherwise whole bytes are sent.
  if (a.binaryBits >= 0 && a.binaryBits < bits) bits = static_cast<uint32_t>(a.binaryBits);
  const bool multiSlot = message->messageId == 26;
  // The tail lies where rowOffset put it: at the start of the data if none was written yet, else
  // behind the data written before.
  const uint32_t tailAt = a.binaryEnd > offset ? a.binaryEnd : offset;
  // Has to be read before the copy below, which overwrites those bits.
  const uint64_t tail = multiSlot ? readMsbFirst(a, tailAt, kAisMultiSlotTail) : 0;
  std::memcpy(a.payload + offset / 8, data->bytes, n);
  // From here on rowOffset places the rows behind the data by this end, so values arriving later
  // land correctly.
  a.binaryEnd = offset + bits;
  if (a.binaryEnd > a.bits) a.bits = a.binaryEnd;
  if (multiSlot) insertMsbFirst(&a, tail, kAisMultiSlotTail, a.binaryEnd);
}

void writeSixBitText(SentenceBuilder* b, uint32_t offset, const uint8_t* chars, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) {
    // Six-bit text keeps the low 6 bits of ASCII: 'A' (65) becomes 1, '@' (64) becomes 0 and '0'
    // (48) stays 48. Codes from 96 up, such as lower-case letters and 0xFF filler, have no
    // counterpart and become a space (32).
    const uint8_t c = chars[i] < 96 ? chars[i] & 0x3F : 32;
    insertMsbFirst(&b->ais, c, 6, offset + 6 * i);
  }
}

// Handles the fields that arrive as bytes: binary data and text. Byte data for a row of another
// type is ignored.
void onData(SentenceBuilder* b, uint32_t dataType, const FieldEventBytes* data) {
  AisEncoderState& a = b->ais;
  const int32_t rowIndex = rowIndexOf(b, dataType);
  uint32_t offset;
  if (rowIndex < 0 || !rowOffset(b, static_cast<uint32_t>(rowIndex), &offset)) return;
  const AisMessageEntry* message = messageOf(b);
  const AisLayoutEntry& row = kAisLayouts[message->firstLayoutRow + rowIndex];
  const AisFieldTypeEntry& type = kAisFieldTypes[row.fieldType];
  if (row.fieldType == kAisBinaryData) {
    writeBinary(b, message, offset, data);
    return;
  }
  if (!aisIsText(row.fieldType)) return;
  // Free text may take whatever is left of the buffer; a fixed field is cut to the characters that
  // fit in it.
  const uint32_t width = type.bits == 255 ? kPayloadBits - offset : type.bits;
  uint32_t n = data->length;
  if (message->messageId == 21 && dataType == RD_AIS_AToNName) {
    // A name past the 20 characters of its field goes on in the extension row.
    if (n > kAtoNNameChars) n = kAtoNNameChars;
    const uint32_t first = n < kNameChars ? n : kNameChars;
    writeSixBitText(b, offset, data->bytes, first);
    uint32_t extension;
    const int32_t extensionRow = rowIndexOf(b, dataType, true);
    if (n > kNameChars && extensionRow >= 0 &&
        rowOffset(b, static_cast<uint32_t>(extensionRow), &extension)) {
      writeSixBitText(b, extension, data->bytes + kNameChars, n - kNameChars);
    }
    // A short name still takes up its whole field. The unwritten rest is 0, which reads as '@'.
    if (offset + type.bits > a.bits) a.bits = offset + type.bits;
    return;
  }
  if (n > width / 6) n = width / 6;
  writeSixBitText(b, offset, data->bytes, n);
  if (type.bits != 255 && offset + type.bits > a.bits) a.bits = offset + type.bits;
}

// Clears everything that belongs to one message. The counters sequence4 and sequence10 are
// deliberately not touched, since they run on from message to message.
void beginMessage(SentenceBuilder* b) {
  AisEncoderState& a = b->ais;
  std::memset(a.payload, 0, sizeof a.payload);
  a.bits = 0;
  a.bytes = 0;
  a.chars = 0;
  a.charsSent = 0;
  a.fillBits = 0;
  a.length = a.aft = a.beam = a.starboard = -1;
  a.binaryFlag = -1;
  a.destinationIndicator = -1;
  a.destination = -1;
  a.sequenceNumber = -1;
  a.transceiver = kNotUsable;
  a.binaryEnd = 0;
  a.binaryBits = -1;
  a.userId = -1;
  a.mothership = -1;
  a.destinations = 0;
  a.skipFrom = a.skipTo = 0;
  const AisMessageEntry* message = messageOf(b);
  if (message != nullptr && a.binaryAsAbmBbm && isBinaryMessage(message->messageId)) {
    // In an ABM or BBM the payload starts at the binary data. The rows ahead of it are skipped,
    // and what the sentence needs of them comes from rememberForSentence.
    a.skipTo = aisBinaryRowIndex(message);
  }
}

// Where the payload ends: behind the message's last row, or behind what was written of a
// variable last row (binary data, free text, an AtoN name extension).
uint32_t payloadEnd(const SentenceBuilder* b) {
  const AisMessageEntry* message = messageOf(b);
  const uint32_t written = b->ais.bits;
  if (message == nullptr || message->layoutRowCount == 0) return written;
  uint32_t last = message->layoutRowCount - 1u;
  const bool acknowledgement = message->messageId == 7 || message->messageId == 13;
  if (acknowledgement) {
    // An acknowledgement holds the destinations it was given (at least one): each is an MMSI
    // and its sequence number after the first four rows.
    const uint32_t given = b->ais.destinations > 1 ? b->ais.destinations : 1;
    // Two destinations make row 4 + 4 - 1 = 7 the last one.
    last = 4 + 2 * given - 1;
  }
  uint32_t offset;
  if (!rowOffset(b, last, &offset)) return written;
  const AisLayoutEntry& row = kAisLayouts[message->firstLayoutRow + last];
  const uint32_t width = kAisFieldTypes[row.fieldType].bits;
  const bool variable =
      width == 255 || (message->messageId == 21 && row.dataType == RD_AIS_AToNName);
  // A fixed last row counts in full even if its value never came, so the message keeps its length
  // and the gap reads as zeros. A variable row counts from its start, and what was written decides
  // the rest.
  const uint32_t end = variable ? offset : offset + width;
  // An acknowledgement ends at its last destination even where more rows were written.
  if (acknowledgement) return end;
  return end > written ? end : written;
}

// An auxiliary craft's static data part B: its parent's MMSI in the bits of the dimensions.
void writeMothership(SentenceBuilder* b) {
  const AisEncoderState& a = b->ais;
  const AisMessageEntry* message = messageOf(b);
  if (message == nullptr || message != findAisMessage(24, 1) || !aisIsAuxiliaryCraft(a.userId) ||
      a.mothership < 0) {
    return;
  }
  uint32_t offset;
  const int32_t bow = rowIndexOfType(b, kAisBowReference);
  if (bow < 0 || !rowOffset(b, static_cast<uint32_t>(bow), &offset)) return;
  insertMsbFirst(&b->ais, static_cast<uint64_t>(a.mothership), kAisMothershipBits, offset);
}

// An unknown indicator on message 25 or 26 gives BBM. Transceiver values 2 to 4 mean own ship and
// give VDO; everything else, unknown included, gives VDM.
const char* sentenceFor(const SentenceBuilder* b) {
  const AisMessageEntry* message = messageOf(b);
  const AisEncoderState& a = b->ais;
  const uint32_t id = message != nullptr ? message->messageId : 0;
  if (a.binaryAsAbmBbm && isBinaryMessage(id)) {
    if (id == 6) return "ABM";
    if (id == 8) return "BBM";
    return a.destinationIndicator > 0 ? "ABM" : "BBM";
  }
  return a.transceiver >= 2 && a.transceiver <= 4 ? "VDO" : "VDM";
}

}  // namespace

// Returns the number of characters, or kErrSentenceFull before anything is written to `out`.
int32_t encodeSixBitArmour(const uint8_t* bytes, uint32_t bits, char* out, uint32_t capacity) {
  const uint32_t chars = (bits + 5) / 6;
  if (chars > capacity) return kErrSentenceFull;
  for (uint32_t i = 0; i < chars; ++i) {
    uint32_t v = 0;
    for (uint32_t k = 0; k < 6; ++k) {
      const uint32_t bit = 6 * i + k;
      // Bits past the end read as 0 and fill up the last character: 8 bits give 2 characters, with
      // 4 bits of filling.
      const uint32_t on = bit < bits ? (bytes[bit / 8] >> (7 - bit % 8)) & 1 : 0;
      v = v << 1 | on;
    }
    // The alphabet has a gap between 'W' and '`': 39 becomes 87 ('W'), while 40 becomes 96 ('`')
    // and 63 becomes 119 ('w').
    out[i] = static_cast<char>(v < 40 ? v + 48 : v + 56);
  }
  return static_cast<int32_t>(chars);
}

// Entry point for the decoder's events: begin clears the state, values and data fill the payload
// in between, and end fixes its length and builds the sentences. A message of which nothing was
// written gives no sentence.
void aisSentenceConverter(SentenceBuilder* b, uint8_t kind, uint32_t dataType, const void* value) {
  if (kind == kEventBegin) {
    beginMessage(b);
    return;
  }
  if (kind == kEventEnd) {
    AisEncoderState& a = b->ais;
    writeMothership(b);
    // Comes after writeMothership, whose bits count as written, and before the character and byte
    // counts derived from it.
    if (a.bits != 0) a.bits = payloadEnd(b);
    a.chars = (a.bits + 5) / 6;
    a.bytes = (a.bits + 7) / 8;
    if (a.bits != 0) buildAisSentences(b, findSentenceRecord(b->view, sentenceFor(b)));
    return;
  }
  if (value == nullptr) return;
  if (kind == kEventValue) onValue(b, dataType, static_cast<const ReposValue_s*>(value));
  if (kind == kEventData) onData(b, dataType, static_cast<const FieldEventBytes*>(value));
}

int32_t buildAisSentences(SentenceBuilder* b, const DBSentenceRecord* record) {
  AisEncoderState& a = b->ais;
  if (record == nullptr) return b->error = kErrGroupTotal;
  if ((record->flags & kSentenceTransmit) == 0 || !a.armouredAllowed) {
    return b->error = kErrNotTransmitted;
  }
  b->record = record;
  b->keys = nullptr;
  const bool abm = record->formatter == packFormatter("ABM");
  const bool abmBbm = abm || record->formatter == packFormatter("BBM");
  // A multiple of 8, so each part starts on a byte of the payload. Parts before the last have no
  // fill bits only if bytesPerSentence is divisible by 3: 45 bytes are 360 bits, exactly 60
  // characters.
  const uint32_t bitsPerSentence = a.bytesPerSentence * 8;
  // Whole sentences only: a payload that fills its last sentence exactly gets no empty one.
  const uint32_t sentences = a.bits == 0 ? 1 : (a.bits + bitsPerSentence - 1) / bitsPerSentence;
  // An addressed message keeps the sequence number it came with. Without one, ABM counts 0 to 3
  // and the other sentences 0 to 9, each on its own counter, and all parts of a message share the
  // number.
  if (abm && a.sequenceNumber >= 0) {
    b->sequenceId = a.sequenceNumber;
  } else if (abm) {
    b->sequenceId = a.sequence4;
    a.sequence4 = static_cast<uint8_t>((a.sequence4 + 1) % 4);
  } else {
    b->sequenceId = a.sequence10;
    a.sequence10 = static_cast<uint8_t>((a.sequence10 + 1) % 10);
  }
  b->total = static_cast<int32_t>(sentences);
  const AisMessageEntry* message = messageOf(b);
  const uint32_t id = message != nullptr ? message->messageId : 0;
  int32_t result = 0;
  // The first error ends the loop, so no later part is built after a failed one.
  for (uint32_t n = 1; n <= sentences && result == 0; ++n) {
    b->number = static_cast<int32_t>(n);
    sentenceTextBegin(&b->sentence, sentencePositions(b, 0));
    const uint32_t from = (n - 1) * bitsPerSentence;
    const uint32_t bits =
        a.bits > from ? (a.bits - from < bitsPerSentence ? a.bits - from : bitsPerSentence) : 0;
    result = writeSentenceHeader(b);
    bool payload = false;
    for (uint32_t i = 0; i < record->fieldCount && result == 0; ++i) {
      const DBSentenceFieldRecord* f = sentenceFieldOf(b->view, record, i);
      if (f == nullptr) break;
      const uint32_t p = f->position + 1u;
      switch (f->type) {
        case DT0183_Enc_ITURM1371: {
          char text[64];
          // `text` holds 64 characters and the limit passed is charsPerSentence, so that setting
          // must not exceed 64.
          const int32_t chars =
              encodeSixBitArmour(a.payload + from / 8, bits, text, a.charsPerSentence);
          if (chars < 0) {
            result = chars;
          } else {
            sentenceTextWrite(&b->sentence, p, text, static_cast<uint32_t>(chars));
            a.charsSent += static_cast<uint32_t>(chars);
            a.fillBits = static_cast<uint32_t>(chars) * 6 - bits;
            payload = true;
          }
          break;
        }
        case DT0183_Enc_FillBits: {
          // Worked out from the bits again, so it does not matter whether the record lists the
          // payload before this field. A last part of 64 bits takes 11 characters and leaves 2
          // fill bits.
          const uint32_t chars = (bits + 5) / 6;
          char digit = static_cast<char>('0' + (chars * 6 - bits));
          sentenceTextWrite(&b->sentence, p, &digit, 1);
          break;
        }
        case DT0183_AISChannel: {
          const int32_t t = a.transceiver;
          // ABM and BBM carry the channel as a digit, with '0' for anything outside 0 to 3. VDM
          // and VDO carry a letter: 0 and 2 are 'A', 1 and 3 are 'B', and for other values the
          // field is left unwritten.
          if (abmBbm) {
            writeChar(b, p, t >= 0 && t <= 3 ? static_cast<char>('0' + t) : '0');
          } else if (t >= 0 && t <= 3) {
            writeChar(b, p, t % 2 == 0 ? 'A' : 'B');
          }
          break;
        }
        default:
          if (f->item == RD_AIS_DestID1 && a.destination >= 0) {
            const ReposValue_s v{a.destination, 0, 1, kStatusValid};
            writeField(b, p, &v, 0);
          } else if (f->item == RD_AIS_MessageID) {
            // With a binary flag of 0, message 25 is named 70 and message 26 is named 71. An
            // unknown flag (-1) leaves the number as it is.
            const bool offset = (id == 25 || id == 26) && a.binaryFlag == 0;
            const ReposValue_s v{id + (offset ? kBinaryIdOffset : 0), 0, 1, kStatusValid};
            writeField(b, p, &v, 0);
          }
          break;
      }
    }
    // A record without a payload field would yield a sentence with no data, so it is reported as
    // an error instead of being sent.
    if (result == 0 && !payload) result = kErrSentenceFormat;
    if (result == 0) result = joinSentence(b);
  }
  return b->error = result;
}

}  // namespace Pelorvane
