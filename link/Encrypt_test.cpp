/*
 * Checks that the proxy hands calls to whichever cipher is installed and leaves bytes alone
 * without one, then that createEncrypt() answers types it does not know with a pass-through
 * object.
 */
#include "link/Encrypt.h"

#include <gtest/gtest.h>

#include <vector>

namespace Pelorvane {
namespace {

// Flips every byte, to show which calls reach an installed cipher.
class FlipCipher : public IEncrypt {
 public:
  int resets = 0;
  void reset() override { ++resets; }
  int type() override { return 42; }
  int encrypt(PeloBuf_s& b) override {
    for (uint64_t i = 0; i < b.length; ++i) b.data[i] ^= 0xFF;
    return 0;
  }
  // XOR with 0xFF undoes itself, so one routine serves both directions.
  int decrypt(PeloBuf_s& b) override { return encrypt(b); }
};

TEST(Encrypt, PassesThroughUntilACipherIsInstalled) {
  std::vector<uint8_t> bytes{0xA7, 0x02, 0x11, 0x22};
  PeloBuf_s buf{bytes.size(), bytes.size(), 0, bytes.data()};
  Encrypt proxy;
  EXPECT_FALSE(proxy.isActive());
  EXPECT_EQ(proxy.encrypt(buf), 0);
  EXPECT_EQ(proxy.decrypt(buf), 0);
  EXPECT_EQ(proxy.type(), 0);
  proxy.reset();
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0xA7, 0x02, 0x11, 0x22}));

  FlipCipher cipher;
  // The cipher is a local object that the test goes on using, so the proxy must not take ownership
  // of it.
  proxy.setImplementation(&cipher);
  EXPECT_TRUE(proxy.isActive());
  EXPECT_EQ(proxy.type(), 42);
  EXPECT_EQ(proxy.decrypt(buf), 0);
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0x58, 0xFD, 0xEE, 0xDD}));
  proxy.reset();
  // The reset made before the installation does not count, hence 1.
  EXPECT_EQ(cipher.resets, 1);

  proxy.setImplementation(nullptr);
  EXPECT_FALSE(proxy.isActive());
}

TEST(Encrypt, UnknownTypesPassThroughAsTypeZero) {
  std::vector<uint8_t> bytes{0xA8, 0x03, 0x01, 0x02, 0x03};
  PeloBuf_s buf{bytes.size(), bytes.size(), 0, bytes.data()};
  // Only the low byte selects, so 256 becomes 0.
  for (int type : {0, 9, 256}) {
    auto cipher = createEncrypt(type, 1);
    ASSERT_NE(cipher, nullptr);
    EXPECT_EQ(cipher->type(), 0);
    EXPECT_FALSE(cipher->isActive());
    EXPECT_EQ(cipher->encrypt(buf), 0);
    EXPECT_EQ(cipher->decrypt(buf), 0);
    cipher->seek(100);
  }
  // The three rounds share one buffer, so this single comparison covers them all.
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0xA8, 0x03, 0x01, 0x02, 0x03}));
}

}  // namespace
}  // namespace Pelorvane
