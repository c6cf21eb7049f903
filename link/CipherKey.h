// The AES-256 key of the type 7 cipher. It is a user setting, "cipher_aes_key" in section
// "app_settings" of the settings file, written as 64 hexadecimal digits; when the setting is
// absent or unreadable the program's default key applies. The key itself is never traced or
// shown. Any thread.
#pragma once

#include <array>
#include <cstdint>

namespace Pelorvane {

class SettingsFile;

using CipherKey = std::array<uint8_t, 32>;

inline constexpr const char* kCipherKeySetting = "cipher_aes_key";

CipherKey defaultCipherKey();
// The value of the setting; the default when it is absent or is not 64 hexadecimal digits (a
// warning then names the setting, not its value).
CipherKey readCipherKeySetting(SettingsFile& settings);

// The key that type 7 ciphers created from now on use: the default until one is installed.
CipherKey cipherKey();
void setCipherKey(const CipherKey& key);
// Start-up: installs the key that the settings hold.
void loadCipherKey(SettingsFile& settings);

}  // namespace Pelorvane
