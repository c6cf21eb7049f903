// Encoding of one NMEA 0183 field from a stored value: the inverse of the field decoding, with
// the units letter and the reference of the key in use taken from the unit-letter chain.
#include <cstring>

#include "nmea/nmea0183/N183Tables.h"
#include "nmea/nmea2000/N2kDictionary.h"
#include "nmea/nmea2000/ReposDataType.h"
#include "nmea/nmea2000/ScaledValue.h"
#include "nmea/translate/N183Input.h"
#include "nmea/translate/N183Units.h"
#include "nmea/translate/SentenceBuilder.h"

namespace Pelorvane {

namespace {

constexpr uint8_t kSatRangeResidual = DT0183_VN_SatRangeResidual;
constexpr uint8_t kSatInSolution = DT0183_VN_SatInSolution;

// Gives false without a record, so a builder that has none takes the general branches below.
bool recordIs(const SentenceBuilder* b, const char* name) {
  return b->record != nullptr && b->record->formatter == packFormatter(name);
}

int32_t put(SentenceBuilder* b, uint32_t position, const char* text, uint32_t n) {
  return sentenceTextWrite(&b->sentence, position, text, n);
}

int32_t putChar(SentenceBuilder* b, uint32_t position, char c) { return put(b, position, &c, 1); }

// Zero-padded digits of a non-negative number.
uint32_t padded(int64_t value, uint32_t width, char* out) {
  // A negative decimals argument asks formatNumber for zero padding to that width instead of for
  // decimals: 7 at width 2 gives 07.
  return formatNumber(value, static_cast<int8_t>(-static_cast<int32_t>(width)), out, 24);
}

// The number in the field's unit at the field's decimals; false when it cannot be had.
bool fieldNumber(const ReposValue_s* v, uint8_t unit, int8_t decimals, int64_t* out) {
  // The decimals become a negative exponent: with 1 decimal, 12.3 turns into 123, which putNumber
  // prints with the same decimals. Zero or negative decimals ask for a whole number.
  return fromEntryScale(v, unit, static_cast<int8_t>(decimals > 0 ? -decimals : 0), out);
}

int32_t putNumber(SentenceBuilder* b, uint32_t position, int64_t m, int8_t decimals) {
  char text[32];
  const uint32_t n = formatNumber(m, decimals, text, sizeof text);
  if (n == 0) return kErrFieldEmpty;
  return put(b, position, text, n);
}

// A position in degrees as ddmm.mmm (or dddmm.mmm) and its hemisphere letter.
int32_t putAngleMinutes(SentenceBuilder* b, uint32_t position, ReposValue_s v, bool latitude,
                        int8_t decimals) {
  ReposStore_s* store = b->store;
  // With datum state 1 the stored shift is added before anything is formatted. v is a copy, so the
  // caller's value stays unshifted.
  if (reposDatumState(store) == 1) {
    ReposValue_s delta;
    reposRead(store, latitude ? RD_DatumLatitudeDelta : RD_DatumLongitudeDelta, 0, 0, false,
              &delta);
    int64_t add;
    // Mantissas can be added directly only when both stand at v's exponent and v has multiplier 1,
    // hence the two conditions beside the usable, non-zero shift.
    if (valueIsUsable(&delta) && delta.mantissa != 0 && valueAtExponent(&delta, v.exponent, &add) &&
        v.multiplier == 1) {
      v.mantissa += add;
      // The shift can push a position past a pole or the 180-degree line, so latitude is clamped
      // and longitude wrapped.
      if (latitude) valueClampLatitude(&v);
      if (!latitude) valueWrapLongitude(&v);
    }
  }
  const uint32_t fraction = decimals > 0 ? static_cast<uint32_t>(decimals) : 0;
  int64_t minutes;
  // The whole angle is converted to minutes at the field's decimals first and split afterwards, so
  // rounding cannot leave 60 in the minutes part. 48.1173 degrees with 3 decimals is 2887038; with
  // scale 1000 that gives 48 degrees and a rest of 7038, written as 4807.038.
  if (!fromEntryScale(&v, kUnitMinutesToDegrees,
                      static_cast<int8_t>(-static_cast<int32_t>(fraction)), &minutes)) {
    return kErrFieldEmpty;
  }
  // The sign is taken from the converted number, so a result of 0 gets N or E.
  const bool negative = minutes < 0;
  if (negative) minutes = -minutes;
  int64_t scale = 1;
  for (uint32_t i = 0; i < fraction; ++i) scale *= 10;
  const int64_t degrees = minutes / (60 * scale);
  const int64_t rest = minutes % (60 * scale);
  char text[40];
  uint32_t n = padded(degrees, latitude ? 2 : 3, text);
  n += padded(rest / scale, 2, text + n);
  if (fraction > 0) {
    text[n++] = '.';
    n += padded(rest % scale, fraction, text + n);
  }
  const int32_t r = put(b, position, text, n);
  putChar(b, position + 1, latitude ? (negative ? 'S' : 'N') : (negative ? 'W' : 'E'));
  return r;
}

// Seconds of the day as hhmmss with the field's decimals for the seconds.
int32_t putTime(SentenceBuilder* b, uint32_t position, const ReposValue_s* v, int8_t decimals) {
  const uint32_t fraction = decimals > 0 ? static_cast<uint32_t>(decimals) : 0;
  int64_t total;
  // As for angles, the total is brought to the field's decimals before it is split, so the seconds
  // part stays below 60. 45319.5 with 1 decimal is 453195, which splits into 12, 35, 19 and 5 and
  // goes out as 123519.5. A negative time is refused.
  if (!fromEntryScale(v, kUnitNone, static_cast<int8_t>(-static_cast<int32_t>(fraction)), &total) ||
      total < 0) {
    return kErrFieldEmpty;
  }
  int64_t scale = 1;
  for (uint32_t i = 0; i < fraction; ++i) scale *= 10;
  const int64_t seconds = total / scale;
  char text[40];
  uint32_t n = padded(seconds / 3600 % 100, 2, text);
  n += padded(seconds / 60 % 60, 2, text + n);
  n += padded(seconds % 60, 2, text + n);
  if (fraction > 0) {
    text[n++] = '.';
    n += padded(total % scale, fraction, text + n);
  }
  return put(b, position, text, n);
}

int32_t putDate(SentenceBuilder* b, uint32_t position, const ReposValue_s* v, bool ddmmyy) {
  int64_t days;
  // The range is checked before the cast to uint32_t, which would turn a negative day into one far
  // in the future.
  if (!valueAtExponent(v, 0, &days) || days < 0 || days > UINT32_MAX) return kErrFieldEmpty;
  N2kDate date;
  daysToDate(static_cast<uint32_t>(days), kStatusValid, &date);
  char text[16];
  // The compact form fills one field and drops the century; the other fills three neighbouring
  // fields and writes the year with four digits.
  if (ddmmyy) {
    uint32_t n = padded(date.day, 2, text);
    n += padded(date.month, 2, text + n);
    n += padded(date.year % 100, 2, text + n);
    return put(b, position, text, n);
  }
  int32_t r = put(b, position, text, padded(date.day, 2, text));
  put(b, position + 1, text, padded(date.month, 2, text));
  put(b, position + 2, text, padded(date.year, 4, text));
  return r;
}

// The offset to UTC as local zone hours and minutes: the inverse sign of the stored offset.
int32_t putTimeOffset(SentenceBuilder* b, uint32_t position, const ReposValue_s* v) {
  int64_t seconds;
  if (!valueAtExponent(v, 0, &seconds)) return kErrFieldEmpty;
  // Reverses decodeTimeOffset: 19800 seconds are 330 minutes, and being positive they go out as
  // -05 and 30. Seconds short of a whole minute are dropped.
  const int64_t minutes = seconds / 60;
  const int64_t magnitude = minutes < 0 ? -minutes : minutes;
  char text[8];
  uint32_t n = 0;
  // The minus is written as its own character because padded takes non-negative numbers and
  // because an offset below one hour still needs its sign, as in -00 and 30.
  if (minutes > 0) text[n++] = '-';
  n += padded(magnitude / 60 % 100, 2, text + n);
  const int32_t r = put(b, position, text, n);
  put(b, position + 1, text, padded(magnitude % 60, 2, text));
  return r;
}

// A magnitude and the letter that gives its sign.
int32_t putSigned(SentenceBuilder* b, uint32_t position, int64_t m, int8_t decimals, char positive,
                  char negative) {
  const int32_t r = putNumber(b, position, m < 0 ? -m : m, decimals);
  // The letter follows only a number that was written, so a failed field does not leave a
  // direction standing alone. -25 with 1 decimal and the letters E and W becomes 2.5 and W.
  if (r == 0) putChar(b, position + 1, m < 0 ? negative : positive);
  return r;
}

// The inverse of letterCode: code 2 in "ADESM" gives E. A code outside the list on either side,
// such as 15 for an unlisted letter, gives `other`.
char codeLetter(int64_t code, const char* letters, char other) {
  const auto n = static_cast<int64_t>(std::strlen(letters));
  return code >= 0 && code < n ? letters[code] : other;
}

// Gives -1 when the store has no whole number to offer, which matches none of the system types it
// is compared with.
int64_t storedCode(SentenceBuilder* b, uint32_t position) {
  ReposValue_s v;
  int64_t code;
  reposRead(b->store, position, 0, 0, false, &v);
  return valueAtExponent(&v, 0, &code) ? code : -1;
}

// Printable characters of a text or byte type.
int32_t putStoredText(SentenceBuilder* b, uint32_t position, const DBSentenceFieldRecord* f,
                      uint8_t instance, uint32_t from, uint32_t most) {
  const ReposDataTypeEntry* row = getRepositoryDataType(f->item);
  if (row == nullptr || row->size == 0) return kErrNoSuchRecord;
  uint8_t bytes[128];
  uint32_t status;
  // A type larger than the buffer is read up to 128 bytes. The copy below also ends at this size,
  // so it cannot overrun the text buffer.
  const uint32_t size = row->size < sizeof bytes ? row->size : sizeof bytes;
  reposReadBytes(b->store, f->item, 0, instance, bytes, size, &status);
  if (!statusIsUsable(status)) return kErrFieldEmpty;
  char text[128];
  uint32_t n = 0;
  for (uint32_t i = from; i < size && n < most; ++i) {
    // The first byte that is not printable ends the text, so zero bytes after a short text are not
    // sent.
    if (bytes[i] < 32 || bytes[i] > 126) break;
    text[n++] = static_cast<char>(bytes[i]);
  }
  if (n == 0) return kErrFieldEmpty;
  return put(b, position, text, n);
}

}  // namespace

// Writes a value with what belongs to it: validity letters, the text, a direction letter and the
// units letter. On kErrFieldEmpty the value has no text of its own, but validity letters or a
// no-data letter may already stand in the sentence.
int32_t encodeSentenceField(SentenceBuilder* b, const DBSentenceFieldRecord* f, uint32_t shift,
                            const ReposValue_s* value, uint8_t unit, char letter) {
  // The builder numbers its fields one above the record's positions, so value, validity and units
  // positions all get the same shift and the same 1 added.
  const uint32_t p = f->position + shift + 1;
  const bool usable = valueIsUsable(value);
  const uint8_t validity = f->flags & kFieldValidityMask;
  // Comes before the return for unusable values, so that those still send V beside the empty
  // field. Kind 3 repeats the letter in the following field.
  if ((validity == 2 || validity == 3) && f->validityField != kNoField) {
    const uint32_t vp = f->validityField + shift + 1;
    putChar(b, vp, usable ? 'A' : 'V');
    if (validity == 3) putChar(b, vp + 1, usable ? 'A' : 'V');
  }
  if (!usable) {
    // These two types have a letter for missing data. The result stays kErrFieldEmpty all the
    // same, so the caller can tell that no value was sent.
    if (f->type == DT0183_Status) putChar(b, p, 'V');
    if (f->type == DT0183_PosModeIndicator) putChar(b, p, 'N');
    return kErrFieldEmpty;
  }
  // The measuring types use m, the number scaled to the field's decimals; the lettered types use
  // `code`, the value as a whole number.
  int64_t m = 0;
  int64_t code = 0;
  valueAtExponent(value, 0, &code);
  int32_t r = 0;
  switch (f->type) {
    case DT0183_Status:
      r = putChar(b, p, code == 1 ? 'A' : 'V');
      break;
    case DT0183_Latitude:
    case DT0183_Longitude:
      r = putAngleMinutes(b, p, *value, f->type == DT0183_Latitude, f->decimals);
      break;
    case DT0183_Time:
    case DT0183_TimeAndTalkerID:
      r = putTime(b, p, value, f->decimals);
      break;
    case DT0183_VN_Altitude: {
      // The height gets its datum shift under the same conditions as a position in
      // putAngleMinutes, again on a copy, but it has no range to be clamped or wrapped to.
      ReposValue_s v = *value;
      ReposValue_s delta;
      int64_t add;
      reposRead(b->store, RD_DatumAltitudeDelta, 0, 0, false, &delta);
      if (reposDatumState(b->store) == 1 && valueIsUsable(&delta) && delta.mantissa != 0 &&
          v.multiplier == 1 && valueAtExponent(&delta, v.exponent, &add)) {
        v.mantissa += add;
      }
      r = fieldNumber(&v, unit, f->decimals, &m) ? putNumber(b, p, m, f->decimals) : kErrFieldEmpty;
      break;
    }
    case DT0183_VariableNumber:
    case DT0183_VN_SatInSolution:
      r = fieldNumber(value, unit, f->decimals, &m) ? putNumber(b, p, m, f->decimals)
                                                    : kErrFieldEmpty;
      break;
    case DT0183_WaypointID:
      // The fixed 0 writes the id as a whole number, whatever decimals the record gives.
      r = fieldNumber(value, unit, 0, &m) ? putNumber(b, p, m, 0) : kErrFieldEmpty;
      break;
    case DT0183_FixedHex:
      r = code >= 0 && code < 16 ? putChar(b, p, "0123456789ABCDEF"[code]) : kErrFieldEmpty;
      break;
    case DT0183_HeadingCorrection:
      r = fieldNumber(value, unit, f->decimals, &m) ? putSigned(b, p, m, f->decimals, 'E', 'W')
                                                    : kErrFieldEmpty;
      break;
    case DT0183_XTE: {
      ReposValue_s v = *value;
      // The device's rounding of a cross-track error to the left: one hundredth more.
      if (v.mantissa < 0 && v.exponent <= -2 && v.exponent >= -18) {
        // Builds 0.01 at the value's own exponent: at -3 it is 10, so -123 becomes -133 and goes
        // out as a magnitude with R. The limits on the exponent keep a hundredth a whole step of
        // the mantissa and within int64_t.
        int64_t hundredth = 1;
        for (int i = -2; i > v.exponent; --i) hundredth *= 10;
        v.mantissa -= hundredth;
      }
      r = fieldNumber(&v, unit, f->decimals, &m) ? putSigned(b, p, m, f->decimals, 'L', 'R')
                                                 : kErrFieldEmpty;
      break;
    }
    case DT0183_AngleLR: {
      int64_t full = 0;
      const ReposValue_s turn{360, 0, 1, kStatusValid};
      valueAtExponent(&turn, static_cast<int8_t>(f->decimals > 0 ? -f->decimals : 0), &full);
      // Brings the full circle back to a side: 329.5 with 1 decimal is 3295 of 3600, more than
      // half, so it goes out as 30.5 and L. Exactly 180 stays on the R side.
      if (!fieldNumber(value, unit, f->decimals, &m) || m > full || m < 0) {
        r = kErrFieldEmpty;
      } else if (2 * m > full) {
        r = putNumber(b, p, full - m, f->decimals);
        putChar(b, p + 1, 'L');
      } else {
        r = putNumber(b, p, m, f->decimals);
        putChar(b, p + 1, 'R');
      }
      break;
    }
    case DT0183_Date:
    case DT0183_DateDDMMYY:
      r = putDate(b, p, value, f->type == DT0183_DateDDMMYY);
      break;
    case DT0183_TimeOffset:
      r = putTimeOffset(b, p, value);
      break;
    case DT0183_PosModeIndicator:
      r = putChar(b, p, codeLetter(code, "ADESM", 'N'));
      break;
    case DT0183_HeadingModeIndicator:
      r = putChar(b, p, codeLetter(code, "ADESM", 'V'));
      break;
    case DT0183_GNSSStatus:
      r = putChar(b, p, code >= 1 && code <= 5 ? 'A' : 'V');
      break;
    case DT0183_GNSSPosModeIndicator:
      // In GLL the codes 3, 4 and 5 go out as D, where other sentences write P, R and F.
      r = putChar(b, p, codeLetter(code, recordIs(b, "GLL") ? "NADDDDEMS" : "NADPRFEMS", 'N'));
      break;
    case DT0183_GNSSModeQualityIndicator: {
      const char c = code >= 1 ? codeLetter(code, "NADPRFEMS", 'N') : 'N';
      // The stored system type decides between one letter and two: code 1 goes out as AA with
      // system 2, 4 or 6, and as A otherwise.
      const int64_t system = storedCode(b, RD_GNSSSystemType);
      const char twice[2] = {c, c};
      r = put(b, p, twice, system == 2 || system == 4 || system == 6 ? 2 : 1);
      break;
    }
    case DT0183_GNSSOpMode:
      // Codes 2 and 3 share the digit 3. Any code outside 1 to 3, such as the 7 the decoder gives
      // for an unknown mode, goes out as 1.
      r = putChar(b, p, code == 1 ? '2' : (code == 2 || code == 3) ? '3' : '1');
      break;
    case DT0183_GNSSSetMode:
      r = putChar(b, p, code == 3 ? 'A' : 'M');
      break;
    case DT0183_GNSSIntegrity:
      r = putChar(b, p, codeLetter(code, "VSCU", 'V'));
      break;
    case DT0183_LatitudeDelta:
    case DT0183_LongitudeDelta: {
      const bool latitude = f->type == DT0183_LatitudeDelta;
      // Stored degrees go back to minutes and the sign becomes a letter: 0.0250 with 1 decimal is
      // 15, written as 1.5 and N or E.
      r = fromEntryScale(value, kUnitMinutesToDegrees,
                         static_cast<int8_t>(f->decimals > 0 ? -f->decimals : 0), &m)
              ? putSigned(b, p, m, f->decimals, latitude ? 'N' : 'E', latitude ? 'S' : 'W')
              : kErrFieldEmpty;
      break;
    }
    case DT0183_DSC_Acknowledgement:
      r = putChar(b, p, code == 122 ? 'B' : code == 127 ? 'S' : 'R');
      break;
    case DT0183_DSC_Symbol:
    case DT0183_DSE_ExpansionSymbol: {
      char text[4];
      // Takes off the 100 that the decoder added, so 112 is written as 12. Codes outside 100 to
      // 127 leave the field empty.
      r = code >= 100 && code <= 127 ? put(b, p, text, padded(code - 100, 2, text))
                                     : kErrFieldEmpty;
      break;
    }
    case DT0183_DSC_ExpansionIndicator:
      // The field knows only E or nothing, so a stored 0 is sent as an empty field.
      r = code == 1 ? putChar(b, p, 'E') : kErrFieldEmpty;
      break;
    case DT0183_VN_SatRangeResidual: {
      // m counts tenths, and the precision shrinks as the size grows: one decimal below 100, whole
      // numbers below 1000, and the fixed text 999 from there on.
      if (!fieldNumber(value, unit, 1, &m)) {
        r = kErrFieldEmpty;
      } else if (m < 1000 && m > -1000) {
        char text[16];
        uint32_t n = 0;
        // The sign is written by hand because the whole part of a small negative number is 0: m =
        // -5 must give -0.5.
        if (m < 0) text[n++] = '-';
        const int64_t magnitude = m < 0 ? -m : m;
        n += formatNumber(magnitude / 10, 0, text + n, 8);
        text[n++] = '.';
        text[n++] = static_cast<char>('0' + magnitude % 10);
        r = put(b, p, text, n);
      } else if (m < 10000 && m > -10000) {
        // Rounds tenths to whole numbers alike on both sides of zero: 1236 gives 1241 / 10 = 124,
        // and -1236 gives -124.
        r = putNumber(b, p, (m >= 0 ? m + 5 : m - 5) / 10, 0);
      } else {
        r = put(b, p, "999", 3);
      }
      break;
    }
    default:
      r = kErrFieldEmpty;
      break;
  }
  // The units letter is written only beside a value. An entry that accepts any letter has none of
  // its own to show, so ? is sent.
  if (r == 0 && f->unitsField != kNoField) {
    putChar(b, f->unitsField + shift + 1, letter == static_cast<char>(kAnyLetter) ? '?' : letter);
  }
  return r;
}

// Fetches the value of one record field from the store and leaves its formatting to
// encodeSentenceField. The unit chain and the pairs chosen by the key iteration decide which key
// is read. Instance and text types need neither and return from the switch.
int32_t writeRecordField(SentenceBuilder* b, const DBSentenceFieldRecord* f, uint32_t shift,
                         uint8_t instance) {
  const uint32_t p = f->position + shift + 1;
  // This sentence carries two instances at once, so the caller's choice is replaced: position 0
  // reads instance 0 and the other positions instance 1.
  if (recordIs(b, "RSA")) instance = f->position == 0 ? 0 : 1;
  switch (f->type) {
    case DT0183_EngineInstance: {
      // The number sent is the instance itself; nothing is read from the store.
      char text[8];
      return put(b, p, text, formatNumber(instance, 0, text, sizeof text));
    }
    case DT0183_FixedAlpha:
    case DT0183_FixedText:
      // For these types the record's decimals give the greatest text length, and 0 or less leaves
      // the field empty.
      return putStoredText(b, p, f, instance, 0, f->decimals > 0 ? f->decimals : 0);
    case DT0183_DatumLocalSubCode:
      // Sends a single character, the one at index 3 of the stored text.
      return putStoredText(b, p, f, instance, 3, 1);
    case DT0183_DSC_MessageAddress:
    case DT0183_DSC_TimeOrTelephoneNumber:
    case DT0183_DSC_PositionOrChannelFrequency:
    case DT0183_DSE_ExpansionData:
      return putStoredText(b, p, f, instance, 0, kSentenceChars);
    default:
      break;
  }
  const ReposDataTypeEntry* row = f->item != kNoField ? getRepositoryDataType(f->item) : nullptr;
  if (row == nullptr || f->item == 0) return kErrNoSuchRecord;
  const N183UnitLetter* entry = unitChainEntry(f->chainStart);
  // As in selectUnit, a start without an entry falls back to entry 0.
  if (entry == nullptr) entry = &kUnitLetterChain[0];
  const uint8_t inUse = b->keys != nullptr ? keyIterationKey(b->keys, row->valueSet) : kNoKey;
  // Types without a value set keep key 0, the same key that keyIterationCollect counts for them.
  uint8_t key = 0;
  if (row->valueSet != 0 && (f->flags & kFieldChainContinues) != 0) {
    // The chain names the reference of each key: follow it to the key in use.
    for (uint32_t steps = 0; entry->key != inUse; ++steps) {
      // A chain that ends before the key in use has no letter for that reference. Failing here
      // keeps the value from going out under another reference's letter.
      if (entry->next == 0 || steps >= kUnitChainLength) return kErrChainEnds;
      entry = &kUnitLetterChain[entry->next];
    }
    key = inUse;
  } else if (row->valueSet != 0) {
    // A lone entry may fix the reference itself; if it names none, the key of the current message
    // is taken.
    key = entry->key != kNoKey ? entry->key : inUse;
  }
  ReposValue_s v;
  if (f->type == kSatRangeResidual || f->type == kSatInSolution) {
    ReposValue_s lookup;
    int64_t satellite;
    // These two types are read in two steps: the lookup at this instance holds the index under
    // which the satellite's own data is stored. If instance 3 holds 17, the residual or number is
    // read at instance 17. The range check keeps the cast to uint8_t exact.
    reposRead(b->store, RD_GNSS_SatSolutionLookup, 0, instance, false, &lookup);
    if (!valueAtExponent(&lookup, 0, &satellite) || satellite < 0 || satellite > 254) {
      return kErrFieldEmpty;
    }
    reposRead(b->store, f->type == kSatRangeResidual ? RD_GNSS_SatRangeResidual : RD_GNSS_SatPRN, 0,
              static_cast<uint8_t>(satellite), false, &v);
  } else {
    reposRead(b->store, f->item, key, instance, false, &v);
  }
  return encodeSentenceField(b, f, shift, &v, entry->unit, static_cast<char>(entry->letter));
}

}  // namespace Pelorvane
