/*
 * Answers where a PGN keeps its instance and which PGNs need special treatment. The instance table
 * gives field numbers, which the dictionary turns into bit positions; the PGN sets are fixed
 * lists. The functions share only constants, so calls need no order.
 */
#include "webview/PgnInstanceFields.h"

#include <algorithm>
#include <array>

#include "nmea/nmea2000/N2kDictionary.h"

namespace Pelorvane {

namespace {

struct FieldPlace {
  uint16_t bitOffset;
  uint16_t bitLength;
};

// None for index 255, which stands for no field, for an index past the PGN's fields, and for a
// field without a fixed offset (0xFFFF) or length (0 bits).
std::optional<FieldPlace> resolveField(PgnRef& ref, uint8_t index) {
  if (index == 255 || index >= getPgnFieldCount(&ref)) return std::nullopt;
  const PgnFieldRef field = getPgnFieldRef(&ref, index);
  if (!field.valid || field.field->bitOffset == 0xFFFF || field.field->bits == 0) {
    return std::nullopt;
  }
  return FieldPlace{field.field->bitOffset, field.field->bits};
}

constexpr std::array<uint32_t, 11> kNetworkManagementPgns = {
    59392, 59904, 60160, 60416, 60928, 65240, 126208, 126464, 126993, 126996, 126998};

struct PgnRange {
  uint32_t first;
  uint32_t last;
};

constexpr PgnRange kNavigationPgns[] = {
    {126992, 126992}, {127250, 127252}, {127257, 127258}, {129025, 129029}, {129033, 129033},
    {129038, 129041}, {129044, 129045}, {129539, 129542}, {129545, 129547}, {129549, 129551},
    {129793, 129810}};

}  // namespace

std::optional<PgnInstanceFieldSpec> findPgnInstanceFieldSpec(uint32_t pgn) {
  PgnRef ref;
  makePgnRef(&ref, pgn);
  // The ref must be filled by makePgnRef before it is asked anything.
  if (!isKnownPgn(&ref)) return std::nullopt;
  const PgnInstanceFieldEntry* row = findPgnInstanceField(pgn);
  if (row == nullptr || row->instanceField == 255) return std::nullopt;
  const std::optional<FieldPlace> instance = resolveField(ref, row->instanceField);
  if (!instance) return std::nullopt;
  PgnInstanceFieldSpec spec;
  spec.instanceBitOffset = instance->bitOffset;
  spec.instanceBitLength = instance->bitLength;
  // The reference is optional: when it does not resolve, the spec keeps hasReference false. For
  // 127505 it resolves to offset 4, length 4.
  if (const std::optional<FieldPlace> reference = resolveField(ref, row->referenceField)) {
    spec.hasReference = true;
    spec.referenceBitOffset = reference->bitOffset;
    spec.referenceBitLength = reference->bitLength;
  }
  return spec;
}

std::string getPgnName(uint32_t pgn) {
  PgnRef ref;
  makePgnRef(&ref, pgn);
  return isKnownPgn(&ref) ? std::string(getPgnRefName(&ref)) : std::string();
}

bool isNetworkManagementPgn(uint32_t pgn) {
  return std::find(kNetworkManagementPgns.begin(), kNetworkManagementPgns.end(), pgn) !=
         kNetworkManagementPgns.end();
}

bool isProprietaryPgn(uint32_t pgn) {
  return pgn == 61184 || pgn == 126720 || (pgn >= 65280 && pgn <= 65535) ||
         (pgn >= 130816 && pgn <= 131071);
}

bool isNavigationPgn(uint32_t pgn) {
  for (const PgnRange& range : kNavigationPgns) {
    // Both ends belong to the range: 129029 is navigation data, 129030 is not.
    if (pgn >= range.first && pgn <= range.last) return true;
  }
  return false;
}

}  // namespace Pelorvane
