// Images for devices whose firmware predates the current database structure (structure versions
// 1 to 29999) leave out the PGNs that firmware does not know and write data-dictionary indexes in
// that firmware's numbering.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <set>

namespace Pelorvane {

inline constexpr uint32_t kCurrentStructureVersion = 30030;

bool isLegacyStructureVersion(uint32_t version);

struct DdIndexMapping {
  uint16_t index;
  bool found;
};
// 0 to 115 stay, 117 to 406 move one lower, 116 and above 406 have no older equivalent.
DdIndexMapping mapDdIndexToV2(uint16_t index);

// The PGN-table indexes of the 35 PGNs older firmware does not know; built once, on first use,
// by whichever thread comes first.
const std::set<uint32_t>& legacyExcludedPgnIndices();

// A closed range of PGN numbers.
struct PgnRange {
  uint32_t first;
  uint32_t last;
};
// The PGN-table indexes of the dictionary's PGNs inside the ranges (PGNs it lacks add nothing).
std::set<uint32_t> pgnTableIndexes(std::initializer_list<PgnRange> ranges);

}  // namespace Pelorvane
