/*
 * Builds the full field definition from a sentence table row and names data types and units. The
 * row supplies most columns directly; small helpers work out the validity field, the
 * alternative-units mark and the always-include mark from the row and its sentence. Name lookups
 * give an empty string for numbers beyond their tables.
 */
#include "configdb/N183Definitions.h"

#include <algorithm>

#include "nmea/nmea2000/ReposDataType.h"

namespace Pelorvane {
namespace {

// Negative positions mean no field and become 0xFF, so -1 gives 255 while 5 stays 5.
uint8_t positionOrNone(int8_t position) {
  return position < 0 ? 0xFF : static_cast<uint8_t>(position);
}

// The first definition at the given position decides. A null sentence, a negative position or a
// position no definition has gives false.
bool isStatusField(const N183SentenceEntry* sentence, int8_t position) {
  if (sentence == nullptr || position < 0) return false;
  for (uint32_t i = 0; i < sentence->fieldDefCount; ++i) {
    const N183FieldDefEntry& other = sentence->defs[i];
    if (other.position == static_cast<uint32_t>(position)) return other.dataType == DT0183_Status;
  }
  return false;
}

bool hasAlternativeUnits(uint32_t repositoryItem) {
  constexpr uint32_t kItems[] = {RD_BearingToDestWpt, RD_BearingOriginToDestWpt,
                                 RD_HeadingToSteer,   RD_WindDirection,
                                 RD_WindSpeed,        RD_GNSS_DiffRefStationID};
  return std::ranges::find(kItems, repositoryItem) != std::end(kItems);
}

bool isAlwaysIncluded(uint32_t dataType) {
  return dataType == DT0183_AISChannel || dataType == DT0183_Enc_ITURM1371 ||
         dataType == DT0183_Enc_FillBits || dataType == DT0183_EngineInstance;
}

// Indexed by the unit type's number, so order matters: the blank entries hold places 9, 15 and 17
// and keep N183U_Bar at 18.
constexpr const char* kUnitNames[] = {
    "N183U_None",
    "N183U_Degrees",
    "N183U_DegreesMagnetic",
    "N183U_DegreesTrueOrMagnetic",
    "N183U_Celsius",
    "N183U_CelsiusDewPoint",
    "N183U_CelsiusOutside",
    "N183U_CelsiusSea",
    "N183U_DegreesPerMinute",
    "",
    "N183U_Fathoms",
    "N183U_Feet",
    "N183U_Inches",
    "N183U_Metres",
    "N183U_NauticalMiles",
    "",
    "N183U_RevsPerMinute",
    "",
    "N183U_Bar",
    "N183U_InchesHg",
    "N183U_Pascals",
    "N183U_Knots",
    "N183U_KnotsTrue",
    "N183U_Kph",
    "N183U_MetresPerSec",
    "N183U_MetresPerSecTrue",
    "N183U_Mph",
    "N183U_WindReference",
    "N183U_DegreesMagnetic2",
    "N183U_Undefined",
    "N183U_DegreesTrueOrMagnetic2",
    "N183U_KnotsMagnetic",
    "N183U_KnotsRelative",
    "N183U_KphRelative",
    "N183U_MetresPerSecRelative",
    "N183U_MetresPerSecMagnetic",
};
// Stops the build when a unit is added or dropped on one side only; it can't notice two swapped
// names.
static_assert(std::size(kUnitNames) == N183U_MetresPerSecMagnetic + 1);

}  // namespace

N183FieldDefinition n183FieldDefinition(const N183FieldDefEntry& def,
                                        const N183SentenceEntry* sentence) {
  // Field and kind stand or fall together: without a status field the record gets 0xFF and kind 0,
  // even if the row has a reference field of another type.
  const bool validity = isStatusField(sentence, def.referenceField);
  return N183FieldDefinition{
      .fieldNumber = static_cast<uint8_t>(def.position),
      .dataType = def.dataType,
      .unitType = def.unitKind,
      .unitSymbolField = positionOrNone(def.unitField),
      .repositoryItem = def.reposType,
      .decimals = def.scale,
      .tupleSize = def.groupSize,
      .tupleMaximum = def.groupRepeats,
      .tupleRepository = def.countType,
      .validityField = validity ? positionOrNone(def.referenceField) : uint8_t{0xFF},
      .validityKind = validity ? def.referenceKind : 0,
      .alternativeUnits = hasAlternativeUnits(def.reposType),
      .alwaysInclude = isAlwaysIncluded(def.dataType),
      .critical = false,
      .includeInValidCount = true,
      .statusText = def.notes != nullptr ? def.notes : "",
      .name = def.name != nullptr ? def.name : "",
  };
}

const char* n183DataTypeName(uint32_t type) {
  const auto table = n183DataTypeTable();
  return type < table.size() ? table[type].name : "";
}

const char* n183UnitTypeName(uint32_t unit) {
  return unit < std::size(kUnitNames) ? kUnitNames[unit] : "";
}

}  // namespace Pelorvane
