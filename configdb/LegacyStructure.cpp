/*
 * Decides which structure versions count as legacy and what such an image leaves out or renumbers.
 * PGN ranges are resolved against the dictionary into sets of table indexes, and the fixed
 * exclusion list goes through that same lookup once before being shared as a constant set.
 */
#include "configdb/LegacyStructure.h"

#include "nmea/nmea2000/N2kDictionary.h"

namespace Pelorvane {
namespace {

constexpr uint32_t kLegacyExcludedPgns[] = {
    127490, 127491, 127494, 127495,                                          // electric drive
    128000, 128001, 128002, 128003, 128006, 128007, 128008,                  // leeway, thrusters
    128538, 128768, 128769, 128776, 128777, 128778, 128780, 128792, 128793,  // deck equipment
    129814, 129815, 129816,                                                  // AIS binary
    130329, 130330, 130561, 130562, 130563, 130564, 130565, 130566,          // HVAC, lighting
    130568, 130575, 130579, 130586,                                          // entertainment
};

std::set<uint32_t> buildExcluded() {
  std::set<uint32_t> indices;
  for (uint32_t pgn : kLegacyExcludedPgns) indices.merge(pgnTableIndexes({{pgn, pgn}}));
  return indices;
}

}  // namespace

bool isLegacyStructureVersion(uint32_t version) { return version >= 1 && version <= 29999; }

// Taking out 116 closes the gap, so 117 becomes 116 and 406 becomes 405. A failed lookup also
// carries index 0, which is a valid result too, so callers must test found.
DdIndexMapping mapDdIndexToV2(uint16_t index) {
  if (index <= 115) return {index, true};
  if (index >= 117 && index <= 406) return {static_cast<uint16_t>(index - 1), true};
  return {0, false};
}

std::set<uint32_t> pgnTableIndexes(std::initializer_list<PgnRange> ranges) {
  std::set<uint32_t> indices;
  for (uint32_t index = 0; index < kPgnEntryCount; ++index) {
    const PgnEntry* entry = getPgnEntryByIndex(index);
    if (entry == nullptr) continue;
    // Overlapping ranges are harmless, since the set keeps an index once.
    for (const PgnRange& r : ranges) {
      if (entry->pgn >= r.first && entry->pgn <= r.last) indices.insert(index);
    }
  }
  return indices;
}

const std::set<uint32_t>& legacyExcludedPgnIndices() {
  static const std::set<uint32_t> excluded = buildExcluded();  // initialised once, thread-safe
  return excluded;
}

}  // namespace Pelorvane
