/*
 * Turns cell metadata and numeric edit settings into compact JSON and back. The writers fill an
 * ordered object, so keys appear in the order they are assigned, and texts go through toUtf8 first
 * because the library's dump() throws on malformed UTF-8. The readers share parseObject, which
 * reduces empty, malformed and non-object input to null, and then fetch single keys with read,
 * which checks the type before it converts.
 */
#include "datamodel/CellMetaData.h"

#include <nlohmann/json.hpp>

#include "foundation/Utf8Text.h"

namespace Pelorvane {
namespace {

using Json = nlohmann::ordered_json;

// Keeps well-formed UTF-8 and reads every other byte as Latin-1, so the degree sign of a display
// text survives instead of making the JSON library throw.
std::string toUtf8(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      out += text[i++];
      continue;
    }
    // A length of 0 means that no well-formed sequence starts here, and the byte falls through to
    // the Latin-1 step.
    if (size_t n = utf8SequenceLength(text.data(), text.size(), i)) {
      out.append(text, i, n);
      i += n;
      continue;
    }
    // Splits the byte into a two-byte sequence: 0xB0 gives 0xC0 | 2 = 0xC2 and 0x80 | 0x30 = 0xB0.
    out += static_cast<char>(0xC0 | (byte >> 6));
    out += static_cast<char>(0x80 | (byte & 0x3F));
    ++i;
  }
  return out;
}

Json parseObject(const std::string& text) {
  if (text.empty()) return Json();
  // The last argument turns exceptions off; malformed text then yields a discarded value, which is
  // not an object and so becomes null below.
  Json json = Json::parse(text, nullptr, false);
  return json.is_object() ? json : Json();
}

template <class T>
std::optional<T> read(const Json& json, const char* key) {
  auto found = json.find(key);
  if (found == json.end()) return std::nullopt;
  // bool has to be tested before the integers because it is an integral type too. Without these
  // checks get() would throw on a string and cut 1.5 down to 1.
  if constexpr (std::is_same_v<T, bool>) {
    if (!found->is_boolean()) return std::nullopt;
  } else if constexpr (std::is_integral_v<T>) {
    if (!found->is_number_integer()) return std::nullopt;
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (!found->is_string()) return std::nullopt;
  }
  return found->template get<T>();
}

}  // namespace

std::string CellMetaData::toText() const {
  Json json = Json::object();
  if (sourceObject) json["source_object"] = toUtf8(*sourceObject);
  if (write) json["write"] = *write;
  if (numeric) json["numeric"] = *numeric;
  if (min) json["min"] = *min;
  if (max) json["max"] = *max;
  if (desc) json["desc"] = toUtf8(*desc);
  if (stale) json["stale"] = *stale;
  if (validValues) {
    Json values = Json::array();
    for (const auto& value : *validValues) values.push_back(toUtf8(value));
    json["valid_values"] = std::move(values);
  }
  return json.dump();
}

CellMetaData CellMetaData::parse(const std::string& text) {
  const Json json = parseObject(text);
  CellMetaData data;
  if (json.is_null()) return data;
  data.sourceObject = read<std::string>(json, "source_object");
  data.write = read<bool>(json, "write");
  data.numeric = read<bool>(json, "numeric");
  data.min = read<int64_t>(json, "min");
  data.max = read<int64_t>(json, "max");
  data.desc = read<std::string>(json, "desc");
  data.stale = read<bool>(json, "stale");
  auto values = json.find("valid_values");
  if (values != json.end() && values->is_array()) {
    // Set before the loop, so an empty array reads as an empty list and not as absent; entries
    // that are not strings are left out.
    data.validValues.emplace();
    for (const auto& value : *values) {
      if (value.is_string()) data.validValues->push_back(value.get<std::string>());
    }
  }
  return data;
}

std::string NumericEditSettings::toText() const {
  Json json = Json::object();
  json["text_limit"] = textLimit;
  json["allow_negative_values"] = allowNegativeValues;
  json["num_of_digits_after_decimal"] = digitsAfterDecimal;
  json["num_of_digits_before_decimal"] = digitsBeforeDecimal;
  return json.dump();
}

std::optional<NumericEditSettings> NumericEditSettings::parse(const std::string& text) {
  const Json json = parseObject(text);
  if (json.is_null()) return std::nullopt;
  NumericEditSettings settings;
  // Missing keys fall back to the defaults, so "{}" still yields settings, while empty or
  // malformed text yields none.
  settings.textLimit = read<int>(json, "text_limit").value_or(0);
  settings.allowNegativeValues = read<bool>(json, "allow_negative_values").value_or(false);
  settings.digitsAfterDecimal = read<int>(json, "num_of_digits_after_decimal").value_or(0);
  settings.digitsBeforeDecimal = read<int>(json, "num_of_digits_before_decimal").value_or(0);
  return settings;
}

}  // namespace Pelorvane
