// How the grid list controls build their columns from a table, without a window: one column per
// table column, titled with its name, its kind and alignment from the traits of its first row,
// its width from the host's map (100 when the map has none), and the numeric edit settings of a
// numeric column. Any thread; the table calls are the table's to guard.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace Pelorvane {
class IGridTable;
}

namespace WindowsLib {

// Column widths in pixels by column index, as the hosts give them.
using ColumnWidths = std::map<int, int>;
constexpr int kDefaultColumnWidth = 100;

enum class ColumnKind { kChoice, kNumeric, kText, kCheck };

// The kind a GridCellTraits::ctrl value gives: 0 choice, 1 numeric, 3 check box; any other value
// read-only text.
ColumnKind columnKindOf(int ctrl);

struct ColumnSpec {
  std::string name;
  ColumnKind kind = ColumnKind::kText;
  int align = 0;  // 0 left, 1 right, 2 centre
  int width = kDefaultColumnWidth;
};

std::vector<ColumnSpec> describeColumns(const Pelorvane::IGridTable& table,
                                        const ColumnWidths& widths);

// True when the table has exactly these column names, compared byte for byte. This is what a
// refresh pays for its columns while they stay the same.
bool sameColumns(const Pelorvane::IGridTable& table, const std::vector<std::string>& titles);

// The settings of a numeric edit column. The defaults are those of a column whose table gives no
// settings: no text limit, negatives allowed, no digit limits.
struct NumericEditLimits {
  int textLimit = -1;  // -1 none; 0 the largest the edit box allows
  bool allowNegative = true;
  int digitsAfter = 0;
  int digitsBefore = 0;
};

// Reads "text_limit", "allow_negative_values", "num_of_digits_after_decimal" and
// "num_of_digits_before_decimal" in that order from a JSON object text; a missing key gives 0 or
// false. An empty text keeps the defaults; a text that is not JSON, or a value of the wrong type,
// ends the reading there and keeps what was read before it.
NumericEditLimits readNumericEditLimits(const std::string& settings);

}  // namespace WindowsLib
