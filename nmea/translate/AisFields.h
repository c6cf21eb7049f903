// What both directions of the AIS conversion need to know about a field of an ITU-R M.1371
// message beyond its layout row: the range its raw value may take and which value means "not
// available", and which field types are texts, dates, times or the derived ship dimensions.
// Constant data; any thread.
#pragma once

#include <cstdint>

#include "nmea/translate/StreamLayouts.h"

namespace Pelorvane {

struct AisRange {
  int64_t low;
  int64_t high;
  int64_t notAvailable;
  bool hasRange;
};

// Range kinds 0..15; kind 0 has no range.
const AisRange& aisRangeOf(uint32_t rangeKind);

// Rows of the AIS field-type table the converters treat by their meaning.
enum AisFieldType_e : uint32_t {
  kAisBinaryData = 3,
  kAisPortReference = 31,       // 6 bits: to port, no data type of its own
  kAisStarboardReference = 30,  // 6 bits
  kAisRateOfTurn = 36,
  kAisEtaDate = 38,
  kAisBowReference = 41,    // 9 bits: the aft-of-bow reference
  kAisSternReference = 42,  // 9 bits: to stern, no data type of its own
  kAisEtaTime = 46,
  kAisUtcTime = 55,
  kAisUtcDate = 57,
  kAisFirstText = 63,  // call sign, vendor id, AtoN name, destination, name, free text
  kAisVariableText = 68,
};

inline bool aisIsText(uint32_t fieldType) {
  return fieldType >= kAisFirstText && fieldType <= kAisVariableText;
}

// Message 26 splits its binary data into at most five sizes: the first chunk.
inline constexpr uint32_t kAisMultiSlotFirstChunk = 72;
inline constexpr uint32_t kAisMultiSlotFirstChunkSkipped = 104;
inline constexpr uint32_t kAisMultiSlotChunk = 224;
inline constexpr uint32_t kAisMultiSlotTail = 24;  // spare and communication state
inline constexpr uint32_t kAisMaxChunks = 5;

// Messages 25 and 26 sent to all (destination indicator 0) carry no destination and its spare
// bits: whether this row of the message is one of those.
bool aisBroadcastOmits(const AisMessageEntry* message, const AisLayoutEntry& row,
                       int64_t destinationIndicator);

// The bits a payload must hold to be its message (from layout row `firstRow` on): every field up
// to the last one that carries data before the variable part. Trailing spare bits, the binary
// data or free text, the AtoN name extension, the second to fourth destinations of an
// acknowledgement and the whole or part of a communication state that ends the message may be
// missing, and so may flag bits behind a last text with that text's last character. The
// destination indicator is read from the payload.
uint32_t aisRequiredBits(const AisMessageEntry* message, uint32_t firstRow, const uint8_t* payload,
                         uint32_t bits);

// The craft of a parent ship (MMSI 98xxxxxxx), whose static data part B carries the parent's
// MMSI in place of its dimensions.
inline bool aisIsAuxiliaryCraft(int64_t mmsi) { return mmsi / 10000000 == 98; }
inline constexpr uint32_t kAisMothershipBits = 30;
inline constexpr uint32_t kAisMmsiRange = 8;  // range kind of an MMSI

// An acknowledgement's destinations (messages 7 and 13) are one repeated group in their PGN (an
// MMSI and its sequence number) but data types of their own in the message: the data type of
// repetition `repetition` (from 0) of a group field's data type, 0 when it has none; and the
// other way, the group field's data type and the repetition of a destination's data type (false
// for any other data type).
uint32_t aisRepeatedDataType(uint32_t groupDataType, uint32_t repetition);
bool aisRepetitionOf(uint32_t dataType, uint32_t* groupDataType, uint32_t* repetition);

// A layout row of a message by its data type; null when the message has none.
const AisLayoutEntry* aisRowOf(const AisMessageEntry* message, uint32_t dataType,
                               uint32_t* bitOffset);
// Index of the binary-data row in a message's layout; the row count when there is none.
uint32_t aisBinaryRowIndex(const AisMessageEntry* message);

}  // namespace Pelorvane
