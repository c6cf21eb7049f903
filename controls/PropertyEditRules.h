// The device property rows, without a window: how one cell's metadata becomes a property row, and
// what an edit of such a row leads to. Pure functions, any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace WindowsLib {

struct PropertyRowSpec {
  bool bound = false;  // false: a plain row without metadata, never edited
  bool numeric = false;
  int32_t minimum = 0;
  int32_t maximum = 0;
  bool stale = false;
  std::string description;
  int maxTextLength = -1;  // -1 none
  std::vector<std::string> choices;
  bool dropDown = false;  // the value is picked from `choices`, not typed
};

// From the cell's metadata text: "write", "numeric", "desc", "min" and "max" (read only when
// numeric), "stale" and "valid_values" (its strings). Empty metadata gives a plain row; a text
// that is not a JSON object counts as one without keys. A writable cell with choices becomes a
// drop-down row (not numeric, bounds 0 and 0).
PropertyRowSpec propertyRowFromMetaData(const std::string& metaData);

enum class PropertyEdit {
  kUnchanged,          // nothing to do
  kRestore,            // the committed value comes back, nothing is said
  kRestoreNotNumeric,  // the committed value comes back with "Value must be numeric."
  kRestoreOutOfRange,  // the committed value comes back; no box, the row's hint says why
  kWrite,              // the text goes to the table
};

// A numeric row takes only a whole integer (leading blanks and a sign allowed, nothing after the
// digits) within [minimum, maximum]; an empty text restores silently.
PropertyEdit checkPropertyEdit(const std::string& text, const std::string& current,
                               const PropertyRowSpec& row);

// Why a number out of the row's bounds was not taken: the row's description, or its bounds when
// it has none.
std::string outOfRangeReason(const PropertyRowSpec& row);

}  // namespace WindowsLib
