/*
 * Turns decoded values, raw bytes and message headers into display text. A field value enters
 * through appendFormattedValueText, which works on a copy, picks a conversion by the entry's unit
 * code and hands numbers to appendValueText, the shared decimal printer; dates, times and styled
 * positions have printers of their own. unitsText repeats the same choices to name the unit, so
 * the two switches must change together. An unusable value becomes a status name before any
 * conversion is tried. The append forms add to the caller's string and do not clear it.
 */
#include "nmea/nmea2000/N2kFieldText.h"

#include <fmt/compile.h>
#include <fmt/format.h>

#include <cstring>
#include <iterator>
#include <stdexcept>

#include "foundation/ByteText.h"
#include "nmea/nmea2000/N2KMsg.h"
#include "nmea/nmea2000/N2kDictionary.h"
#include "nmea/nmea2000/ScaledValue.h"

// The field texts are formatted for every received message the data view shows; the formats of
// the busy ones are parsed at compile time (FMT_COMPILE), which halves their cost.

namespace Pelorvane {
namespace {

// Indexed by the status number, 0 to 14, so the order of the rows is fixed. fieldStatusName takes
// its bound from the array size, so a name added at the end needs no other change there.
const char* const kStatusNames[] = {"Valid",
                                    "Derived",
                                    "Out of range",
                                    "Invalid",
                                    "Data not available",
                                    "Time Out",
                                    "Error",
                                    "Sign Error",
                                    "Multipler set to zero",
                                    "Overflow Error",
                                    "RESERVED",
                                    "N183 Units Incorrect",
                                    "N183 Units Missing",
                                    "No Data Yet",
                                    "Access to the status flag was invalid"};

// Only the prefix's own length is compared; a null text matches nothing.
bool startsWith(const char* text, const char* prefix) {
  return text != nullptr && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// Unit code 2 covers positions and other values in degrees, and only the entry's name tells them
// apart. A position under another name would lose its hemisphere text and its radian form.
bool isLatLon(const DataDictionaryEntry* entry) {
  return startsWith(entry->name, "Latitude") || startsWith(entry->name, "Longitude");
}

template <typename... Args>
void put(std::string& out, fmt::format_string<Args...> f, Args&&... args) {
  fmt::format_to(std::back_inserter(out), f, std::forward<Args>(args)...);
}

// Byte lists for the message list; the guards keep a corrupt length from flooding a cell.
void appendByteList(std::string& out, const uint8_t* bytes, uint32_t count, bool hex,
                    const char* separator) {
  // Everything but a list of 1 to 1000 decimal bytes goes to bytesToHexText, which also supplies
  // the texts for a null pointer and a zero length. A decimal request for 1001 bytes takes that
  // path too.
  if (hex || bytes == nullptr || count == 0 || count > 1000) {
    out += bytesToHexText(bytes, count, nullptr, separator);
    return;
  }
  for (uint32_t i = 0; i < count; ++i) {
    if (i) out += separator;
    put(out, "{}", bytes[i]);
  }
}

void appendLatLon(std::string& out, const ReposValue_s* v, const DataDictionaryEntry* entry,
                  uint8_t style) {
  // Decimal degrees keep the value's own sign and exponent, so no hemisphere letter is needed.
  if (style == 0) {
    appendValueText(out, v, 255);
    out += kDegreeSign;
    return;
  }
  char hemisphere;
  int32_t degrees, minutes;
  double seconds, decimalMinutes;
  if (startsWith(entry->name, "Latitude")) {
    valueToLatitudeDms(v, &hemisphere, &degrees, &minutes, &seconds, &decimalMinutes);
  } else {
    valueToLongitudeDms(v, &hemisphere, &degrees, &minutes, &seconds, &decimalMinutes);
  }
  // Width 9 is two digits, the point and six decimals, so 7.515 minutes reads 07.515000. The width
  // of 2 for degrees is a minimum, so a longitude of 120 keeps its three digits. A style other
  // than 0 and 2 gives degrees and minutes.
  if (style == 2) {
    fmt::format_to(std::back_inserter(out), FMT_COMPILE("{:02}\xB0 {:02}' {:09.6f}\" {:c}"),
                   degrees, minutes, seconds, hemisphere);
  } else {
    fmt::format_to(std::back_inserter(out), FMT_COMPILE("{:02}\xB0 {:09.6f}' {:c}"), degrees,
                   decimalMinutes, hemisphere);
  }
}

void appendGeneral(std::string& out, const ReposValue_s* v, const DataDictionaryEntry* entry,
                   bool unitsInValue) {
  appendValueText(out, v, 255);
  appendUnits(entry, out, unitsInValue);
  // enumText answers "" rather than null when no row is found, so the first character can be
  // tested directly.
  const char* name = enumText(entry->dictionaryNumber, v);
  if (*name) {
    out += " (";
    out += name;
    out += ")";
  }
}

}  // namespace

[[gnu::hot]] const FieldFormatSettings& getFieldFormatSettings() {
  // Built on the first call and shared by reference from then on. A caller that wants other units
  // copies it and changes the copy.
  static const FieldFormatSettings settings{1, 0, 0, 0, 0, 0, 0, 1, "hhmmss.ddd"};
  return settings;
}

const char* fieldStatusName(uint32_t status) {
  return status < std::size(kStatusNames) ? kStatusNames[status] : "Unknown field status!!";
}

const char* statusName(const ReposValue_s* value) {
  // A zero multiplier outranks the stored status, so a value still marked valid reports the
  // multiplier instead.
  return fieldStatusName(value->multiplier == 0 ? kStatusMultiplierZero : value->status);
}

[[gnu::hot]] void appendValueText(std::string& out, const ReposValue_s* value, uint8_t decimals) {
  if (!valueIsUsable(value)) {
    out += statusName(value);
    return;
  }
  ReposValue_s v = *value;
  // The sign is taken before rescaling: -0.004 at two decimals rescales to 0 and would lose it,
  // while the text has to be "-0.00".
  const bool negative = v.mantissa < 0;
  // Rescaling rounds alike on both sides of zero; the magnitude is taken unsigned so that the
  // most negative 64-bit value has one.
  if (decimals != 255) valueRescale(&v, static_cast<int8_t>(-decimals));
  uint64_t m =
      v.mantissa < 0 ? 0 - static_cast<uint64_t>(v.mantissa) : static_cast<uint64_t>(v.mantissa);
  // A positive multiplier multiplies and a negative one divides; 1 and -1 leave the number as it
  // is. The division drops the remainder, so 3001 with multiplier -4 gives 750.
  if (v.multiplier >= 2) m *= static_cast<uint64_t>(v.multiplier);
  if (v.multiplier <= -2) m /= static_cast<uint64_t>(-v.multiplier);
  const fmt::format_int text(m);
  const char* digits = text.data();
  const int n = static_cast<int>(text.size());
  if (negative) out += '-';
  // A non-negative exponent becomes trailing zeros: 12 with exponent 2 is "1200".
  if (v.exponent >= 0) {
    out.append(digits, n);
    out.append(v.exponent, '0');
    return;
  }
  const int fraction = -v.exponent;
  char padded[200];
  // Puts enough zeros in front to leave one digit before the point. For 5 with exponent -3, n is 1
  // and fraction is 3, so three zeros give "0005", whole is 1 and the text is "0.005". The buffer
  // must hold the larger of n and fraction + 1 characters.
  const int zeros = n > fraction ? 0 : fraction + 1 - n;
  std::memset(padded, '0', zeros);
  std::memcpy(padded + zeros, digits, n);
  const int whole = zeros + n - fraction;
  out.append(padded, whole);
  out += '.';
  out.append(padded + whole, fraction);
}

std::string valueText(const ReposValue_s* value, uint8_t decimals) {
  std::string s;
  appendValueText(s, value, decimals);
  return s;
}

// A case that returns has written the whole text; a case that breaks leaves v unchanged for
// appendGeneral, which adds the unit and the enumeration name. Converted temperatures, distances,
// volumes, speeds and pressures are written as bare numbers whatever unitsInValue says, and
// unitsText names their unit.
[[gnu::hot]] void appendFormattedValueText(std::string& out, const ReposValue_s* value,
                                           const DataDictionaryEntry* entry, bool unitsInValue,
                                           bool convert, const FieldFormatSettings& s) {
  if (entry == nullptr) {
    out += "Null LibN2KDD_s";
    return;
  }
  if (!valueIsUsable(value)) {
    out += statusName(value);
    return;
  }
  // The conversions change the value in place, so they work on a copy and the caller's value stays
  // as decoded.
  ReposValue_s v = *value;
  switch (entry->unitCode) {
    case 2:
      if (isLatLon(entry)) {
        if (convert) {
          appendLatLon(out, &v, entry, s.latLonStyle);
        } else {
          // 71/4068 stands in for pi/180 in integers: 51.5 degrees becomes 0.8988446. unitsText
          // answers "Radian" for this branch.
          valueMulDiv(&v, 71, 4068);
          appendValueText(out, &v, 255);
        }
        return;
      }
      if (convert) {
        appendValueText(out, &v, 255);
        out += kDegreeSign;
        return;
      }
      break;
    case 4:
      // Dates, like the times of code 23, ignore both convert and unitsInValue.
      out += dateText(&v);
      return;
    case 7:
      if (!convert || s.temperatureUnit == 2) break;
      // The order matters: 273.15 comes off first, then 9/5 is applied, then 32.00 is added.
      // 263.15 K goes to -10.00, -18.00 and 14.00 F.
      valueSubtractScaled(&v, 27315, -2);
      if (s.temperatureUnit == 1) {
        valueMulDiv(&v, 9, 5);
        valueAddScaled(&v, 3200, -2);
      }
      appendValueText(out, &v, 2);
      return;
    case 8:
      if (!convert) break;
      // Lowering the exponent by 3 turns metres into kilometres without losing a digit. Kilometres
      // are then ready to print, while the miles still divide by 1.609344 or 1.852: 185.20 m is
      // 0.1852 km, which is 0.100 nautical miles.
      v.exponent = static_cast<int8_t>(v.exponent - 3);
      if (s.distanceUnit == 1) {
        valueMulDiv(&v, 1000000, 1609344);
      } else if (s.distanceUnit != 2) {
        valueMulDiv(&v, 1000, 1852);
      }
      appendValueText(out, &v, 3);
      return;
    case 9:
    case 10:
      if (!convert) break;
      // Both factors start from cubic metres: 264.172 US gallons or 1000 litres each. The hourly
      // rate of code 10 uses the same factors because its time part does not change.
      if (s.volumeUnit == 1) {
        valueRescale(&v, -2);
        valueMulDiv(&v, 264172, 1000);
      } else {
        valueMulDiv(&v, 1000, 1);
      }
      appendValueText(out, &v, 2);
      return;
    case 11:
      if (!convert) break;
      // From metres per second: 3125/1397 is about 2.23694 mph, 18/5 is 3.6 km/h and 900/463 is
      // about 1.94384 knots.
      if (s.speedUnit == 1) {
        valueMulDiv(&v, 3125, 1397);
      } else if (s.speedUnit == 2) {
        valueMulDiv(&v, 18, 5);
      } else {
        valueMulDiv(&v, 900, 463);
      }
      appendValueText(out, &v, 2);
      return;
    case 17:
    case 35:
      if (!convert) break;
      // From pascals: 100000 to the bar, 1000 to the kPa and 6894.7 to the PSI, the last written
      // as 10/68947 to stay in integers. 101325 Pa is about 14.696 PSI and reads 14.70. Bar gets
      // three decimals, the others two.
      if (s.pressureUnit == 1) {
        valueRescale(&v, -4);
        valueMulDiv(&v, 1, 100000);
        appendValueText(out, &v, 3);
      } else if (s.pressureUnit == 2) {
        valueRescale(&v, -2);
        valueMulDiv(&v, 1, 1000);
        appendValueText(out, &v, 2);
      } else {
        valueRescale(&v, -3);
        valueMulDiv(&v, 10, 68947);
        appendValueText(out, &v, 2);
      }
      return;
    case 20:
    case 21:
      if (!convert) break;
      if (s.angleUnit == 1) {
        out += valueTextWithPluralUnits(&v, entry, unitsInValue);
      } else {
        // The inverse of the radian factor above: 1.5708 becomes about 90.0002 and reads 90.000.
        valueMulDiv(&v, 4068, 71);
        appendValueText(out, &v, 3);
        if (unitsInValue) out += " Degrees";
      }
      return;
    case 23:
      out += timeText(&v);
      return;
    case 32:
      // Code 32 gives the bare number, without the unit and enumeration name that appendGeneral
      // would add.
      appendValueText(out, &v, 255);
      return;
    default:
      break;
  }
  appendGeneral(out, &v, entry, unitsInValue);
}

std::string formattedValueText(const ReposValue_s* value, const DataDictionaryEntry* entry,
                               bool unitsInValue, bool convert, const FieldFormatSettings& s) {
  std::string out;
  appendFormattedValueText(out, value, entry, unitsInValue, convert, s);
  return out;
}

std::string unitsText(const DataDictionaryEntry* entry, bool convert,
                      const FieldFormatSettings& s) {
  if (entry == nullptr) return "";
  // An unconverted position is printed in radians whatever unit its entry names, so the unit is
  // fixed here to match.
  if (!convert) return (entry->unitCode == 2 && isLatLon(entry)) ? "Radian" : entry->unitName;
  switch (entry->unitCode) {
    case 2:
      if (!isLatLon(entry)) return "Degree";
      return s.latLonStyle == 0 ? "Degree" : s.latLonStyle == 2 ? "DMS" : "Deg Min";
    case 7:
      // The blank after the degree escape is needed: C and F are hex digits and would otherwise be
      // read as part of the escape.
      return s.temperatureUnit == 1 ? "\xB0 F" : s.temperatureUnit == 2 ? "K" : "\xB0 C";
    case 8:
      return s.distanceUnit == 1 ? "Miles" : s.distanceUnit == 2 ? "km" : "NM";
    case 9:
      return s.volumeUnit == 1 ? "US Gal" : "Litres";
    case 10:
      return s.volumeUnit == 1 ? "US Gal/h" : "L/h";
    case 11:
      return s.speedUnit == 1 ? "mph" : s.speedUnit == 2 ? "km/h" : "Knots";
    case 17:
    case 35:
      return s.pressureUnit == 1 ? "bar" : s.pressureUnit == 2 ? "kPa" : "PSI";
    case 20:
      return s.angleUnit == 1 ? "Radian" : "Degree";
    case 21:
      return s.angleUnit == 1 ? "Radian per second" : "Degree per second";
    default:
      return entry->unitName;
  }
}

std::string valueTextWithPluralUnits(const ReposValue_s* value, const DataDictionaryEntry* entry,
                                     bool unitsInValue) {
  std::string s = valueText(value, 255);
  // The unit name decides whether there is a unit at all, then the plural is written, also for a
  // value of 1.
  if (unitsInValue && entry && entry->unitName[0] != '\0') {
    s += ' ';
    s += entry->unitPlural;
  }
  return s;
}

void appendUnits(const DataDictionaryEntry* entry, std::string& text, bool unitsInValue) {
  if (unitsInValue && entry && entry->unitName[0] != '\0') {
    text += ' ';
    text += entry->unitName;
  }
}

const char* enumText(uint32_t dictionaryNumber, const ReposValue_s* value) {
  // Only the mantissa is looked up; exponent and multiplier play no part in the name.
  if (!valueIsUsable(value) || value->mantissa < 0) return "";
  // Mantissas above 255 share the key 0x100. A plain cast to 32 bits would turn 0x100000001 into 1
  // and give it the name that belongs to 1.
  const DdEnumValueEntry* row =
      findEnumValue(dictionaryNumber, static_cast<uint64_t>(value->mantissa) > 0xFF
                                          ? 0x100
                                          : static_cast<uint32_t>(value->mantissa));
  return row ? row->displayName : "";
}

[[gnu::hot]] void appendBitsText(std::string& out, uint64_t value, uint32_t bitCount,
                                 bool keepLeadingZeros) {
  if (bitCount > 64) bitCount = 64;
  // Bits above bitCount are dropped. A width of 64 skips the mask, because shifting a 64-bit
  // number by 64 is undefined.
  if (bitCount < 64) value &= (1ULL << bitCount) - 1;
  // Without leading zeros the loop would write nothing for 0, so a single '0' is written here; a
  // width of 0 gets the same text.
  if (bitCount == 0 || (value == 0 && !keepLeadingZeros)) {
    out += '0';
    return;
  }
  char digits[64];
  uint32_t n = 0;
  bool started = keepLeadingZeros;
  for (int bit = static_cast<int>(bitCount) - 1; bit >= 0; --bit) {
    const bool one = (value >> bit) & 1;
    if (one) started = true;
    if (started) digits[n++] = one ? '1' : '0';
  }
  out.append(digits, n);
}

std::string bitsText(uint64_t value, uint32_t bitCount, bool keepLeadingZeros) {
  std::string s;
  appendBitsText(s, value, bitCount, keepLeadingZeros);
  return s;
}

std::string degreesText(const ReposValue_s* value) { return valueText(value, 255) + kDegreeSign; }

std::string dateText(const ReposValue_s* value) {
  N2kDate date;
  valueToDate(value, &date);
  // The widths are minimums, so a four-digit year prints in full: day 11016 reads 29/02/2000.
  return fmt::format(FMT_COMPILE("{:02}/{:02}/{:02}"), date.day, date.month, date.year);
}

std::string timeText(const ReposValue_s* value) {
  ReposValue_s v = *value;
  uint32_t h, m, s;
  int64_t micro;
  valueToTimeOfDay(&v, &h, &m, &s, &micro);
  // Cuts to whole milliseconds, and a result of 0 leaves the fraction out, so 999 microseconds do
  // not show. 45300.123 seconds reads 12:35:00.123.
  const int64_t ms = micro / 1000;
  std::string text = ms == 0 ? fmt::format(FMT_COMPILE("{:02d}:{:02d}:{:02}"), h, m, s)
                             : fmt::format(FMT_COMPILE("{:02d}:{:02d}:{:02}.{:03}"), h, m, s, ms);
  // An unusable value still prints a time, marked at the end. Only direct callers see this, as
  // appendFormattedValueText returns the status name first.
  if (!valueIsUsable(value)) text += "(Invalid)";
  return text;
}

void appendFixedStringText(std::string& out, const uint8_t* bytes, uint32_t count) {
  // Padding of 0 ends the text too, so no NUL ever reaches a display string.
  for (uint32_t i = 0; i < count && bytes[i] != 0 && bytes[i] < 128; ++i) {
    out += static_cast<char>(bytes[i]);
  }
}

std::string fixedStringText(const uint8_t* bytes, uint32_t count) {
  std::string s;
  appendFixedStringText(s, bytes, count);
  return s;
}

// Blanks are cut from the end of the field before the scan for 0 or 255, so blanks in front of
// zero padding stay. An all-blank field keeps one blank because the count stops at 1. Bytes 128 to
// 254 pass, unlike in appendFixedStringText.
void appendFixedFieldText(std::string& text, const uint8_t* bytes, uint32_t count) {
  while (count > 1 && bytes[count - 1] == ' ') --count;
  for (uint32_t i = 0; i < count && bytes[i] != 0 && bytes[i] != 255; ++i) {
    text += static_cast<char>(bytes[i]);
  }
}

void appendVariableStringText(std::string& out, const uint8_t* bytes, uint32_t count) {
  // An unknown encoding says so whatever the length; without an encoding byte the string can
  // only be too short.
  if (count >= 2 && bytes[1] != 1) {
    put(out, "Not a valid string type [Code={}]", bytes[1]);
    return;
  }
  // The length byte counts itself and the encoding byte, so 2 is the least that an empty buffer
  // can be said to lack.
  const uint32_t length = count > 0 ? bytes[0] : 2;
  if (count < length || count == 0) {
    put(out, "Buffer size gievn is too small [Size={}, Expected {}]", count, length);
    return;
  }
  // A length of 0 or 1 gives an empty text; without this return the unsigned length - 2 would wrap
  // to a huge count. A length of 4 leaves two characters, and bytes past the length are ignored.
  if (length < 2) return;
  appendFixedStringText(out, bytes + 2, length - 2);
}

std::string variableStringText(const uint8_t* bytes, uint32_t count) {
  std::string s;
  appendVariableStringText(s, bytes, count);
  return s;
}

void appendDscAddressText(std::string& out, const uint8_t* bytes, uint32_t count) {
  if (count != 5) {
    out += "Error - DSC Message address not 5 bytes";
    return;
  }
  for (uint32_t i = 0; i < 5; ++i) {
    // A byte carries two decimal digits, so 5 must read "05" to keep the later digits in place. A
    // byte of 100 or more is left out, which shortens the text.
    if (bytes[i] < 100) put(out, "{:02}", bytes[i]);
  }
}

std::string dscAddressText(const uint8_t* bytes, uint32_t count) {
  std::string s;
  appendDscAddressText(s, bytes, count);
  return s;
}

std::string formatterCodeText(const uint8_t* record) {
  if (record == nullptr) return "";
  // The letters are stored in reverse, so {0, 'T', 'D', 'H'} reads "HDT". The record must have
  // four readable bytes, though byte 0 is not used.
  return std::string{static_cast<char>(record[3]), static_cast<char>(record[2]),
                     static_cast<char>(record[1])};
}

void appendHexBytes(std::string& out, const uint8_t* bytes, uint32_t count, const char* separator) {
  static const char kHex[] = "0123456789ABCDEF";
  for (uint32_t i = 0; i < count; ++i) {
    if (i) out += separator;
    out += kHex[bytes[i] >> 4];
    out += kHex[bytes[i] & 15];
  }
}

// The unnamed flag has no effect: the line shows the PGN in both bases and the data in hex either
// way.
std::string formatN2kMsgLine(const N2kMessageView& msg, bool) {
  std::string s =
      fmt::format("PGN {:6d}/0x{:05X}, Src: {:3}, Dst: {:3}, Pri: {}, Size: {:3},  Data: ", msg.pgn,
                  msg.pgn, msg.source, msg.destination, msg.priority, msg.length);
  appendByteList(s, msg.data, msg.length, true, " ");
  return s;
}

std::string n2kDataText(const N2kMessageView& msg, bool hex, bool comma) {
  std::string s;
  appendByteList(s, msg.data, msg.length, hex, comma ? "," : " ");
  return s;
}

std::string n2kAddressText(uint8_t address, bool hex) {
  // fmt prints a uint8_t as a number, not as a character. The decimal form is padded to three
  // places, so 7 reads "  7".
  return hex ? fmt::format("0x{:02X}", address) : fmt::format("{:3}", address);
}

std::string n2kPgnText(uint32_t pgn, bool hex) {
  return hex ? fmt::format("0x{:05X}", pgn) : fmt::format("{:6d}", pgn);
}

std::string n2kPriorityText(uint8_t priority, bool hex) {
  return hex ? fmt::format("0x{:02X}", priority) : fmt::format("{}", priority);
}

std::string n2kSizeText(uint32_t size, bool hex) {
  return hex ? fmt::format("0x{:02X}", size) : fmt::format("{:3}", size);
}

std::string n2kPgnWidthText(uint32_t pgn, int width, bool hex) {
  if (hex) return fmt::format("0x{:05X}", pgn);
  // A width of 0 or less takes the plain format, as fmt throws on a negative run-time width. The
  // hex form above ignores the width.
  return width <= 0 ? fmt::format("{}", pgn) : fmt::format("{:>{}}", pgn, width);
}

// The variants returned here all have a row in MsgVariantToColour, which throws for an unknown
// one, so a new result here needs a row there. An id that is not listed gives 48.
int messageVariantOf(uint8_t id) {
  if (id == 0x11) return 49;
  if ((id >= 0x90 && id <= 0x94) || id == 0xD0) return 80;
  switch (id) {
    case 0x95:
      return 113;
    case 0x96:
      return 112;
    case 0xA0:
    case 0xA1:
      return 64;
    case 0xA2:
      return 65;
    case 0xA3:
    case 0xA4:
      return 66;
    case 0xA5:
    case 0xA6:
      return 67;
    case 0xA7:
    case 0xA8:
      return 68;
    case 0xA9:
      return 69;
    case 0xC0:
      return 70;
    case 0xC1:
      return 71;
    default:
      return 48;
  }
}

uint32_t MsgVariantToColour(int variant) {
  struct Row {
    int variant;
    uint32_t colour;
  };
  // Red is in the low byte: 0x0000FF is red and 0xFF0000 is blue.
  static const Row kRows[] = {{0, 0x00FFFF},  {16, 0x13458B},  {32, 0x000000},  {48, 0x6030B0},
                              {49, 0xA000A0}, {50, 0x000000},  {51, 0x0000FF},  {52, 0x0000FF},
                              {53, 0x008CFF}, {64, 0x008000},  {65, 0x008000},  {66, 0x008000},
                              {67, 0x008000}, {68, 0x008000},  {69, 0xFF0000},  {70, 0x800000},
                              {71, 0x008000}, {72, 0xA000A0},  {80, 0x000000},  {96, 0xD30094},
                              {97, 0xD30094}, {112, 0x008CFF}, {113, 0x008CFF}, {114, 0x008CFF}};
  for (const Row& row : kRows) {
    if (row.variant == variant) return row.colour;
  }
  throw std::runtime_error("MsgVariantToColour unrecognised variant");
}

}  // namespace Pelorvane
