// The cell metadata object and the numeric edit settings: small JSON objects, as compact text,
// that tables hand to the property views (what may be edited, limits, hints, choices). Keys are
// all optional; a reader takes a missing or mistyped key as false, empty or absent. Texts that are
// not UTF-8 (8-bit display texts) are written with each such byte as its Latin-1 character.
// Plain values; no operation throws.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Pelorvane {

struct CellMetaData {
  std::optional<std::string> sourceObject;  // "source_object": the class that made it
  std::optional<bool> write;                // "write": the cell may be edited
  std::optional<bool> numeric;              // "numeric": the value is a number
  std::optional<int64_t> min;               // "min", "max": inclusive range or text length
  std::optional<int64_t> max;
  std::optional<std::string> desc;                      // "desc": hint shown with the value
  std::optional<bool> stale;                            // "stale": the value is out of date
  std::optional<std::vector<std::string>> validValues;  // "valid_values": the only choices

  // Compact JSON with the keys that are set, in the order above.
  std::string toText() const;
  // An empty record for an empty or malformed text.
  static CellMetaData parse(const std::string& text);

  bool isWritable() const { return write.value_or(false); }
  bool isNumeric() const { return numeric.value_or(false); }
  bool isStale() const { return stale.value_or(false); }
};

struct NumericEditSettings {
  int textLimit = 0;                 // "text_limit"
  bool allowNegativeValues = false;  // "allow_negative_values"
  int digitsAfterDecimal = 0;        // "num_of_digits_after_decimal"
  int digitsBeforeDecimal = 0;       // "num_of_digits_before_decimal"

  std::string toText() const;
  // Empty (no settings) for an empty or malformed text.
  static std::optional<NumericEditSettings> parse(const std::string& text);
};

}  // namespace Pelorvane
