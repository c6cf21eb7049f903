/*
 * Converts between the bytes of a configuration file and what the document needs from them. On
 * reading, configFileText strips whatever framing precedes the JSON; the caller parses that text
 * and hands the result to readConfigModelKeys, which settles the model family first because the
 * default database type depends on it. On writing, configFileBytes adds the mark that
 * configFileText strips again. unusableInFileName and fileNameOf share one character test, so what
 * is reported and what is replaced cannot drift apart.
 */
#include "shell/document/ConfigFileText.h"

#include <algorithm>
#include <vector>

#include "configdb/DBBuilderFactory.h"
#include "controllers/ConfigFileCheck.h"
#include "nmea/nmea2000/ProductModel.h"

namespace Pelorvane::Quayset {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

uint32_t littleEndian(std::string_view bytes, size_t offset, size_t count) {
  uint32_t value = 0;
  for (size_t i = 0; i < count; ++i) {
    // The cast through uint8_t keeps a byte of 0x80 or above from sign-extending over the higher
    // bytes. The bytes 0E 00 give 14.
    value |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[offset + i])) << (8 * i);
  }
  return value;
}

// The text after a prefix whose length must run exactly to the end of the file.
std::string afterPrefix(std::string_view bytes, size_t prefix, uint64_t length) {
  // The size is compared first because the unsigned subtraction would wrap for a file shorter than
  // its prefix.
  if (bytes.size() >= prefix && bytes.size() - prefix == length) {
    return std::string(bytes.substr(prefix));
  }
  return std::string(bytes);
}

}  // namespace

std::string configFileText(std::string_view bytes) {
  if (bytes.empty()) return {};
  if (bytes.substr(0, 3) == kByteOrderMark) return std::string(bytes.substr(3));
  const uint8_t first = static_cast<uint8_t>(bytes[0]);
  // Tested before any length: '{' is also the number 123, so a bare object of 124 bytes would
  // otherwise lose its brace as a length prefix.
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
    // A 16-bit length of 0xFFFF announces a 32-bit length in the next four bytes: FF FF FF 0E 00
    // 00 00 means 14 bytes of text from offset 7.
    if (shortLength != 0xFFFF) return afterPrefix(bytes, 3, shortLength);
    if (bytes.size() < 7) return std::string(bytes);
    return afterPrefix(bytes, 7, littleEndian(bytes, 3, 4));
  }
  return afterPrefix(bytes, 1, first);
}

ConfigModelKeys readConfigModelKeys(const nlohmann::json& configuration) {
  ConfigModelKeys keys;
  if (auto base = configuration.find("base_model_id"); base != configuration.end()) {
    keys.baseModelId = static_cast<int>(configWholeNumber(*base, "base_model_id", 0xFFFF));
  } else if (auto model = configuration.find("model_id"); model != configuration.end()) {
    keys.baseModelId =
        ProductModel(static_cast<uint16_t>(configWholeNumber(*model, "model_id", 0xFFFF)))
            .getFamily();
  }
  keys.translateType = defaultDbBuilderTypeForFamily(keys.baseModelId);
  if (auto type = configuration.find("translate_type"); type != configuration.end()) {
    const auto value =
        static_cast<int>(configWholeNumber(*type, "translate_type", kDbTranslateTypeLarge));
    // 0 and 1 pass the range check but leave the family's default in place.
    if (value > 1) keys.translateType = value;
  }
  return keys;
}

namespace {

bool isUnusableInFileName(char c) {
  // Without the unsigned cast, UTF-8 bytes of 0x80 and above would be negative where char is
  // signed, and count as control characters.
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
    // Control characters share one text, so a tab and a line feed are listed once.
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
