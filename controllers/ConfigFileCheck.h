// How the configuration loader words what it refuses: the key and what was wrong with it, so that
// the user can find the place in the file. Any thread; no state.
#pragma once

#include <cstdint>
#include <exception>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

namespace Pelorvane::Quayset {

// A configuration text that cannot be applied whole. Its text names the key and what was wrong.
class ConfigFileError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// A key's value as a whole number from 0 to `maximum`: a JSON whole number, or decimal digits in a
// string (leading white space allowed). Anything else is refused rather than cut or wrapped, with
// the text "\"key\" <value> is not a whole number from 0 to <maximum>".
uint64_t configWholeNumber(const nlohmann::json& value, const std::string& key, uint64_t maximum);

// A value as a message shows it: its JSON text, shortened past 60 bytes (never inside a UTF-8
// sequence).
std::string shownValue(const nlohmann::json& value);

// An error's text without the JSON library's "[json.exception.<kind>.<id>] " tag.
std::string plainReason(const std::exception& error);

}  // namespace Pelorvane::Quayset
