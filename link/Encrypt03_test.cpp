/*
 * Exercises the type 3 cipher made by the factory: which buffers it touches, which bytes it leaves
 * readable, and when its key stream moves. Stream position cannot be read directly, so the tests
 * compare output with that of a fresh cipher.
 */
#include "link/Encrypt03.h"

#include <gtest/gtest.h>

#include <vector>

namespace Pelorvane {
namespace {

using Bytes = std::vector<uint8_t>;

// The buffer views the vector's own memory, and the by-value parameter keeps the caller's bytes
// unchanged for comparison.
Bytes apply(BaseEncrypt& cipher, Bytes bytes, bool encrypt) {
  PeloBuf_s buf{bytes.size(), bytes.size(), 0, bytes.data()};
  EXPECT_EQ(encrypt ? cipher.encrypt(buf) : cipher.decrypt(buf), 0);
  return bytes;
}

TEST(Encrypt03, OnlyBootCodecTrafficIsScrambledUnlessToldOtherwise) {
  const Bytes request{0xA8, 0x06, 0x02, 0x00, 0x10, 0x00, 0x08};
  const Bytes reply{0xA7, 0x06, 0x02, 0x00, 0x10, 0x00, 0x08};
  const Bytes other{0xA1, 0x06, 0x02, 0x00, 0x10, 0x00, 0x08};

  // 259 is 0x103, whose low byte is 3.
  auto cipher = createEncrypt(259, 0);  // only the low byte of the type counts
  ASSERT_EQ(cipher->type(), 3);
  auto fresh = createEncrypt(3, 0);

  EXPECT_EQ(apply(*cipher, other, true), other);
  EXPECT_EQ(apply(*cipher, reply, true), reply);
  EXPECT_EQ(apply(*cipher, request, false), request);
  EXPECT_EQ(apply(*cipher, Bytes{}, true), Bytes{});
  // Nothing above moved the key stream: the request comes out as from a fresh cipher.
  const Bytes scrambled = apply(*cipher, request, true);
  EXPECT_EQ(scrambled, apply(*fresh, request, true));
  EXPECT_EQ(Bytes(scrambled.begin(), scrambled.begin() + 2),
            Bytes(request.begin(), request.begin() + 2));
  EXPECT_NE(Bytes(scrambled.begin() + 2, scrambled.end()),
            Bytes(request.begin() + 2, request.end()));

  auto receiver = createEncrypt(3, 0);
  Bytes back = apply(*receiver, scrambled, false);  // first byte 0xA8: not a reply, untouched
  EXPECT_EQ(back, scrambled);
  // Turns the request into a reply so that decrypt accepts it. The payload still matches, since
  // byte 0 is not scrambled and the skipped call left the receiver's stream at its start.
  back[0] = 0xA7;
  back = apply(*receiver, back, false);
  EXPECT_EQ(Bytes(back.begin() + 1, back.end()), Bytes(request.begin() + 1, request.end()));

  auto always = createEncrypt(3, 1);
  const Bytes scrambledOther = apply(*always, other, true);
  EXPECT_NE(Bytes(scrambledOther.begin() + 2, scrambledOther.end()),
            Bytes(other.begin() + 2, other.end()));
}

TEST(Encrypt03, ShortBuffersStayAsTheyAreAndLeaveTheStreamWhereItWas) {
  auto cipher = createEncrypt(3, 1);
  auto fresh = createEncrypt(3, 1);
  for (const Bytes& shortBuf : {Bytes{}, Bytes{0xA8}, Bytes{0xA8, 0x01}}) {
    EXPECT_EQ(apply(*cipher, shortBuf, true), shortBuf);
  }
  // Bytes 2 to 4 get scrambled here; had a short buffer used up a key byte, the two results would
  // come from different stream positions.
  const Bytes data{0x01, 0x02, 0x03, 0x04, 0x05};
  EXPECT_EQ(apply(*cipher, data, true), apply(*fresh, data, true));
}

}  // namespace
}  // namespace Pelorvane
