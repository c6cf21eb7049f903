/*
 * Turns a cell's JSON metadata into a row description, then judges edited text against that
 * description. Metadata never raises an error: a missing key or one of the wrong type leaves its
 * default. The order of the checks on an edit decides which refusal the user gets.
 */
#include "controls/PropertyEditRules.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <nlohmann/json.hpp>

namespace WindowsLib {

PropertyRowSpec propertyRowFromMetaData(const std::string& metaData) {
  PropertyRowSpec row;
  if (metaData.empty()) return row;
  row.bound = true;
  // With exceptions off, broken text yields a discarded value, which is no object and so becomes
  // an empty one; the lookups below then find nothing.
  nlohmann::json json = nlohmann::json::parse(metaData, nullptr, false);
  if (!json.is_object()) json = nlohmann::json::object();
  auto flag = [&](const char* key) {
    auto found = json.find(key);
    return found != json.end() && found->is_boolean() && found->get<bool>();
  };
  auto integer = [&](const char* key) -> int32_t {
    auto found = json.find(key);
    if (found == json.end() || !found->is_number_integer()) return 0;
    const int64_t value = found->get<int64_t>();
    // A bound too wide for 32 bits sticks at the limit instead of wrapping: 99999999999 becomes
    // 2147483647.
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
  };
  const bool write = flag("write");
  row.numeric = flag("numeric");
  if (auto desc = json.find("desc"); desc != json.end() && desc->is_string()) {
    row.description = desc->get<std::string>();
  }
  if (row.numeric) {
    row.minimum = integer("min");
    row.maximum = integer("max");
  }
  row.stale = flag("stale");
  if (auto values = json.find("valid_values"); values != json.end() && values->is_array()) {
    for (const auto& value : *values) {
      if (value.is_string()) row.choices.push_back(value.get<std::string>());
    }
  }
  // A drop-down drops its numeric check, so a picked text that differs is written as it is. A
  // read-only cell loses its choices.
  if (write && !row.choices.empty()) {
    row.dropDown = true;
    row.numeric = false;
    row.minimum = row.maximum = 0;
  } else {
    row.choices.clear();
  }
  return row;
}

PropertyEdit checkPropertyEdit(const std::string& text, const std::string& current,
                               const PropertyRowSpec& row) {
  if (text == current) return PropertyEdit::kUnchanged;
  if (!row.numeric) return PropertyEdit::kWrite;
  if (text.empty()) return PropertyEdit::kRestore;
  // std::from_chars skips no blanks and takes no plus sign, so both are stepped over here.
  size_t start = text.find_first_not_of(" \t");
  if (start == std::string::npos) return PropertyEdit::kRestoreNotNumeric;
  if (text[start] == '+') ++start;
  int64_t value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, error] = std::from_chars(text.data() + start, end, value);
  if (error == std::errc::result_out_of_range) return PropertyEdit::kRestoreOutOfRange;
  if (error != std::errc() || ptr != end) return PropertyEdit::kRestoreNotNumeric;
  // Compared in 64 bits, so 99999999999 is refused by the bounds rather than cut to 32 bits first.
  if (value < row.minimum || value > row.maximum) return PropertyEdit::kRestoreOutOfRange;
  return PropertyEdit::kWrite;
}

std::string outOfRangeReason(const PropertyRowSpec& row) {
  if (!row.description.empty()) return row.description;
  return "Must be between " + std::to_string(row.minimum) + " and " + std::to_string(row.maximum);
}

}  // namespace WindowsLib
