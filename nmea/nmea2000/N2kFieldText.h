// Display texts of decoded NMEA 2000 values: numbers with unit conversions, positions in three
// styles, dates, times, strings, DSC addresses, enumeration and status names, the one-line and
// per-column message texts, and the message-list variant colours. Texts are ISO 8859-1 (the
// degree sign is the byte 0xB0). Stateless; any thread. The append forms write into the
// caller's string so a reused string costs no allocation.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/ReposValue.h"
#include "nmea/nmea2000/N2kTables.h"

namespace Pelorvane {

struct N2kMessageView;

inline constexpr char kDegreeSign[] = "\xB0";

struct FieldFormatSettings {
  uint8_t convertUnits;     // 1
  uint8_t temperatureUnit;  // 0 Celsius, 1 Fahrenheit, 2 Kelvin
  uint8_t speedUnit;        // 0 knots, 1 mph, 2 km/h
  uint8_t distanceUnit;     // 0 nautical miles, 1 statute miles, 2 km
  uint8_t pressureUnit;     // 0 PSI, 1 bar, 2 kPa
  uint8_t volumeUnit;       // 0 litres, 1 US gallons
  uint8_t angleUnit;        // 0 degrees, 1 radians
  uint8_t latLonStyle;      // 0 decimal degrees, 1 degrees and minutes, 2 degrees, minutes, seconds
  const char* timeFormat;
};

// The process-wide display settings (read-only).
const FieldFormatSettings& getFieldFormatSettings();

const char* fieldStatusName(uint32_t status);
// The status of the value, or 8 when its multiplier is 0.
const char* statusName(const ReposValue_s* value);

// The plain number; decimals 255 keeps the value's own exponent.
void appendValueText(std::string& out, const ReposValue_s* value, uint8_t decimals);
std::string valueText(const ReposValue_s* value, uint8_t decimals);

// The value text of a decoded field by the entry's unit code; "Null LibN2KDD_s" without entry.
void appendFormattedValueText(std::string& out, const ReposValue_s* value,
                              const DataDictionaryEntry* entry, bool unitsInValue, bool convert,
                              const FieldFormatSettings& settings = getFieldFormatSettings());
std::string formattedValueText(const ReposValue_s* value, const DataDictionaryEntry* entry,
                               bool unitsInValue, bool convert,
                               const FieldFormatSettings& settings = getFieldFormatSettings());
// The units text that goes with the value text.
std::string unitsText(const DataDictionaryEntry* entry, bool convert,
                      const FieldFormatSettings& settings = getFieldFormatSettings());

std::string valueTextWithPluralUnits(const ReposValue_s* value, const DataDictionaryEntry* entry,
                                     bool unitsInValue);
void appendUnits(const DataDictionaryEntry* entry, std::string& text, bool unitsInValue);
// "" when the value is not usable or has no name.
const char* enumText(uint32_t dictionaryNumber, const ReposValue_s* value);
void appendBitsText(std::string& out, uint64_t value, uint32_t bitCount, bool keepLeadingZeros);
std::string bitsText(uint64_t value, uint32_t bitCount, bool keepLeadingZeros);
std::string degreesText(const ReposValue_s* value);
std::string dateText(const ReposValue_s* value);
std::string timeText(const ReposValue_s* value);
// Characters up to `count`, a 0 byte or the first byte of 128 or more.
void appendFixedStringText(std::string& out, const uint8_t* bytes, uint32_t count);
std::string fixedStringText(const uint8_t* bytes, uint32_t count);
// Fixed-width text of a device record: trailing blanks dropped, stops at 0 or 255.
void appendFixedFieldText(std::string& text, const uint8_t* bytes, uint32_t count);
// A string whose first byte is its total length and whose second byte its encoding.
void appendVariableStringText(std::string& out, const uint8_t* bytes, uint32_t count);
std::string variableStringText(const uint8_t* bytes, uint32_t count);
void appendDscAddressText(std::string& out, const uint8_t* bytes, uint32_t count);
std::string dscAddressText(const uint8_t* bytes, uint32_t count);
// The three letters of a packed sentence formatter (bytes 3, 2, 1); "" for none.
std::string formatterCodeText(const uint8_t* record);
// Two upper-case hex digits per byte joined by `separator`.
void appendHexBytes(std::string& out, const uint8_t* bytes, uint32_t count, const char* separator);

// ---- message texts
std::string formatN2kMsgLine(const N2kMessageView& msg, bool hex);
std::string n2kDataText(const N2kMessageView& msg, bool hex, bool comma);
std::string n2kAddressText(uint8_t address, bool hex);
std::string n2kPgnText(uint32_t pgn, bool hex);
std::string n2kPriorityText(uint8_t priority, bool hex);
std::string n2kSizeText(uint32_t size, bool hex);
// The message list's PGN column; `hex` is the process-wide hex-display flag.
std::string n2kPgnWidthText(uint32_t pgn, int width, bool hex);

// ---- message-list variants
int messageVariantOf(uint8_t ruvId);
// 0x00BBGGRR; throws std::runtime_error for a variant that has no colour.
uint32_t MsgVariantToColour(int variant);

}  // namespace Pelorvane
