#include "shell/document/ConfigFileText.h"

#include <cctype>
#include <stdexcept>

#include "nmea/nmea2000/ProductModel.h"

namespace Pelorvane::Quayset {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

uint32_t littleEndian(std::string_view bytes, size_t offset, size_t count) {
  uint32_t value = 0;
  for (size_t i = 0; i < count; ++i) {
    value |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[offset + i])) << (8 * i);
  }
  return value;
}

// The text after a prefix whose length must run exactly to the end of the file.
std::string afterPrefix(std::string_view bytes, size_t prefix, uint64_t length) {
  if (bytes.size() >= prefix && bytes.size() - prefix == length) {
    return std::string(bytes.substr(prefix));
  }
  return std::string(bytes);
}

int modelId(const nlohmann::json& value) {
  if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    size_t first = 0;
    while (first < text.size() && std::isspace(static_cast<unsigned char>(text[first]))) ++first;
    if (first < text.size() && (text[first] == '-' || text[first] == '+')) {
      throw std::invalid_argument("model id '" + text + "' carries a sign");
    }
    const unsigned long number = std::stoul(text, nullptr, 10);
    if (number > 0xFFFF) throw std::out_of_range("model id '" + text + "' is above 65535");
    return static_cast<int>(number);
  }
  if (!value.is_number_integer() || value.get<int64_t>() < 0 || value.get<int64_t>() > 0xFFFF) {
    throw std::out_of_range("model id " + value.dump() + " is outside 0..65535");
  }
  return value.get<int>();
}

}  // namespace

std::string configFileText(std::string_view bytes) {
  if (bytes.empty()) return {};
  if (bytes.substr(0, 3) == kByteOrderMark) return std::string(bytes.substr(3));
  const uint8_t first = static_cast<uint8_t>(bytes[0]);
  switch (first) {
    case '{':
    case '[':
    case ' ':
    case '\t':
    case '\n':
    case '\r': return std::string(bytes);
    default: break;
  }
  if (first == 0xFF) {
    if (bytes.size() < 3) return {};
    const uint32_t shortLength = littleEndian(bytes, 1, 2);
    if (shortLength != 0xFFFF) return afterPrefix(bytes, 3, shortLength);
    if (bytes.size() < 7) return std::string(bytes);
    return afterPrefix(bytes, 7, littleEndian(bytes, 3, 4));
  }
  return afterPrefix(bytes, 1, first);
}

int jsonIntOrDecimalString(const nlohmann::json& value) {
  if (value.is_string()) {
    return static_cast<int>(std::stoul(value.get_ref<const std::string&>(), nullptr, 10));
  }
  return value.get<int>();
}

ConfigModelKeys readConfigModelKeys(const nlohmann::json& configuration) {
  ConfigModelKeys keys;
  if (auto base = configuration.find("base_model_id"); base != configuration.end()) {
    keys.baseModelId = modelId(*base);
  } else if (auto model = configuration.find("model_id"); model != configuration.end()) {
    keys.baseModelId = ProductModel(static_cast<uint16_t>(modelId(*model))).getFamily();
  }
  keys.translateType = defaultDbBuilderTypeForFamily(keys.baseModelId);
  if (auto type = configuration.find("translate_type"); type != configuration.end()) {
    const int value = jsonIntOrDecimalString(*type);
    if (static_cast<unsigned>(value) > 1) keys.translateType = value;
  }
  return keys;
}

std::string configFileBytes(const std::string& json) {
  return std::string(kByteOrderMark) + json;
}

}  // namespace Pelorvane::Quayset
