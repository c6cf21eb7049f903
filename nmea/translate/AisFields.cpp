/*
 * Answers what the AIS converters ask about a message's rows, from constant tables and without
 * state of its own. On input, decodeAisPayload takes its starting row from aisBinaryRowIndex when
 * only binary data is expected, then gets the least length from aisRequiredBits, and only then
 * walks the payload. That walk and aisRequiredBits both leave out the rows aisBroadcastOmits
 * names, so the length asked for matches the fields read.
 */
#include "nmea/translate/AisFields.h"

#include "nmea/nmea2000/N2kDictionary.h"
#include "nmea/nmea2000/ReposDataType.h"

namespace Pelorvane {

const AisRange& aisRangeOf(uint32_t rangeKind) {
  static constexpr int64_t kMax31 = 2147483647;
  // The range kind is the index, so the order of the rows matters. PayloadWalk::number looks at
  // the third value only when a raw value is outside the first two: with {0, 359, 511}, 511 is not
  // available and 400 an error.
  static constexpr AisRange kRanges[16] = {
      {0, 0, 0, false},
      {0, 4094, 4095, true},
      {0, 3599, 3600, true},
      {0, kMax31, 0, true},
      {1, kMax31, 0, true},
      {0, kMax31, 1, true},
      {0, 1536, 1596, true},
      {0, 359, 511, true},
      {1, 999999999, 0, true},
      {-54000000, 54000000, 54600000, true},
      {-108000000, 108000000, 108600000, true},
      {0, kMax31, kMax31, true},
      {0, 15, 15, true},
      {-127, 127, -128, true},
      {0, 1022, 1023, true},
      {0, 63, 60, true},
  };
  return kRanges[rangeKind < 16 ? rangeKind : 0];
}

namespace {

constexpr uint32_t kAisDestinations = 4;
// This list and the next are both indexed by repetition and must stay in step; entry 0 doubles as
// the group's data type.
constexpr uint32_t kDestinationIds[kAisDestinations] = {RD_AIS_DestID1, RD_AIS_DestID2,
                                                        RD_AIS_DestID3, RD_AIS_DestID4};
constexpr uint32_t kDestinationSequences[kAisDestinations] = {
    RD_AIS_DestID1_SeqNum, RD_AIS_DestID2_SeqNum, RD_AIS_DestID3_SeqNum, RD_AIS_DestID4_SeqNum};

}  // namespace

uint32_t aisRepeatedDataType(uint32_t groupDataType, uint32_t repetition) {
  if (repetition >= kAisDestinations) return 0;
  if (groupDataType == kDestinationIds[0]) return kDestinationIds[repetition];
  if (groupDataType == kDestinationSequences[0]) return kDestinationSequences[repetition];
  return 0;
}

bool aisRepetitionOf(uint32_t dataType, uint32_t* groupDataType, uint32_t* repetition) {
  for (uint32_t i = 0; i < kAisDestinations; ++i) {
    if (dataType == kDestinationIds[i] || dataType == kDestinationSequences[i]) {
      *groupDataType =
          dataType == kDestinationIds[i] ? kDestinationIds[0] : kDestinationSequences[0];
      *repetition = i;
      return true;
    }
  }
  return false;
}

bool aisBroadcastOmits(const AisMessageEntry* message, const AisLayoutEntry& row,
                       int64_t destinationIndicator) {
  if (message == nullptr || (message->messageId != 25 && message->messageId != 26)) return false;
  const uint32_t field = row.positionCode & 0xFF;
  return destinationIndicator == 0 && (field == 5 || field == 6);
}

uint32_t aisRequiredBits(const AisMessageEntry* message, uint32_t firstRow, const uint8_t* payload,
                         uint32_t bits) {
  if (message == nullptr) return 0;
  uint32_t position = 0;
  uint32_t required = 0;
  // Starts as addressed, so a payload that ends before its indicator bit is measured with the
  // destination rows included.
  int64_t destinationIndicator = 1;
  bool named = false;
  uint32_t textEnd = 0;
  for (uint32_t i = firstRow; i < message->layoutRowCount; ++i) {
    const AisLayoutEntry& row = kAisLayouts[message->firstLayoutRow + i];
    const uint32_t width = kAisFieldTypes[row.fieldType].bits;
    // A second AtoN name row is the optional extension; the count ends before it, as it does
    // before a row of variable width (255).
    const bool extension = row.dataType == RD_AIS_AToNName && named;
    if (width == 255 || extension || row.dataType == RD_AIS_DestID2) break;
    if (aisBroadcastOmits(message, row, destinationIndicator)) continue;
    if (row.dataType == RD_AIS_DestinationIndicator && position < bits) {
      destinationIndicator =
          static_cast<int64_t>(extractBitFieldMsbFirst(payload, position, 1, (bits + 7) / 8));
    }
    named = named || row.dataType == RD_AIS_AToNName;
    const uint32_t start = position;
    position += width;
    if (aisIsText(row.fieldType)) textEnd = position;
    // Spare bits move `position` but not `required`: they count only once a data field follows
    // them.
    const bool spare = row.dataType == RD_AIS_SpareBits1 || row.dataType == RD_AIS_SpareBits2 ||
                       row.dataType == RD_AIS_SpareBits3;
    // Receivers pass on reports whose radio status at the very end was cut: the navigation
    // fields are whole, and the communication state then reads as no data.
    const bool trailingRadioStatus =
        row.dataType == RD_AIS_CommunicationState && i + 1 == message->layoutRowCount;
    if (trailingRadioStatus) {
      required = start;
    } else if (!spare) {
      required = position;
    }
  }
  // Many class A transponders send their static data 2 or 4 bits short (420 or 422 of 424 bits):
  // a few flag bits behind the last text, and that text's last character, may be missing.
  constexpr uint32_t kChar = 6;
  // For static data whose last text ends at bit 422, a flag behind it makes `required` 423, which
  // drops to 422 - 6 = 416, so 420 bits pass. A message that ends with the text itself keeps its
  // full length.
  if (required > textEnd && required - textEnd < kChar && textEnd >= kChar) {
    required = textEnd - kChar;
  }
  return required;
}

const AisLayoutEntry* aisRowOf(const AisMessageEntry* message, uint32_t dataType,
                               uint32_t* bitOffset) {
  if (message == nullptr) return nullptr;
  uint32_t bits = 0;
  for (uint32_t i = 0; i < message->layoutRowCount; ++i) {
    const AisLayoutEntry& row = kAisLayouts[message->firstLayoutRow + i];
    // Rows without a data type of their own carry 0, so a search for 0 finds nothing.
    if (row.dataType == dataType && dataType != 0) {
      if (bitOffset != nullptr) *bitOffset = bits;
      return &row;
    }
    bits += kAisFieldTypes[row.fieldType].bits;
  }
  return nullptr;
}

uint32_t aisBinaryRowIndex(const AisMessageEntry* message) {
  if (message == nullptr) return 0;
  for (uint32_t i = 0; i < message->layoutRowCount; ++i) {
    if (kAisLayouts[message->firstLayoutRow + i].fieldType == kAisBinaryData) return i;
  }
  // Without such a row, the count makes a walk from this index end at once.
  return message->layoutRowCount;
}

}  // namespace Pelorvane
