/*
 * Writes small settings files into a temporary directory and checks which key comes out of them,
 * then that a cipher made by createEncrypt uses the installed key. The fixture creates the
 * directory before each test and removes it afterwards.
 */
#include "link/CipherKey.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "foundation/PeloBuf.h"
#include "foundation/SettingsFile.h"
#include "link/Encrypt07.h"

namespace Pelorvane {
namespace {

class CipherKeySetting : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep simultaneous runs out of each other's files.
    dir_ = std::filesystem::temp_directory_path() /
           ("cipherkey_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    // The installed key is shared by the whole process and would carry over into later tests.
    setCipherKey(defaultCipherKey());
    std::filesystem::remove_all(dir_);
  }

  std::unique_ptr<SettingsFile> settingsWith(const std::string& text) {
    const auto path = dir_ / "settings.ini";
    // The temporary stream closes at the end of this statement, so the text is written out before
    // SettingsFile gets the path.
    std::ofstream(path) << "[app_settings]\n" << text << "\n";
    return std::make_unique<SettingsFile>(path.string());
  }

  std::filesystem::path dir_;
};

TEST_F(CipherKeySetting, TheSettingGivesTheKeyAndAnythingElseTheDefault) {
  CipherKey expected;
  std::string hex;
  for (size_t i = 0; i < expected.size(); ++i) {
    expected[i] = static_cast<uint8_t>(0xA0 + i);
    hex += "0123456789abcdef"[expected[i] >> 4];
    hex += "0123456789abcdef"[expected[i] & 15];
  }
  EXPECT_EQ(readCipherKeySetting(*settingsWith("cipher_aes_key=" + hex)), expected);

  // No setting, an empty one, 63 digits, 65 digits, and 64 characters ending in zz, which only the
  // digit test can refuse.
  const std::string malformed[] = {"", "cipher_aes_key=", "cipher_aes_key=" + hex.substr(1),
                                   "cipher_aes_key=" + hex + "0",
                                   "cipher_aes_key=" + hex.substr(2) + "zz"};
  for (const auto& line : malformed) {
    EXPECT_EQ(readCipherKeySetting(*settingsWith(line)), defaultCipherKey()) << line;
  }
  EXPECT_NE(defaultCipherKey(), CipherKey{});
}

TEST_F(CipherKeySetting, NewTypeSevenCiphersUseTheInstalledKey) {
  CipherKey configured;
  configured.fill(0x42);
  std::string hex(64, '4');
  for (size_t i = 1; i < hex.size(); i += 2) hex[i] = '2';
  loadCipherKey(*settingsWith("cipher_aes_key=" + hex));
  ASSERT_EQ(cipherKey(), configured);

  const uint8_t plain[32] = {1, 2, 3};
  PeloBuf buf(plain, sizeof plain, sizeof plain);
  createEncrypt(7, 1)->encrypt(buf.body());
  // Decrypting works in place, so the second attempt needs its own copy of the ciphertext.
  PeloBuf copy(buf.data(), buf.size(), buf.size());

  ASSERT_EQ(Encrypt07(configured).decrypt(buf.body()), 0);
  EXPECT_EQ(0, std::memcmp(buf.data(), plain, sizeof plain));
  // A wrong key still returns 0; only the bytes show the difference.
  ASSERT_EQ(Encrypt07(defaultCipherKey()).decrypt(copy.body()), 0);
  EXPECT_NE(0, std::memcmp(copy.data(), plain, sizeof plain));
}

}  // namespace
}  // namespace Pelorvane
