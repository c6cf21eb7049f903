// Decoding of one NMEA 0183 field by its field type: the number or letter code in the sentence,
// the units letter beside it (which picks the unit conversion and perhaps the reference key)
// and the validity field that can mark it invalid.
#include <cstring>

#include "nmea/nmea0183/N183Tables.h"
#include "nmea/nmea2000/N2kDictionary.h"
#include "nmea/nmea2000/ReposDataType.h"
#include "nmea/nmea2000/ScaledValue.h"
#include "nmea/translate/N183Input.h"
#include "nmea/translate/N183Units.h"

namespace Pelorvane {
namespace {

// Code for a letter or talker that the tables do not list. decodeEmpty also gives it for an empty
// mode field that has a validity field.
constexpr uint8_t kOtherCode = 15;

// Builds a valid value with multiplier 1 from mantissa and power of ten: 453195 with exponent -1
// stands for 45319.5.
ReposValue_s valueOf(int64_t mantissa, int8_t exponent = 0) {
  return ReposValue_s{mantissa, exponent, 1, kStatusValid};
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Gives 0 for an empty field, so a comparison with a letter such as S or W just fails and a
// missing direction letter leaves the value's sign alone.
char firstChar(const N183Sentence* s, uint32_t position) {
  uint32_t n;
  const char* t = sentenceField(s, position, &n);
  return n != 0 ? t[0] : 0;
}

// Turns a calendar date into days since 1970. A part outside its range gives status error, but the
// date decoders still return 0 then, so their callers must look at the status as well.
ReposValue_s dateValue(int32_t day, int32_t month, int32_t year) {
  if (year < 1970 || month < 1 || month > 12 || day < 1 || day > 31) {
    return ReposValue_s{0, 0, 1, kStatusError};
  }
  return valueOf(daysSince1970(year, month, day));
}

// Searches the first `count` pairs for the sentence's talker. Both callers fill tables of exactly
// 8 rows so that they can share this parameter type; `count` keeps the rows beyond the listed
// talkers out of the search.
uint8_t talkerCode(const N183Sentence* s, const char (&pairs)[8][3], const uint8_t* codes,
                   uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    if (s->talker[0] == pairs[i][0] && s->talker[1] == pairs[i][1]) return codes[i];
  }
  return kOtherCode;
}

// GP and GN share code 0 here, while systemTypeOf tells them apart as 0 and 2, so the two tables
// cannot be merged.
uint8_t timeSourceOf(const N183Sentence* s) {
  static constexpr char kTalkers[8][3] = {"GP", "GL", "GN", "ZA", "ZC", "ZQ", "ZV", ""};
  static constexpr uint8_t kCodes[7] = {0, 1, 0, 3, 5, 5, 2};
  return talkerCode(s, kTalkers, kCodes, 7);
}

uint8_t systemTypeOf(const N183Sentence* s) {
  static constexpr char kTalkers[8][3] = {"GP", "GL", "GN", "", "", "", "", ""};
  static constexpr uint8_t kCodes[3] = {0, 1, 2};
  return talkerCode(s, kTalkers, kCodes, 3);
}

// The code is the letter's index: in "ADESM", A is 0 and E is 2. The test for 0 is needed because
// strchr also finds the terminator and would return the string's length as a code.
uint8_t letterCode(char c, const char* letters, uint8_t other) {
  const char* at = c != 0 ? std::strchr(letters, c) : nullptr;
  return at != nullptr ? static_cast<uint8_t>(at - letters) : other;
}

// ddmm.mmm with `degreeDigits` degree digits as degrees, with three decimals more than the
// minutes had.
int32_t decodeAngleMinutes(const char* t, uint32_t n, uint32_t degreeDigits, ReposValue_s* v) {
  int32_t degrees;
  // At least one character must follow the degree digits, which also keeps n183Digits inside the
  // field.
  if (n <= degreeDigits || !n183Digits(t, degreeDigits, &degrees)) {
    *v = ReposValue_s{0, 0, 1, kStatusError};
    return kErrNotNumeric;
  }
  ReposValue_s minutes;
  const int32_t r = parseN183Number(t + degreeDigits, n - degreeDigits, &minutes);
  if (r != 0 || !valueIsUsable(&minutes)) {
    *v = minutes;
    return r;
  }
  // Three more decimals make room for the division by 60. For 4807.038 the minutes are 7038 at
  // exponent -3, so both parts go to exponent -6 as 48000000 and 7038000. The sum 48000000 +
  // 7038030 / 60 is 48117300, or 48.1173 degrees; the added 30 rounds to nearest.
  const int8_t exponent = static_cast<int8_t>(minutes.exponent - 3);
  const ReposValue_s whole = valueOf(degrees);
  int64_t degreesAt;
  int64_t minutesAt;
  if (!valueAtExponent(&whole, exponent, &degreesAt) ||
      !valueAtExponent(&minutes, exponent, &minutesAt)) {
    *v = ReposValue_s{0, 0, 1, kStatusOverflow};
    return 0;
  }
  *v = valueOf(degreesAt + (minutesAt + 30) / 60, exponent);
  return 0;
}

// hhmmss.sss as seconds of the day.
int32_t decodeTime(const char* t, uint32_t n, ReposValue_s* v) {
  if (n == 0) return kErrFieldEmpty;
  // Six characters are the least that hold hhmmss, and the check keeps the fixed reads at t and t
  // + 2 inside the field.
  if (n < 6) {
    *v = ReposValue_s{0, 0, 1, kStatusError};
    return kErrSentenceFormat;
  }
  int32_t hours;
  int32_t minutes;
  ReposValue_s seconds;
  if (!n183Digits(t, 2, &hours) || !n183Digits(t + 2, 2, &minutes)) {
    *v = ReposValue_s{0, 0, 1, kStatusError};
    return kErrNotNumeric;
  }
  const int32_t r = parseN183Number(t + 4, n - 4, &seconds);
  if (r != 0 || !valueIsUsable(&seconds)) {
    *v = seconds;
    return r;
  }
  // Hours and minutes go to the exponent of the seconds so that the mantissas can be added.
  // 123519.5 gives 12 * 3600 + 35 * 60 = 45300, scaled to 453000, plus 195: 453195 at exponent -1.
  const ReposValue_s whole = valueOf(int64_t{hours} * 3600 + minutes * 60);
  int64_t scaled;
  if (!valueAtExponent(&whole, seconds.exponent, &scaled)) {
    v->status = kStatusOverflow;
    return 0;
  }
  *v = valueOf(scaled + seconds.mantissa, seconds.exponent);
  return 0;
}

// Local zone hours here and minutes in the next field, as the offset to UTC with the opposite
// sign, in seconds (the store keeps it in whole minutes).
int32_t decodeTimeOffset(const N183Sentence* s, uint32_t position, const char* t, uint32_t n,
                         ReposValue_s* v) {
  if (n == 0) return kErrFieldEmpty;
  ReposValue_s hours;
  // Three characters leave room for a sign and two digits. Decimals would show up as an exponent
  // other than 0 and are refused below.
  int32_t r = n <= 3 ? parseN183Number(t, n, &hours) : kErrNotNumeric;
  if (r != 0 || !valueIsUsable(&hours) || hours.exponent != 0) {
    *v = ReposValue_s{0, 0, 1, kStatusError};
    return r != 0 ? r : kErrNotNumeric;
  }
  uint32_t mn;
  const char* mt = sentenceField(s, position + 1, &mn);
  // An empty minutes field counts as 0, so the hours alone are enough.
  ReposValue_s minutes = valueOf(0);
  if (mn != 0) r = parseN183Number(mt, mn, &minutes);
  if (r != 0 || !valueIsUsable(&minutes) || minutes.exponent != 0 || minutes.mantissa < 0 ||
      minutes.mantissa >= 60) {
    *v = ReposValue_s{0, 0, 1, kStatusError};
    return r != 0 ? r : kErrNotNumeric;
  }
  // The sign comes from the text because -00 parses to a plain 0: -00 with 30 must give +1800
  // seconds. With -05 and 30 the magnitude is 330 minutes and the result 19800 seconds.
  const bool negative = t[0] == '-';
  const int64_t magnitude = (negative ? -hours.mantissa : hours.mantissa) * 60 + minutes.mantissa;
  *v = valueOf((negative ? magnitude : -magnitude) * 60);
  return 0;
}

// ddmmyy; yy 70-99 is 19yy and 00-69 20yy.
int32_t decodeDateDdmmyy(const char* t, uint32_t n, ReposValue_s* v) {
  int32_t day;
  int32_t month;
  int32_t year;
  // The exact length makes the three two-digit reads fit. 230394 becomes day 23, month 3, year
  // 1994.
  if (n != 6 || !n183Digits(t, 2, &day) || !n183Digits(t + 2, 2, &month) ||
      !n183Digits(t + 4, 2, &year)) {
    *v = ReposValue_s{0, 0, 1, kStatusError};
    return kErrNotNumeric;
  }
  *v = dateValue(day, month, year + (year >= 70 ? 1900 : 2000));
  return 0;
}

int32_t decodeDate(const N183Sentence* s, uint32_t position, ReposValue_s* v) {
  // Day, month and year sit in three neighbouring fields, in this order. An empty one ends the
  // decoding without touching *v, which decodeN183Field has set to not available beforehand.
  int32_t parts[3];
  for (uint32_t i = 0; i < 3; ++i) {
    uint32_t n;
    const char* t = sentenceField(s, position + i, &n);
    if (n == 0) return kErrFieldEmpty;
    // Four digits are enough for a year and keep the int32_t result of n183Digits far from
    // overflow.
    if (n > 4 || !n183Digits(t, n, &parts[i])) {
      *v = ReposValue_s{0, 0, 1, kStatusError};
      return kErrNotNumeric;
    }
  }
  *v = dateValue(parts[0], parts[1], parts[2]);
  return 0;
}

// For fields whose sign is a letter in the next field. A value that is not usable is left alone,
// so its status still tells what went wrong.
void negateWhen(ReposValue_s* v, bool negate) {
  if (negate && valueIsUsable(v)) v->mantissa = -v->mantissa;
}

// Goes to the store at once, apart from the value the caller gets back, so one time field can
// yield both its source code and its time.
void writeStoreCode(N183InputContext* ctx, uint32_t position, int64_t code) {
  const ReposValue_s v = valueOf(code);
  reposWrite(ctx->store, position, 0, 0, &v, ctx->priority);
}

// The value's type-specific decoding, before units and validity. `t`/`n` is the field's text.
int32_t decodeByType(N183InputContext* ctx, const N183Sentence* s, const DBSentenceFieldRecord* f,
                     const char* t, uint32_t n, ReposValue_s* v) {
  // Direction letters stand one position after the number they belong to. The caller must have
  // dealt with an empty field before, as the cases below read t[0] without a length check.
  const uint32_t next = f->position + 1u;
  switch (f->type) {
    case DT0183_Status:
      *v = valueOf(t[0] == 'A' ? 1 : 0);
      return 0;
    case DT0183_Latitude:
    case DT0183_Longitude: {
      const bool latitude = f->type == DT0183_Latitude;
      const int32_t r = decodeAngleMinutes(t, n, latitude ? 2 : 3, v);
      negateWhen(v, firstChar(s, next) == (latitude ? 'S' : 'W'));
      if (latitude) ctx->systemTalker = systemTypeOf(s);
      return r;
    }
    case DT0183_TimeAndTalkerID:
      // Written before the time is decoded, so the source reaches the store even when the time
      // text turns out to be bad.
      writeStoreCode(ctx, RD_TimeSource, timeSourceOf(s));
      return decodeTime(t, n, v);
    case DT0183_Time:
      return decodeTime(t, n, v);
    case DT0183_VariableNumber:
    case DT0183_WaypointID:
    case DT0183_VN_SatRangeResidual:
    case DT0183_VN_SatInSolution:
    case DT0183_VN_Altitude:
    case DT0183_EngineInstance:
      return parseN183Number(t, n, v);
    case DT0183_FixedHex: {
      const char c = t[0];
      // One upper-case hexadecimal digit: B gives 11. Lower-case letters and longer texts are
      // errors.
      const int32_t x = isDigit(c) ? c - '0' : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
      if (x < 0 || n != 1) {
        *v = ReposValue_s{0, 0, 1, kStatusError};
        return kErrNotNumeric;
      }
      *v = valueOf(x);
      return 0;
    }
    case DT0183_HeadingCorrection: {
      const int32_t r = parseN183Number(t, n, v);
      negateWhen(v, firstChar(s, next) == 'W');
      return r;
    }
    case DT0183_XTE: {
      const int32_t r = parseN183Number(t, n, v);
      negateWhen(v, firstChar(s, next) == 'R');
      return r;
    }
    case DT0183_AngleLR: {
      const int32_t r = parseN183Number(t, n, v);
      // A left angle becomes one on the full circle: 30.5 with L is 305 at exponent -1, the turn
      // is 3600 at that exponent, and 3295 stands for 329.5. Right angles pass unchanged.
      if (r == 0 && valueIsUsable(v) && firstChar(s, next) == 'L') {
        int64_t full;
        const ReposValue_s turn = valueOf(360);
        if (valueAtExponent(&turn, v->exponent, &full)) v->mantissa = full - v->mantissa;
      }
      return r;
    }
    case DT0183_Date:
      return decodeDate(s, f->position, v);
    case DT0183_DateDDMMYY:
      return decodeDateDdmmyy(t, n, v);
    case DT0183_TimeOffset:
      return decodeTimeOffset(s, f->position, t, n, v);
    case DT0183_PosModeIndicator:
    case DT0183_HeadingModeIndicator:
      *v = valueOf(letterCode(t[0], "ADESM", kOtherCode));
      return 0;
    case DT0183_GNSSStatus:
      *v = valueOf(t[0] == 'A' ? 1 : t[0] == 'V' ? 0 : kOtherCode);
      return 0;
    case DT0183_GNSSPosModeIndicator:
      *v = valueOf(letterCode(t[0], "NADPRFEMS", kOtherCode));
      ctx->systemTalker = systemTypeOf(s);
      return 0;
    case DT0183_GNSSModeQualityIndicator: {
      // The field can hold several letters. Leading N are passed over so that the first other
      // letter decides: NA gives 1 and NN gives 0.
      uint32_t i = 0;
      while (i < n && t[i] == 'N') ++i;
      *v = valueOf(i < n ? letterCode(t[i], "NADPRFEMS", 0) : 0);
      ctx->systemTalker = systemTypeOf(s);
      return 0;
    }
    case DT0183_GNSSOpMode:
      *v = valueOf(t[0] == '2' ? 1 : t[0] == '3' ? 2 : 7);
      return 0;
    case DT0183_GNSSSetMode: {
      // This code is made from two fields: A gives 3 whatever follows, while M needs the next
      // field, where 2 gives 1 and 3 gives 2. Other combinations give 7.
      const char mode = firstChar(s, next);
      *v = valueOf(t[0] == 'A' ? 3 : t[0] != 'M' ? 7 : mode == '2' ? 1 : mode == '3' ? 2 : 7);
      return 0;
    }
    case DT0183_GNSSIntegrity:
      *v = valueOf(letterCode(t[0], "VSCU", 0));
      return 0;
    case DT0183_LatitudeDelta:
    case DT0183_LongitudeDelta: {
      ReposValue_s minutes;
      const int32_t r = parseN183Number(t, n, &minutes);
      if (r != 0 || !valueIsUsable(&minutes)) {
        *v = minutes;
        return r;
      }
      int64_t scaled;
      // Minutes to degrees as in decodeAngleMinutes, but the number may carry its own minus, so
      // the rounding term takes the number's sign. 1.5 is 15 at exponent -1, then 15000 at -4, and
      // 15030 / 60 = 250 stands for 0.0250 degrees.
      const int8_t exponent = static_cast<int8_t>(minutes.exponent - 3);
      if (!valueAtExponent(&minutes, exponent, &scaled)) {
        *v = ReposValue_s{0, 0, 1, kStatusOverflow};
        return 0;
      }
      *v = valueOf((scaled >= 0 ? scaled + 30 : scaled - 30) / 60, exponent);
      negateWhen(v, firstChar(s, next) == (f->type == DT0183_LatitudeDelta ? 'S' : 'W'));
      return 0;
    }
    case DT0183_DSC_Acknowledgement:
      *v = valueOf(t[0] == 'B' ? 122 : t[0] == 'S' ? 127 : 117);
      return 0;
    case DT0183_DSC_Symbol:
    case DT0183_DSE_ExpansionSymbol: {
      int32_t symbol;
      if (n != 2 || !n183Digits(t, 2, &symbol)) {
        *v = ReposValue_s{0, 0, 1, kStatusError};
        return kErrNotNumeric;
      }
      // Two digits can only name the symbols 100 to 127 without their leading 1: 12 becomes 112,
      // while 28 to 99 stay as they are. The context keeps the result as the specifier of the
      // expansion.
      if (symbol <= 27) symbol += 100;
      *v = valueOf(symbol);
      ctx->expansion.specifier = static_cast<uint8_t>(symbol);
      return 0;
    }
    case DT0183_DSC_ExpansionIndicator:
      *v = valueOf(t[0] == 'E' ? 1 : 0);
      return 0;
    case DT0183_LR:
      *v = valueOf(t[0] == 'R' ? 1 : t[0] == 'L' ? 2 : t[0] == 'V' ? 3 : 0);
      return 0;
    default:
      *v = ReposValue_s{0, 0, 1, kStatusError};
      return kErrNotNumeric;
  }
}

// An empty field: status 4, except the types that read emptiness as a code.
int32_t decodeEmpty(uint8_t type, bool hasValidity, bool valid, ReposValue_s* v) {
  switch (type) {
    case DT0183_PosModeIndicator:
    case DT0183_HeadingModeIndicator:
      // Without a validity field nothing explains the empty mode, so it falls through to not
      // available. With one, kOtherCode is given and takes its status from that field.
      if (!hasValidity) break;
      *v = ReposValue_s{kOtherCode, 0, 1, valid ? kStatusValid : kStatusInvalid};
      return 0;
    case DT0183_GNSSIntegrity:
    case DT0183_DSC_ExpansionIndicator:
      *v = valueOf(0);
      return 0;
    case DT0183_GNSSPosModeIndicator:
      *v = ReposValue_s{0, 0, 1, kStatusError};
      return kErrNotNumeric;
    default:
      break;
  }
  *v = ReposValue_s{0, 0, 1, kStatusNotAvailable};
  return kErrFieldEmpty;
}

// Holds one key per value set: a later field replaces the key an earlier one chose. Once four sets
// are held, a further one is dropped.
void addKey(N183KeyList* keys, uint32_t valueSet, uint8_t key) {
  for (uint32_t i = 0; i < keys->count; ++i) {
    if (keys->pairs[i].valueSet == valueSet) {
      keys->pairs[i].key = key;
      return;
    }
  }
  if (keys->count < 4) keys->pairs[keys->count++] = {valueSet, key};
}

// The chain entry the units letter selects: 0 with *unit set, or -893 (status 12) / -887
// (status 11).
int32_t selectUnit(N183InputContext* ctx, const N183Sentence* s, const DBSentenceFieldRecord* f,
                   const ReposDataTypeEntry* row, uint8_t* unit, ReposValue_s* v) {
  // A start outside the table falls back to entry 0, so the table is not read past its end.
  uint32_t index = f->chainStart < kUnitChainLength ? f->chainStart : 0;
  const N183UnitLetter* entry = &kUnitLetterChain[index];
  // Without a units field the starting entry decides alone, so the record itself fixes unit and
  // key.
  if (f->unitsField != kNoField) {
    uint32_t n;
    const char* letter = sentenceField(s, f->unitsField, &n);
    if (n == 0) {
      *v = ReposValue_s{0, 0, 1, kStatusN183UnitsMissing};
      return kErrFieldEmpty;
    }
    // Follows the links until an entry accepts the letter. A next of 0 marks the end of a chain,
    // and the step limit ends the walk even if the links form a loop.
    for (uint32_t steps = 0;; ++steps) {
      if (entry->letter == kAnyLetter || entry->letter == static_cast<uint8_t>(letter[0])) break;
      if ((f->flags & kFieldChainContinues) == 0 || entry->next == 0 ||
          entry->next >= kUnitChainLength || steps >= kUnitChainLength) {
        *v = ReposValue_s{0, 0, 1, kStatusN183UnitsIncorrect};
        return kErrUnitsLetter;
      }
      entry = &kUnitLetterChain[entry->next];
    }
  }
  *unit = entry->unit;
  // The chosen entry may also name the reference of the value. The key is noted before the number
  // is decoded, whether or not that succeeds later.
  if (entry->key != kNoKey && row != nullptr && row->valueSet != 0) {
    addKey(&ctx->keys, row->valueSet, entry->key);
  }
  return 0;
}

}  // namespace

// Reads a sign, digits and at most one point without floating point and keeps trailing zeros:
// -12.50 is -1250 at exponent -2. Bad text returns an error code, but a number too large returns 0
// with status overflow, so callers test both the result and valueIsUsable.
int32_t parseN183Number(const char* t, uint32_t n, ReposValue_s* v) {
  *v = ReposValue_s{0, 0, 1, kStatusNotAvailable};
  if (n == 0) return kErrFieldEmpty;
  bool negative = false;
  bool point = false;
  bool digits = false;
  int64_t m = 0;
  int exponent = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const char c = t[i];
    if ((c == '-' || c == '+') && i == 0) {
      negative = c == '-';
    } else if (c == '.' && !point) {
      point = true;
    } else if (isDigit(c)) {
      digits = true;
      // The builtins catch a mantissa beyond int64_t. The exponent test stops long runs of zeros
      // after the point, where the mantissa stays 0 and cannot overflow.
      if (__builtin_mul_overflow(m, int64_t{10}, &m) ||
          __builtin_add_overflow(m, int64_t{c - '0'}, &m) || exponent < -100) {
        v->status = kStatusOverflow;
        return 0;
      }
      if (point) --exponent;
    } else {
      v->status = kStatusError;
      return kErrNotNumeric;
    }
  }
  // A lone sign or point gets here without a digit.
  if (!digits) {
    v->status = kStatusError;
    return kErrNotNumeric;
  }
  // With 18 decimals as the limit, the angle decoders can take another 3 off the exponent and stay
  // within int8_t.
  if (exponent < -18) {
    v->status = kStatusOverflow;
    return 0;
  }
  *v = ReposValue_s{negative ? -m : m, static_cast<int8_t>(exponent), 1, kStatusValid};
  return 0;
}

