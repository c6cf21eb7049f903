/*
 * Turns JSON values into range-checked whole numbers and words the refusals, every throw here
 * sharing one text built from the key, the shown value and the maximum.
 */
#include "controllers/ConfigFileCheck.h"

#include <cctype>

#include "configdb/DBListGridTableAdaptor.h"

namespace Pelorvane::Quayset {

uint64_t configWholeNumber(const nlohmann::json& value, const std::string& key, uint64_t maximum) {
  const std::string refusal = "\"" + key + "\" " + shownValue(value) +
                              " is not a whole number from 0 to " + std::to_string(maximum);
  if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    size_t first = 0;
    while (first < text.size() && std::isspace(static_cast<unsigned char>(text[first]))) ++first;
    size_t last = first;
    while (last < text.size() && std::isdigit(static_cast<unsigned char>(text[last]))) ++last;
    // More digits than any 64-bit number has are too large anyway.
    if (last == first || last - first > 19) throw ConfigFileError(refusal);
    // At most 19 digits remain, and 9999999999999999999 still fits 64 bits, so stoull cannot
    // overflow.
    const uint64_t number = std::stoull(text.substr(first, last - first));
    if (number > maximum) throw ConfigFileError(refusal);
    return number;
  }
  if (value.is_number_unsigned() && value.get<uint64_t>() <= maximum) return value.get<uint64_t>();
  // The sign is tested before the cast, since -1 would otherwise become 18446744073709551615. A
  // fraction such as 5.0 is neither kind of integer and is refused below.
  if (value.is_number_integer() && value.get<int64_t>() >= 0 &&
      static_cast<uint64_t>(value.get<int64_t>()) <= maximum) {
    return static_cast<uint64_t>(value.get<int64_t>());
  }
  throw ConfigFileError(refusal);
}

std::string shownValue(const nlohmann::json& value) { return rowValueText(value); }

std::string plainReason(const std::exception& error) {
  const std::string text = error.what();
  // Searching back from position 0 matches only at the start: "[json.exception.type_error.302]
  // text" becomes "text".
  if (text.rfind("[json.exception.", 0) != 0) return text;
  const size_t end = text.find("] ");
  return end == std::string::npos ? text : text.substr(end + 2);
}

}  // namespace Pelorvane::Quayset
