// Turns any grid into the browser's snapshot and delta documents. A browser holding the document
// with sequence number n applies the delta whose "baseSeq" is n and arrives at the grid as it
// now stands. The state has no lock: its user holds one around each builder call. Whatever the
// grid throws reaches the caller and leaves the state as it was (the baseline is committed last).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Pelorvane {

class IGrid;

struct TableBaseline {
  std::string id;
  bool keyed = false;
  std::vector<std::string> columns;
  std::map<std::string, std::string> rowTextByKey;  // keyed tables only
  std::vector<std::string> order;                   // keyed tables only
};

struct GridSnapshotState {
  size_t maxRows = 10000;
  uint64_t seq = 0;
  bool hasBaseline = false;
  bool lastWasSnapshot = false;
  std::string gridName;
  std::vector<TableBaseline> tables;
};

// Always a full snapshot, committed as the new baseline.
std::string buildGridSnapshotJson(GridSnapshotState& state, const IGrid& grid);

// A delta against the baseline; a committed snapshot when none can be made (no baseline, another
// grid name, tables or columns changed, a table unkeyed); the empty text when nothing changed.
// After a non-empty result, state.lastWasSnapshot tells which kind it was. With `joinSnapshot`, a
// delta also leaves there the snapshot of its own "seq" (what its receivers now hold, for a
// browser that comes later); otherwise that text is left empty.
std::string buildGridDeltaJson(GridSnapshotState& state, const IGrid& grid,
                               std::string* joinSnapshot = nullptr);

}  // namespace Pelorvane
