// What a configuration file (.pvnc) holds and what the document reads of it, without windows:
// the JSON text behind a byte order mark or an archive length prefix, the model keys, and the
// file as written. Any thread; no state.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>

namespace Pelorvane::Quayset {

// The JSON text of the file's bytes. A length prefix counts only when its length is exactly the
// rest of the file; otherwise the whole file is the text (a bad file then fails as JSON).
std::string configFileText(std::string_view bytes);

// A JSON string read as an unsigned decimal (leading white space allowed, reading stops at the
// first non-digit; std::invalid_argument or std::out_of_range when there is no number); any other
// value converted by the JSON library.
int jsonIntOrDecimalString(const nlohmann::json& value);

struct ConfigModelKeys {
  int baseModelId = 0;
  int translateType = 0;
};

// "base_model_id", else the family of "model_id", else 0; "translate_type" above 1, else the
// family's default database type. A model id outside 0..65535 or written with a sign is refused
// (std::out_of_range or std::invalid_argument) rather than cut to 16 bits.
ConfigModelKeys readConfigModelKeys(const nlohmann::json& configuration);

// The bytes a configuration file is written with: the UTF-8 byte order mark, then the text.
std::string configFileBytes(const std::string& json);

}  // namespace Pelorvane::Quayset