// Reads exactly `count` characters and knows nothing of the field's length, so the caller must
// have checked it. Up to 9 digits fit int32_t, and *out is written only on success.
bool n183Digits(const char* t, uint32_t count, int32_t* out) {
  int32_t x = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (!isDigit(t[i])) return false;
    x = x * 10 + (t[i] - '0');
  }
  *out = x;
  return true;
}

// Works in a fixed order: selectUnit finds the unit and perhaps a key, the validity field is
// judged, the text is decoded by type or as empty, and toEntryScale brings the result to the
// dictionary entry's scale. `out` starts as not available and carries a status on every return,
// also beside an error code.
int32_t decodeN183Field(N183InputContext* ctx, const N183Sentence* s,
                        const DBSentenceFieldRecord* f, ReposValue_s* out) {
  *out = ReposValue_s{0, 0, 1, kStatusNotAvailable};
  if (f == nullptr) return kErrNoSuchRecord;
  const ReposDataTypeEntry* row = f->item != kNoField ? getRepositoryDataType(f->item) : nullptr;
  const DataDictionaryEntry* entry = row != nullptr ? reposDictionaryEntry(row) : nullptr;
  uint8_t unit = kUnitNone;
  int32_t r = selectUnit(ctx, s, f, row, &unit, out);
  // Without a unit the number cannot be interpreted, so the status that selectUnit set is the
  // result.
  if (r != 0) return r;

  const bool hasValidity = (f->flags & kFieldValidityMask) != 0 && f->validityField != kNoField;
  // A field without a validity field counts as valid. With one, anything but A means invalid, an
  // empty field included.
  const bool valid = !hasValidity || firstChar(s, f->validityField) == 'A';
  uint32_t n;
  const char* t = sentenceField(s, f->position, &n);
  if (n == 0) {
    r = decodeEmpty(f->type, hasValidity, valid, out);
  } else {
    r = decodeByType(ctx, s, f, t, n, out);
    // Only a usable value is marked down, so an error or overflow stays visible as the cause.
    if (valueIsUsable(out) && !valid) out->status = kStatusInvalid;
  }
  // A field without a repository type has no entry and stays in the scale of the sentence.
  if (entry != nullptr) toEntryScale(out, unit, entry);
  return r;
}

}  // namespace Pelorvane
