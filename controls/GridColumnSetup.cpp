/*
 * Turns a grid table into column descriptions and a settings text into numeric edit limits,
 * keeping nothing between calls. describeColumns walks the table by index but asks for traits by
 * column name, and passes each control value through columnKindOf. sameColumns reads only the
 * count and the names, and readNumericEditLimits works from its text without a table.
 */
#include "controls/GridColumnSetup.h"

#include <nlohmann/json.hpp>

#include "datamodel/IGridTable.h"

namespace WindowsLib {

ColumnKind columnKindOf(int ctrl) {
  switch (ctrl) {
    case Pelorvane::GridCellTraits::kChoiceList:
      return ColumnKind::kChoice;
    case Pelorvane::GridCellTraits::kNumericEdit:
      return ColumnKind::kNumeric;
    case Pelorvane::GridCellTraits::kCheckBox:
      return ColumnKind::kCheck;
    default:
      return ColumnKind::kText;
  }
}

std::vector<ColumnSpec> describeColumns(const Pelorvane::IGridTable& table,
                                        const ColumnWidths& widths) {
  const uint64_t count = table.getColumnCount();
  std::vector<ColumnSpec> columns;
  columns.reserve(count);
  for (uint64_t i = 0; i < count; ++i) {
    ColumnSpec spec;
    spec.name = table.getColumnName(i);
    // A fresh traits object for each column, so one column's values cannot carry over to the next.
    // Row 0 is asked for even when the table has no rows.
    Pelorvane::GridCellTraits traits;
    table.getCellTraits(0, spec.name, traits);
    spec.kind = columnKindOf(traits.ctrl);
    spec.align = traits.align;
    auto width = widths.find(static_cast<int>(i));
    if (width != widths.end()) spec.width = width->second;
    columns.push_back(std::move(spec));
  }
  return columns;
}

bool sameColumns(const Pelorvane::IGridTable& table, const std::vector<std::string>& titles) {
  // Equal counts keep the index below within both lists.
  if (table.getColumnCount() != titles.size()) return false;
  for (size_t i = 0; i < titles.size(); ++i) {
    if (table.getColumnName(i) != titles[i]) return false;
  }
  return true;
}

NumericEditLimits readNumericEditLimits(const std::string& settings) {
  NumericEditLimits limits;
  if (settings.empty()) return limits;
  try {
    const auto json = nlohmann::json::parse(settings, nullptr, true, false);
    auto read = [&](const char* key, auto fallback) {
      // On JSON that is not an object, find gives end, so an array yields the fallbacks. The
      // fallback's type, int or bool, picks the conversion, which throws on a value that does not
      // fit.
      auto found = json.find(key);
      return found == json.end() ? fallback : found->template get<decltype(fallback)>();
    };
    limits.textLimit = read("text_limit", 0);
    limits.allowNegative = read("allow_negative_values", false);
    limits.digitsAfter = read("num_of_digits_after_decimal", 0);
    limits.digitsBefore = read("num_of_digits_before_decimal", 0);
  } catch (const nlohmann::json::exception&) {
    // What was read before the fault stays.
  }
  return limits;
}

}  // namespace WindowsLib
