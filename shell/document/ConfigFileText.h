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
// refused (ConfigFileError, naming the key) rather than cut or wrapped.
ConfigModelKeys readConfigModelKeys(const nlohmann::json& configuration);

// What in a configuration name cannot stand in a file name, on this computer or on those the file
// may be taken to: the characters / \\ : * ? " < > | and control characters. As the user reads it
// ("'/' and ':'"), each once, in the order they first appear; empty when there is none.
std::string unusableInFileName(std::string_view name);
// The name with each of those characters replaced by '_': the file name proposed for it.
std::string fileNameOf(std::string_view name);

// The bytes a configuration file is written with: the UTF-8 byte order mark, then the text.
std::string configFileBytes(const std::string& json);

}  // namespace Pelorvane::Quayset
