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

struct ConfigModelKeys {
  int baseModelId = 0;
  int translateType = 0;
};

// "base_model_id", else the family of "model_id", else 0; "translate_type" above 1, else the
// family's default database type. Each is a whole number, or decimal digits in a string: a model
// id outside 0..65535 or a translate type outside 0..11 (a database type no builder makes) is
// refused (std::out_of_range or std::invalid_argument, naming the key) rather than cut or wrapped.
ConfigModelKeys readConfigModelKeys(const nlohmann::json& configuration);

// The bytes a configuration file is written with: the UTF-8 byte order mark, then the text.
std::string configFileBytes(const std::string& json);

}  // namespace Pelorvane::Quayset
