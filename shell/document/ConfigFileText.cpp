#include "shell/document/ConfigFileText.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <vector>

#include "configdb/DBBuilderFactory.h"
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

// A key of the file as a whole number in 0..maximum, written as a number or as decimal digits in
// a string (leading white space allowed). Anything else is refused rather than cut or wrapped.
int boundedKey(const nlohmann::json& value, const char* key, uint64_t maximum) {
  const std::string shown = std::string("\"") + key + "\" " + value.dump();
  const std::string range = " is not a whole number from 0 to " + std::to_string(maximum);
  if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    size_t first = 0;
    while (first < text.size() && std::isspace(static_cast<unsigned char>(text[first]))) ++first;
    size_t last = first;
    while (last < text.size() && std::isdigit(static_cast<unsigned char>(text[last]))) ++last;
    // More digits than any 64-bit number has are too large anyway.
    if (last == first || last - first > 19) throw std::invalid_argument(shown + range);
    const uint64_t number = std::stoull(text.substr(first, last - first));
    if (number > maximum) throw std::out_of_range(shown + range);
    return static_cast<int>(number);
  }
  if (value.is_number_unsigned() && value.get<uint64_t>() <= maximum) {
    return static_cast<int>(value.get<uint64_t>());
  }
  if (value.is_number_integer() && value.get<int64_t>() >= 0 &&
      static_cast<uint64_t>(value.get<int64_t>()) <= maximum) {
    return static_cast<int>(value.get<int64_t>());
  }
  throw std::out_of_range(shown + range);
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

ConfigModelKeys readConfigModelKeys(const nlohmann::json& configuration) {
  ConfigModelKeys keys;
  if (auto base = configuration.find("base_model_id"); base != configuration.end()) {
    keys.baseModelId = boundedKey(*base, "base_model_id", 0xFFFF);
  } else if (auto model = configuration.find("model_id"); model != configuration.end()) {
    keys.baseModelId =
        ProductModel(static_cast<uint16_t>(boundedKey(*model, "model_id", 0xFFFF))).getFamily();
  }
  keys.translateType = defaultDbBuilderTypeForFamily(keys.baseModelId);
  if (auto type = configuration.find("translate_type"); type != configuration.end()) {
    const int value = boundedKey(*type, "translate_type", kDbTranslateTypeLarge);
    if (value > 1) keys.translateType = value;
  }
  return keys;
}

namespace {

bool isUnusableInFileName(char c) {
  return static_cast<unsigned char>(c) < 0x20 || c == 0x7F ||
         std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos;
}

}  // namespace

std::string unusableInFileName(std::string_view name) {
  std::vector<std::string> shown;
  for (const char c : name) {
    if (!isUnusableInFileName(c)) continue;
    const std::string text = static_cast<unsigned char>(c) < 0x20 || c == 0x7F
                                 ? "control characters"
                                 : "'" + std::string(1, c) + "'";
    if (std::find(shown.begin(), shown.end(), text) == shown.end()) shown.push_back(text);
  }
  std::string out;
  for (size_t i = 0; i < shown.size(); ++i) {
    if (i > 0) out += i + 1 == shown.size() ? " and " : ", ";
    out += shown[i];
  }
  return out;
}

std::string fileNameOf(std::string_view name) {
  std::string out(name);
  std::replace_if(out.begin(), out.end(), isUnusableInFileName, '_');
  return out;
}

std::string configFileBytes(const std::string& json) { return std::string(kByteOrderMark) + json; }

}  // namespace Pelorvane::Quayset
