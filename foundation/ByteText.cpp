/*
 * Converts bytes to text by picking digits from a constant string, and hex text to bytes through a
 * 256-entry table built at compile time. Unknown characters are marked 0xFF in the table and
 * turned into 0 on look-up, so the parsing functions have no failure result.
 */
#include "foundation/ByteText.h"

#include <fmt/format.h>

#include <array>

namespace Pelorvane {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr size_t kMaxHexBytes = 1000;

constexpr std::array<uint8_t, 256> makeDigitTable() {
  std::array<uint8_t, 256> t{};
  for (auto& v : t) v = 0xFF;
  for (int c = '0'; c <= '9'; ++c) t[c] = static_cast<uint8_t>(c - '0');
  for (int c = 'A'; c <= 'F'; ++c) t[c] = static_cast<uint8_t>(c - 'A' + 10);
  for (int c = 'a'; c <= 'f'; ++c) t[c] = static_cast<uint8_t>(c - 'a' + 10);
  return t;
}

constexpr std::array<uint8_t, 256> kDigitValue = makeDigitTable();

uint8_t digitValue(char c) {
  // The cast matters where char is signed: a character above 0x7F would otherwise give a negative
  // index.
  const uint8_t v = kDigitValue[static_cast<uint8_t>(c)];
  return v == 0xFF ? 0 : v;
}

}  // namespace

bool isUpperHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

void byteToHex(char* out, uint8_t byte) {
  out[0] = kHexDigits[byte >> 4];
  out[1] = kHexDigits[byte & 0x0F];
  out[2] = '\0';
}

uint8_t hexPairToByte(char high, char low) {
  return static_cast<uint8_t>(digitValue(high) << 4 | digitValue(low));
}

uint32_t hex8ToU32(const char* text) {
  uint32_t value = 0;
  // Reads eight characters without stopping at a NUL, so the caller must supply that many.
  for (int i = 0; i < 8; ++i) value = value << 4 | digitValue(text[i]);
  return value;
}

std::string bytesToHexText(const uint8_t* bytes, size_t count, const char* prefix,
                           const char* separator) {
  // Null is tested before the count, so null with count 0 gives "None". Exactly 1000 bytes are
  // still converted.
  if (bytes == nullptr) return "None";
  if (count == 0) return "<Zero size array>";
  if (count > kMaxHexBytes) return "ERROR: ARRAY SIZE > 1000!";
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    if (i > 0 && separator != nullptr) text += separator;
    if (prefix != nullptr) text += prefix;
    text += kHexDigits[bytes[i] >> 4];
    text += kHexDigits[bytes[i] & 0x0F];
  }
  return text;
}

std::string bytesToDecimalText(const uint8_t* bytes, uint32_t count, const char* prefix,
                               const char* suffix) {
  std::string text;
  if (bytes == nullptr) return text;
  for (uint32_t i = 0; i < count; ++i) {
    if (prefix != nullptr) text += prefix;
    // fmt prints a uint8_t as a number, not as a character.
    text += fmt::format("{}", bytes[i]);
    if (suffix != nullptr) text += suffix;
  }
  return text;
}

}  // namespace Pelorvane
