// The constant tables the stream conversions walk: the AIS message table (which layout an AIS
// message id and part use and which PGN carries it), the message layouts (each ITU-R M.1371
// field in order with its width and repository data type), the AIS field types, and the layout
// of the proprietary single-frame PGN 65535. Plus the stream openers on the field-event channel.
// Tables are read-only; the openers belong to the engine's thread.
#pragma once

#include <cstdint>

#include "nmea/translate/FieldEventSink.h"

namespace Pelorvane {

struct AisMessageEntry {
  uint8_t firstLayoutRow;
  uint8_t layoutRowCount;  // 0: no layout
  uint8_t messageId;       // 1..27; 24 twice (part A, then part B)
  uint8_t pgnRow;          // row of the dictionary's PGN table of the equivalent PGN
  uint32_t layoutNumber;   // 0..22; 255 for the last row
  const char* name;
  const char* sentences;
  const char* section;
  uint64_t accessClass;
  const char* noteText;
  uint64_t noteFlag;
  const char* remark;
};

struct AisLayoutEntry {
  uint32_t fieldType;     // row of kAisFieldTypes
  uint32_t dataType;      // repository data type; 0 when the field is not converted
  uint32_t positionCode;  // layout number x 256 + field number
  uint32_t zero;
  const char* remark;
};

struct AisFieldTypeEntry {
  uint32_t bits;            // 255: variable length
  uint32_t unitConversion;  // 0 none, 1 degrees to radians, 2 minutes to degrees, 12 knots to m/s
  int8_t exponent;          // of the raw value
  uint8_t spare[3];
  uint32_t rangeKind;  // 0..15
  uint64_t row;
  const char* unit;
  const char* range;
  uint64_t isSigned;
  const char* name;
  const char* description;
};

inline constexpr uint32_t kAisMessageCount = 28;
inline constexpr uint32_t kAisLayoutCount = 204;
inline constexpr uint32_t kAisFieldTypeCount = 69;

extern const AisMessageEntry kAisMessages[kAisMessageCount];
extern const AisLayoutEntry kAisLayouts[kAisLayoutCount];
extern const AisFieldTypeEntry kAisFieldTypes[kAisFieldTypeCount];

// The PGN that carries a message table row.
uint32_t aisMessagePgn(const AisMessageEntry* message);
// The first row of a message id; with part 1 the row after it when that row has the same id.
const AisMessageEntry* findAisMessage(uint32_t messageId, uint32_t part);

// Puts the cursor on layout row `index` of its message with its field type and the dictionary
// entry of its data type; nothing without a message, no row past the table.
void selectRepositoryItem(AisLayoutCursor* cursor, uint32_t index);

// Opens an AIS stream on a slot for a message id and part. A message id that no row has leaves
// the sink closed.
void beginAisSession(FieldEventSink* sink, uint8_t slot, uint32_t messageId, uint32_t part,
                     bool binaryOnly);

// PGNs the engine treats by their number.
inline constexpr uint32_t kPgnSatsInView = 129540;
inline constexpr uint32_t kPgnGnssErrors = 129547;
inline constexpr uint32_t kPgnDsc = 129808;
inline constexpr uint32_t kPgnAisStaticA = 129809;
inline constexpr uint32_t kPgnAisStaticB = 129810;
inline constexpr uint32_t kPgnAisMultiSlot = 129812;
inline constexpr uint32_t kPgnEnvironment = 130310;

// The environment PGN says by field which temperature it carries (water, then outside air):
// fields 0-2 take their key from here, not from a reference field.
inline bool fixedReferenceKey(uint32_t pgn, uint32_t fieldNumber, uint8_t* key) {
  if (pgn != kPgnEnvironment || fieldNumber > 2) return false;
  *key = fieldNumber == 1 ? 0 : 1;
  return true;
}

// The proprietary PGN 65535 of manufacturer 591: 14 little-endian fields in 8 bytes.
inline constexpr uint32_t kProprietaryPgn = 65535;
inline constexpr uint32_t kProprietaryManufacturer = 591;
inline constexpr uint32_t kProprietaryIndustry = 4;
inline constexpr uint32_t kProprietaryFieldCount = 14;
extern const uint8_t kProprietaryFieldBits[kProprietaryFieldCount];
// Bits before field i; 0 for i outside 1..13.
uint32_t bitOffsetOfField(uint32_t i);

}  // namespace Pelorvane
