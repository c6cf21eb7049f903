/*
 * Turns one field of a sentence into the name, value and unit texts that the user sees. A standard
 * definition goes before a special-field entry, and with neither the raw text is shown. Standard
 * values may be joined with the fields after them, such as a hemisphere or a unit letter, while
 * special values use their own field alone. Field numbers count from 1 but data indexes from 0, so
 * `number_` used as an index is already the following field.
 */
#include "nmea/nmea0183/N183FieldInfo.h"

#include <fmt/format.h>

#include "nmea/nmea0183/N183Hex.h"
#include "nmea/nmea0183/N183Msg.h"
#include "nmea/nmea2000/N2kDictionary.h"

namespace Pelorvane {
namespace {

constexpr const char* kDeg = "\xB0";  // ISO 8859-1 degree sign

bool inRange(uint32_t v, uint32_t lo, uint32_t hi) { return v >= lo && v <= hi; }

// Degrees and minutes: the first `degreeDigits` characters are degrees.
std::string formatAngle(const std::string& text, size_t degreeDigits, const std::string& hemi) {
  if (text.empty()) return "(null)";
  if (text.size() <= degreeDigits) return text + "format error?";
  // With two degree digits, "4807.038" and "N" give 48, the degree sign, then 07.038' N. Text
  // without anything after the degrees was turned away above.
  return text.substr(0, degreeDigits) + kDeg + " " + text.substr(degreeDigits) + "' " + hemi;
}

// hhmmss... or ddmmyy... with a separator after the second and fourth characters.
std::string formatPairs(const std::string& text, char separator) {
  if (text.empty()) return "(null)";
  // The third part needs at least one character. "123519.25" with ':' becomes 12:35:19.25, while
  // "1235" gets the error mark.
  if (text.size() < 5) return text + "format error?";
  return text.substr(0, 2) + separator + text.substr(2, 2) + separator + text.substr(4);
}

}  // namespace

uint32_t n183FieldSpan(const N183FieldDefEntry& def) {
  const uint32_t type = def.dataType;
  const uint32_t unit = def.unitKind;
  const bool hasUnitField = def.unitField >= 0;
  // These types have their second field by nature, a hemisphere or a side, so the definition's
  // unit field does not matter.
  if (type == DT0183_Latitude || type == DT0183_Longitude || type == DT0183_HeadingCorrection ||
      type == DT0183_AngleLR || type == DT0183_LatitudeDelta || type == DT0183_LongitudeDelta) {
    return 2;
  }
  if (type == DT0183_LR && hasUnitField) return 2;
  if (def.referenceField >= 0 && (unit == 1 || unit == 8)) return 2;
  // With a unit field, knots (21) cover two fields but revs per minute (16) only one. Cross-track
  // error in NM is left out and counts as one.
  if (hasUnitField && (inRange(unit, 2, 7) || inRange(unit, 10, 13) ||
                       (unit == 14 && type != DT0183_XTE) || inRange(unit, 18, 35))) {
    return 2;
  }
  if (type == DT0183_Date) return 3;
  return 1;
}

std::string n183UnitText(uint32_t unitKind, std::string_view next) {
  const std::string deg = kDeg;
  switch (unitKind) {
    case 1:
      return deg;
    case 2:
    case 28:
      return deg + " Magnetic";
    case 3:
    case 30:
      // Only "M" selects magnetic; any other letter, or an empty field, reads as true.
      return deg + (next == "M" ? " Magnetic" : " True");
    case 4:
      return " " + deg + "C";
    case 5:
      return " " + deg + "C Dew Point";
    case 6:
      return " " + deg + "C Outside";
    case 7:
      return " " + deg + "C Sea";
    case 8:
      return deg + "/Minute";
    case 10:
      return " Fathoms";
    case 11:
      return " Feet";
    case 12:
      return " Inches";
    case 13:
      return " Metres";
    case 14:
      return " NM";
    case 16:
      return " Revs/Minute";
    case 18:
      return " Bar";
    case 19:
      return " Inches Hg";
    case 20:
      return " Pascals";
    case 21:
      return " Knots";
    case 22:
      return " Knots True";
    case 23:
      return " KPH";
    case 24:
      return " Metre/Sec";
    case 25:
      return " Metre/Sec True";
    case 26:
      return " MPH";
    case 27:
      return deg + (next == "R" ? " Relative/Apparent" : " Theoretical/True");
    case 31:
      return " Knots Magnetic";
    case 32:
      return " Knots Relative";
    case 33:
      return " KPH Relative";
    case 34:
      return " Metre/Sec Relative";
    case 35:
      return " Metre/Sec Magnetic";
    default:
      // Kinds without a case, such as 9 or 15, add nothing, and the value stands alone.
      return "";
  }
}

std::string N183FieldInfo::field(uint32_t dataIndex) const {
  // A default-constructed object has no message, and its fields read as empty.
  return message_ ? std::string(message_->getDataField(dataIndex)) : std::string();
}

std::string N183FieldInfo::getNumberText() const { return std::to_string(number_); }

std::string N183FieldInfo::getName() const {
  if (def_) return def_->name;
  if (special_) return special_->name;
  return "-";
}

std::string N183FieldInfo::getUnit() const {
  // For a standard definition the unit is already part of the value text, so this column stays
  // "-".
  if (def_ == nullptr && special_ != nullptr && special_->unit && *special_->unit) {
    return special_->unit;
  }
  return "-";
}

std::string N183FieldInfo::formatValueWithUnits() const {
  // Number 0 has no value field; subtracting 1 from it would wrap to 4294967295.
  const std::string text = number_ > 0 ? field(number_ - 1) : std::string();
  if (def_) return formatStandard(text);
  if (special_) return formatSpecial(text);
  return text.empty() ? "-" : text;
}

std::string N183FieldInfo::formatStandard(const std::string& text) const {
  const std::string next = field(number_);
  switch (def_->dataType) {
    case DT0183_Latitude:
      return formatAngle(text, 2, next);
    case DT0183_Longitude:
      return formatAngle(text, 3, next);
    case DT0183_TimeAndTalkerID:
      return formatPairs(text, ':');
    case DT0183_DateDDMMYY:
      return formatPairs(text, '-');
    case DT0183_HeadingCorrection:
      return text.empty() ? "(null)" : text + kDeg + " " + next;
    case DT0183_Date:
      // The parts come from three consecutive fields: "04", "07" and "2024" give 04-07-2024.
      return text.empty() ? "(null)" : text + "-" + next + "-" + field(number_ + 1);
    case DT0183_AngleLR:
      return text.empty() ? "(null)" : text + kDeg + " " + (next == "L" ? "Left" : "Right");
    case DT0183_LatitudeDelta:
    case DT0183_LongitudeDelta:
      return text.empty() ? "(null)" : text + "' " + next;
    case DT0183_LR:
      return text == "L" ? "Left" : text == "R" ? "Right" : "(null)";
    default:
      break;
  }
  // Tested before the empty check, so an undefined unit shows even when the field has no value.
  if (def_->unitKind == N183U_Undefined) return "!! Undefined !!";
  if (text.empty()) return "-";
  return text + n183UnitText(def_->unitKind, next);
}

std::string N183FieldInfo::formatSpecial(const std::string& text) const {
  if (text.empty()) return "-";
  if (special_->kind != N183SF_HexPgn) return text;
  uint32_t value = 0;
  // Text that is not 1 to 8 hexadecimal digits is shown as it was sent.
  if (!parseN183HexNumber(text, value)) return text;
  const char* name = getPgnEntryName(value);
  if (name == nullptr || *name == 0) return fmt::format("{} ({})", text, value);
  // "01F112" is shown as 01F112 (127250 - name): the sent digits, the decimal PGN and its
  // dictionary name.
  return fmt::format("{} ({} - {})", text, value, name);
}

}  // namespace Pelorvane
