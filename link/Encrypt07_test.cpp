/*
 * Checks the type 7 cipher by round trips: a buffer is enciphered, its head and size are checked,
 * and deciphering must give the plain bytes back. Sender and receiver share nothing but the key,
 * since the vector travels inside the buffer. Further tests hand decrypt() storage owned by a
 * vector, which it must neither free nor replace, and malformed input, which must come back
 * unchanged.
 */
#include "link/Encrypt07.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/PeloBuf.h"

namespace Pelorvane {
namespace encrypt07_test {

using Bytes = std::vector<uint8_t>;

// Bytes step by 7 and wrap at 256, so seed 1 gives 1, 8, 15 and so on; keys from different seeds
// differ at every index.
CipherKey testKey(uint8_t seed) {
  CipherKey key;
  for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(seed + 7 * i);
  return key;
}

Bytes bytesOf(const PeloBuf_s& b) { return Bytes(b.data, b.data + b.length); }

TEST(Encrypt07, EnciphersToLengthVectorAndWholeBlocksAndBack) {
  const std::string alphabet = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  Encrypt07 sender(testKey(1));
  Encrypt07 receiver(testKey(1));
  for (uint32_t size : {0u, 5u, 16u, 17u, 300u}) {
    Bytes plain(size);
    for (uint32_t i = 0; i < size; ++i) plain[i] = static_cast<uint8_t>(i * 13 + 1);
    PeloBuf buf(plain.data(), plain.size(), plain.size());
    ASSERT_EQ(sender.encrypt(buf.body()), 0);

    // Rounds up to whole blocks: 17 plain bytes give 20 + 32 = 52, while 0 bytes give the bare
    // 20-byte head.
    const uint64_t expected = 20 + (size + 15) / 16 * 16;
    ASSERT_EQ(buf.size(), expected) << size;
    EXPECT_EQ(buf.body().timestamp, 0u);
    const uint8_t* d = buf.data();
    EXPECT_EQ(d[0] | d[1] << 8 | d[2] << 16 | d[3] << 24, static_cast<int>(size));
    for (int i = 4; i < 20; ++i)
      EXPECT_NE(alphabet.find(static_cast<char>(d[i])), std::string::npos);
    // Below 16 bytes there is no full plain block, and begin() + 16 would run past the vector's
    // end.
    if (size >= 16) {
      EXPECT_NE(Bytes(d + 20, d + 36), Bytes(plain.begin(), plain.begin() + 16));
    }

    ASSERT_EQ(receiver.decrypt(buf.body()), 0);
    EXPECT_EQ(bytesOf(buf.body()), plain) << size;
  }
}

TEST(Encrypt07, EachBufferGetsItsOwnVectorAndOnlyTheSameKeyReadsIt) {
  Encrypt07 cipher(testKey(1));
  const Bytes plain(40, 0x55);
  PeloBuf a(plain.data(), plain.size(), plain.size());
  PeloBuf b(plain.data(), plain.size(), plain.size());
  cipher.encrypt(a.body());
  cipher.encrypt(b.body());
  EXPECT_NE(bytesOf(a.body()), bytesOf(b.body()));

  Encrypt07 otherKey(testKey(2));
  // The plain length stands unenciphered in the head, so a wrong key still passes the size checks:
  // the call answers 0 and only the bytes differ.
  ASSERT_EQ(otherKey.decrypt(a.body()), 0);
  EXPECT_NE(bytesOf(a.body()), plain);
}

TEST(Encrypt07, EnciphersInPlaceWhenTheStorageHasRoom) {
  Encrypt07 cipher(testKey(1));
  PeloBuf buf(1024);
  const Bytes plain{1, 2, 3, 4, 5};
  buf.append(plain.data(), plain.size());
  const uint8_t* storage = buf.data();
  ASSERT_EQ(cipher.encrypt(buf.body()), 0);
  EXPECT_EQ(buf.data(), storage);
  // 5 bytes are padded to one block: 20 + 16.
  EXPECT_EQ(buf.size(), 36u);
  ASSERT_EQ(cipher.decrypt(buf.body()), 0);
  EXPECT_EQ(bytesOf(buf.body()), plain);
}

TEST(Encrypt07, DeciphersAViewWithoutTouchingItsStorage) {
  Encrypt07 cipher(testKey(1));
  const Bytes plain{9, 8, 7};
  PeloBuf sent(plain.data(), plain.size(), plain.size());
  cipher.encrypt(sent.body());
  Bytes frame = bytesOf(sent.body());  // storage the cipher must not free
  PeloBuf_s view{frame.size(), frame.size(), 0, frame.data()};
  ASSERT_EQ(cipher.decrypt(view), 0);
  EXPECT_EQ(view.data, frame.data());
  EXPECT_EQ(Bytes(view.data, view.data + view.length), plain);
}

TEST(Encrypt07, InputThatIsNoEncipheredBufferIsAnErrorAndKeptAsItWas) {
  Encrypt07 cipher(testKey(1));
  auto sized = [](uint64_t n, uint32_t length) {
    Bytes b(n, 0x30);
    // The test on n keeps the 3-byte case from being written past its end.
    for (int i = 0; i < 4 && n >= 4; ++i) b[i] = static_cast<uint8_t>(length >> (8 * i));
    return b;
  };
  // After the 20-byte head, the first case has no cipher bytes for the 1 claimed, the second has
  // 17, the third has 16 for a claimed 17, and the fourth is one block above the limit.
  const struct {
    const char* name;
    Bytes input;
  } cases[] = {
      {"HeadClaimingData", sized(20, 1)},
      {"NotWholeBlocks", sized(37, 1)},
      {"LengthBeyondCipherBytes", sized(36, 17)},
      {"TooManyCipherBytes", sized(20 + 262144 + 16, 5)},
      {"TooShortForHead", sized(3, 0)},
  };
  for (const auto& c : cases) {
    Bytes bytes = c.input;
    PeloBuf_s buf{bytes.size(), bytes.size(), 0, bytes.data()};
    EXPECT_EQ(cipher.decrypt(buf), ZVR_INVALID_SIZE) << c.name;
    EXPECT_EQ(buf.length, c.input.size()) << c.name;
    EXPECT_EQ(bytes, c.input) << c.name;
  }
  // With null data the length has to be refused before the head is read.
  PeloBuf_s none{0, 0, 0, nullptr};
  EXPECT_EQ(cipher.decrypt(none), ZVR_INVALID_SIZE);
}

TEST(Encrypt07, HasNoKeyStream) {
  auto cipher = createEncrypt(7, 0);
  ASSERT_EQ(cipher->type(), 7);
  EXPECT_TRUE(cipher->isActive());
  const Bytes plain{1, 2, 3};
  PeloBuf buf(plain.data(), plain.size(), plain.size());
  cipher->encrypt(buf.body());
  cipher->seek(1000);
  cipher->reset();
  ASSERT_EQ(cipher->decrypt(buf.body()), 0);
  EXPECT_EQ(bytesOf(buf.body()), plain);
}

}  // namespace
}  // namespace Pelorvane
