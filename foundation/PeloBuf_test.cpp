/*
 * Checks how capacity, length and timestamp of the owning buffer move through construction,
 * reserve, append, assign, clear and formatted output. append() grows the storage to exactly what
 * it needs, whereas the single-byte, 32-bit and formatted appends stay within the capacity already
 * there, so buffers are sized to meet that edge. Reading as a C string needs one spare byte for
 * the NUL.
 */
#include "foundation/PeloBuf.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/Tick.h"

namespace Pelorvane {
namespace {

std::string bytes(const PeloBuf& b) {
  return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

}  // namespace

TEST(PeloBuf, ConstructorsStampTheTick) {
  // The constructors read the tick, so it is set before the first buffer is built.
  setTickMs(4242);
  PeloBuf empty;
  EXPECT_EQ(empty.data(), nullptr);
  EXPECT_EQ(empty.capacity(), 0u);
  EXPECT_EQ(empty.timestamp(), 4242u);
  PeloBuf sized(16);
  EXPECT_NE(sized.data(), nullptr);
  EXPECT_EQ(sized.capacity(), 16u);
  EXPECT_EQ(sized.size(), 0u);
  PeloBuf copy("abc", 3, 8);
  EXPECT_EQ(bytes(copy), "abc");
  EXPECT_EQ(copy.capacity(), 8u);
  EXPECT_EQ(copy.timestamp(), 4242u);
}

// Asking for less room than the bytes given must not write past the storage.
TEST(PeloBuf, CopyConstructorGrowsToTheSizeGiven) {
  PeloBuf b("abcdefgh", 8, 3);
  EXPECT_EQ(bytes(b), "abcdefgh");
  EXPECT_GE(b.capacity(), b.size());
  EXPECT_EQ(b.appendByte('x'), ZVR_BUFFER_FULL);
}

// A shrink below the length must leave length within the storage.
TEST(PeloBuf, ReserveBelowLengthCutsTheLength) {
  PeloBuf b("abcdefgh", 8, 8);
  ASSERT_EQ(b.reserve(3), 0);
  EXPECT_EQ(b.capacity(), 3u);
  EXPECT_EQ(bytes(b), "abc");
  EXPECT_EQ(b.appendByte('x'), ZVR_BUFFER_FULL);
  EXPECT_STREQ(b.cString(), "") << "full: no NUL written past the storage";
  ASSERT_EQ(b.reserve(0), 0);
  EXPECT_EQ(b.size(), 0u);
  EXPECT_EQ(b.data(), nullptr);
  ASSERT_EQ(b.reserve(10), 0);
  EXPECT_EQ(b.append("hi", 2), 0);
  EXPECT_STREQ(b.cString(), "hi");
}

TEST(PeloBuf, AppendGrowsExactlyAndFixedAppendsDoNot) {
  PeloBuf b;
  EXPECT_EQ(b.append("x", 0), 0);
  EXPECT_EQ(b.data(), nullptr) << "nothing allocated for 0 bytes";
  EXPECT_EQ(b.append("abc", 3), 0);
  EXPECT_EQ(b.capacity(), 3u);
  EXPECT_EQ(b.append("de", 2), 0);
  // 3 + 2 with no slack, which is why the single byte below finds no room.
  EXPECT_EQ(b.capacity(), 5u);
  EXPECT_EQ(bytes(b), "abcde");
  EXPECT_EQ(b.appendByte('f'), ZVR_BUFFER_FULL);

  PeloBuf w(6);
  EXPECT_EQ(w.appendU32LE(0x04030201), 0);
  // Two bytes are free and four are needed. Nothing partial may be written, so the next byte lands
  // right after 0x04.
  EXPECT_EQ(w.appendU32LE(0x08070605), ZVR_BUFFER_FULL);
  EXPECT_EQ(w.appendByte(5), 0);
  EXPECT_EQ(bytes(w), std::string("\x01\x02\x03\x04\x05", 5));
  PeloBuf none;
  EXPECT_EQ(none.appendU32LE(1), ZVR_BUFFER_FULL);
}

TEST(PeloBuf, AssignCopiesAndReallocatesOnlyWhenShort) {
  PeloBuf src("hello", 5, 12);
  src.setTimestamp(77);
  PeloBuf big(32);
  uint8_t* storage = big.data();
  big.assign(src.body());
  EXPECT_EQ(bytes(big), "hello");
  // 5 bytes fit in 32, so the storage must be the same block as before.
  EXPECT_EQ(big.data(), storage);
  EXPECT_EQ(big.timestamp(), 77u);
  PeloBuf small(2);
  small.assign(src.body());
  EXPECT_EQ(bytes(small), "hello");
  // The new storage takes the source's capacity of 12, not its length of 5.
  EXPECT_EQ(small.capacity(), 12u);
  // Source and destination share storage here, so the content must survive the copy onto itself.
  small.assign(small.body());
  EXPECT_EQ(bytes(small), "hello");
}

TEST(PeloBuf, ClearAndCString) {
  PeloBuf b("abc", 3, 4);
  EXPECT_STREQ(b.cString(), "abc");
  EXPECT_EQ(b.size(), 3u);
  b.appendByte('d');
  // The fourth byte fills the storage; with no room for a NUL the text reads as empty.
  EXPECT_STREQ(b.cString(), "");
  b.clear();
  EXPECT_EQ(b.size(), 0u);
  EXPECT_EQ(b.timestamp(), 0u);
  EXPECT_EQ(b.capacity(), 4u);
}

TEST(PeloBuf, FormatCutsToCapacity) {
  PeloBuf b(8);
  EXPECT_EQ(b.format("%d-%s", 12, "ab"), 5);
  EXPECT_EQ(bytes(b), "12-ab");
  EXPECT_EQ(b.appendFormat("%s", "xyz"), 3);
  EXPECT_EQ(b.size(), 8u) << "cut at the capacity";
  EXPECT_EQ(b.appendFormat("%s", "more"), 0);
  // Returns the uncut length, 10. The size is capped at 8, and the last of those bytes is the NUL,
  // leaving seven characters.
  EXPECT_EQ(b.format("%s", "0123456789"), 10);
  EXPECT_EQ(b.size(), 8u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b.data())), "0123456") << "NUL within storage";
  PeloBuf none;
  EXPECT_EQ(none.format("%d", 1), 0);
  EXPECT_EQ(none.size(), 0u);
}

}  // namespace Pelorvane
