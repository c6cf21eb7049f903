/*
 * Parses the key setting and keeps one installed key for the whole process behind a mutex. Loading
 * reads and parses first and takes the lock only to install; text that does not parse gives the
 * default key.
 */
#include "link/CipherKey.h"

#include <cctype>
#include <mutex>
#include <optional>
#include <string>

#include "foundation/ByteText.h"
#include "foundation/FileAppSettings.h"
#include "foundation/SettingsFile.h"
#include "foundation/TraceLogFile.h"
#include "link/CipherConstants.h"

namespace Pelorvane {
namespace {

std::optional<CipherKey> parseKey(const std::string& text) {
  CipherKey key{};
  // Exactly 64 characters, so the index 2 * i + 1 below stays in range.
  if (text.size() != key.size() * 2) return std::nullopt;
  for (char c : text) {
    // The cast keeps characters above 0x7F from reaching isxdigit as negative values, which is
    // undefined.
    if (std::isxdigit(static_cast<unsigned char>(c)) == 0) return std::nullopt;
  }
  for (size_t i = 0; i < key.size(); ++i) key[i] = hexPairToByte(text[2 * i], text[2 * i + 1]);
  return key;
}

std::mutex& keyMutex() {
  static std::mutex mutex;
  return mutex;
}

CipherKey& installedKey() {
  static CipherKey key = defaultCipherKey();
  return key;
}

}  // namespace

// The result is dereferenced unchecked, so kDefaultAesKeyText must stay 64 hexadecimal digits.
CipherKey defaultCipherKey() { return *parseKey(CipherConstants::kDefaultAesKeyText); }

CipherKey readCipherKeySetting(SettingsFile& settings) {
  const auto text = settings.readText(FileAppSettings::kSection, kCipherKeySetting);
  // An empty setting counts as absent and gives no warning.
  if (!text || text->empty()) return defaultCipherKey();
  if (auto key = parseKey(*text)) return *key;
  trace(TraceLogFile::kWarn, "Settings", "{} is not 64 hexadecimal digits - using the default key",
        kCipherKeySetting);
  return defaultCipherKey();
}

CipherKey cipherKey() {
  std::lock_guard lock(keyMutex());
  return installedKey();
}

void setCipherKey(const CipherKey& key) {
  std::lock_guard lock(keyMutex());
  installedKey() = key;
}

void loadCipherKey(SettingsFile& settings) { setCipherKey(readCipherKeySetting(settings)); }

}  // namespace Pelorvane
