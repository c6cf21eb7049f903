/*
 * Checks the AES-CBC class against published vectors in both directions, then its error codes. The
 * NistAes fixture gives each vector test a loaded key and a fresh IV, because the calls change the
 * IV they are given. The error test builds an object of its own so that it can start without a
 * key.
 */
#include "foundation/AES_mbedtls_pimpl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/ByteText.h"
#include "foundation/ZVRErrorCode.h"

namespace Pelorvane {
namespace {

std::vector<uint8_t> hex(const std::string& text) {
  std::vector<uint8_t> bytes;
  // Takes two digits per byte, "603d" giving 0x60 and 0x3d; an odd last digit would be dropped.
  for (size_t i = 0; i + 1 < text.size(); i += 2)
    bytes.push_back(hexPairToByte(text[i], text[i + 1]));
  return bytes;
}

// NIST SP 800-38A, F.2.5 and F.2.6 (CBC-AES256).
const std::vector<uint8_t> kKey =
    hex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
const std::vector<uint8_t> kIv = hex("000102030405060708090a0b0c0d0e0f");
const std::vector<uint8_t> kPlain =
    hex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
        "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
const std::vector<uint8_t> kCipher =
    hex("f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
        "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b");

}  // namespace

// The NIST key loaded and the vector at its start.
class NistAes : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(aes.setKey(kKey.data(), 256), 0);
    std::memcpy(iv, kIv.data(), 16);
  }
  AES_mbedtls_pimpl aes;
  uint8_t iv[16] = {};
};

TEST_F(NistAes, CbcAes256Vectors) {
  std::vector<uint8_t> out(kPlain.size());
  ASSERT_EQ(aes.encryptCbc(iv, kPlain.size(), kPlain.data(), out.data()), 0);
  EXPECT_EQ(out, kCipher);
  // CBC leaves the last ciphertext block in the IV, which is what lets a later call go on with the
  // chain.
  EXPECT_EQ(std::vector<uint8_t>(iv, iv + 16),
            std::vector<uint8_t>(kCipher.end() - 16, kCipher.end()));

  // Encryption has overwritten the IV, so decryption needs the starting value again.
  std::memcpy(iv, kIv.data(), 16);
  std::vector<uint8_t> back(kCipher.size());
  ASSERT_EQ(aes.decryptCbc(iv, kCipher.size(), kCipher.data(), back.data()), 0);
  EXPECT_EQ(back, kPlain);
}

// Two calls continue one chain: block by block gives the same ciphertext.
TEST_F(NistAes, ConsecutiveCallsContinueTheChain) {
  std::vector<uint8_t> out(kPlain.size());
  // The IV is not reset between blocks: each 16-byte call starts from what the one before left in
  // it.
  for (size_t i = 0; i < kPlain.size(); i += 16) {
    ASSERT_EQ(aes.encryptCbc(iv, 16, kPlain.data() + i, out.data() + i), 0);
  }
  EXPECT_EQ(out, kCipher);
}

TEST(AES, KeyAndLengthErrors) {
  AES_mbedtls_pimpl aes;
  uint8_t iv[16] = {};
  uint8_t out[32] = {};
  EXPECT_EQ(aes.encryptCbc(iv, 16, kPlain.data(), out), ZVR_INVALID_SIZE) << "no key yet";
  EXPECT_EQ(aes.setKey(kKey.data(), 320), ZVR_INVALID_SIZE);
  EXPECT_EQ(aes.setKey(kKey.data(), 64), ZVR_INVALID_SIZE);
  EXPECT_EQ(aes.setKey(nullptr, 256), ZVR_MISSING_OBJECT);
  // Both arguments are bad here, which pins the order of the checks: the null key is reported
  // before the size.
  EXPECT_EQ(aes.setKey(nullptr, 320), ZVR_MISSING_OBJECT);
  ASSERT_EQ(aes.setKey(kKey.data(), 256), 0);
  // 20 is not a multiple of the 16-byte block.
  EXPECT_EQ(aes.encryptCbc(iv, 20, kPlain.data(), out), -1);
  EXPECT_EQ(aes.decryptCbc(iv, 20, kPlain.data(), out), -1);
  // Only the first 16 bytes of the key are read for 128 bits.
  ASSERT_EQ(aes.setKey(kKey.data(), 128), 0);
  EXPECT_EQ(aes.encryptCbc(iv, 16, kPlain.data(), out), 0) << "a new key applies at once";
}

}  // namespace Pelorvane
