// One NMEA 0183 field definition as the configuration database writes it. The project's sentence
// table carries the definition's number, types, unit field, decimal places, group and a
// reference field; the columns it lacks are derived here, in one place:
// - validity field and kind: the definition's reference field when that field is a status field
//   of the same sentence (a mode field is no validity field);
// - alternative units: the bearing, heading-to-steer, wind direction and wind speed fields and
//   the differential reference station ID, whose received unit letter may name any unit of the
//   chain;
// - always included: the AIS channel, encapsulated data, fill bits and engine instance fields,
//   which the translation engine needs although they feed no repository value;
// - critical: none; counted as valid when written: every field.
#pragma once

#include <cstdint>
#include <string>

#include "nmea/nmea0183/N183Tables.h"

namespace Pelorvane {

struct N183FieldDefinition {
  uint8_t fieldNumber;
  uint32_t dataType;
  uint32_t unitType;
  uint8_t unitSymbolField;  // 0xFF none
  uint32_t repositoryItem;  // 0 none
  int8_t decimals;
  uint8_t tupleSize;  // 0 none
  uint8_t tupleMaximum;
  uint32_t tupleRepository;
  uint8_t validityField;  // 0xFF none
  uint32_t validityKind;
  bool alternativeUnits;
  bool alwaysInclude;
  bool critical;
  bool includeInValidCount;
  const char* statusText;
  const char* name;
};

// The definition read from its row; `sentence` is the row's sentence (for its validity field).
N183FieldDefinition n183FieldDefinition(const N183FieldDefEntry& def,
                                        const N183SentenceEntry* sentence);

// "DT0183_SentTotal" and so on; "" for an unknown type.
const char* n183DataTypeName(uint32_t type);
// "N183U_Knots" and so on; "" for an unknown unit type.
const char* n183UnitTypeName(uint32_t unit);

}  // namespace Pelorvane
