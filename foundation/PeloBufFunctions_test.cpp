/*
 * Exercises the plain-record buffer functions on small buffers whose capacities are chosen so that
 * the last write just fits or just fails. The return code is checked together with the bytes or
 * length left behind, because the functions differ there: raw bytes and plain digits keep what
 * fitted, while length-prefixed text, whole buffers and scaled decimals leave the length as it
 * was. Most cases view the array inside a Fixed, so they have nothing to free.
 */
#include "foundation/PeloBufFunctions.h"

#include <gtest/gtest.h>

#include <string>

namespace Pelorvane {
namespace {

// Built from the length, not up to a NUL, since the data may contain NULs and need not end in one.
std::string bytes(const PeloBuf_s& b) {
  return std::string(reinterpret_cast<const char*>(b.data), b.length);
}

// A fixed buffer over caller memory, as the device library uses them.
struct Fixed {
  // The member initialisers run before this body, so buf{} cannot wipe the view. Keep capacity
  // within the 200 bytes of memory.
  explicit Fixed(uint64_t capacity) { peloBufAttachEmpty(&buf, memory, capacity); }
  uint8_t memory[200] = {};
  PeloBuf_s buf{};
};

}  // namespace

TEST(PeloBufFunctions, AllocFillAttachFree) {
  PeloBuf_s b{};
  ASSERT_EQ(peloBufAllocFilled(&b, 0xAB, 3), 0);
  EXPECT_EQ(bytes(b), "\xAB\xAB\xAB");
  EXPECT_EQ(peloBufPutByte(&b, 1), ZVR_BUFFER_FULL);
  EXPECT_EQ(peloBufFree(&b), 0);
  EXPECT_EQ(b.data, nullptr);
  EXPECT_EQ(b.capacity, 0u);
  ASSERT_EQ(peloBufAlloc(&b, 0), 0);
  EXPECT_EQ(peloBufPutByte(&b, 1), ZVR_BUFFER_FULL);
  EXPECT_EQ(peloBufPutBytes(&b, "a", 1), ZVR_BUFFER_FULL);

  char memory[] = "wxyz";
  // b has no storage of its own here (capacity 0), so attaching over it loses nothing. The 4
  // leaves out the literal's NUL.
  peloBufAttach(&b, memory, 4);
  EXPECT_EQ(bytes(b), "wxyz");
  uint64_t pos = 1;
  EXPECT_EQ(peloBufWriteAt(&b, &pos, 'Q'), 0);
  EXPECT_EQ(pos, 2u);
  // Position 4 equals the length, so it is the first one refused.
  pos = 4;
  EXPECT_EQ(peloBufWriteAt(&b, &pos, 'Q'), ZVR_SHORT_DATA);
  EXPECT_EQ(bytes(b), "wQyz");
  EXPECT_EQ(peloBufClear(&b), 0);
  EXPECT_EQ(b.length, 0u);
}

TEST(PeloBufFunctions, PutBytesKeepsWhatFitsButAppendBufIsAllOrNothing) {
  Fixed f(4);
  EXPECT_EQ(peloBufPutBytes(&f.buf, "0123456789", 10), ZVR_TRUNCATED);
  EXPECT_EQ(bytes(f.buf), "0123");
  EXPECT_EQ(peloBufPutBytes(&f.buf, nullptr, 0), 0);

  Fixed g(5);
  PeloBuf src("abc", 3, 3);
  EXPECT_EQ(peloBufAppendBuf(&g.buf, &src.body()), 0);
  // 3 of 5 bytes are used; the 2 free ones must not receive "ab".
  EXPECT_EQ(peloBufAppendBuf(&g.buf, &src.body()), ZVR_TRUNCATED);
  EXPECT_EQ(bytes(g.buf), "abc");
}

TEST(PeloBufFunctions, LauString) {
  Fixed f(10);
  EXPECT_EQ(peloBufPutLauString(&f.buf, "AB", 3), 0) << "the final NUL is dropped";
  // 4 is two characters plus 2. The literal is split because "\x01AB" would read A and B as
  // further hex digits.
  EXPECT_EQ(bytes(f.buf), std::string("\x04\x01"
                                      "AB",
                                      4));
  // This needs 5 + 2 = 7 bytes and only 6 are free.
  EXPECT_EQ(peloBufPutLauString(&f.buf, "ABCDE", 5), ZVR_TRUNCATED);
  EXPECT_EQ(f.buf.length, 4u) << "nothing written";
}

TEST(PeloBufFunctions, DecimalDigits) {
  struct Case {
    uint32_t value;
    int32_t width;
    const char* text;
  } cases[] = {{7, 3, "007"},
               {7, 0, "7"},
               {0, 0, "0"},
               {12345, 3, "345"},
               {4294967295u, -1, "4294967295"},
               {42, 14, "00000000000042"}};
  for (const auto& c : cases) {
    Fixed f(20);
    // No case produces 99, so a count that was never written shows up.
    uint32_t count = 99;
    EXPECT_EQ(peloBufPutDecimal(&f.buf, c.value, c.width, &count), 0);
    EXPECT_EQ(bytes(f.buf), c.text);
    EXPECT_EQ(count, std::string(c.text).size());
    EXPECT_EQ(f.memory[f.buf.length], 0) << "NUL after the digits";
  }
  Fixed small(2);
  uint32_t count = 0;
  EXPECT_EQ(peloBufPutDecimal(&small.buf, 123, 0, &count), ZVR_BUFFER_FULL);
  EXPECT_EQ(bytes(small.buf), "12");
  EXPECT_EQ(count, 2u);
}

// The value columns are mantissa, exponent, multiplier and status. 15 moved to exponent 1 rounds
// 1.5 to mantissa 2, which prints as 20.
TEST(PeloBufFunctions, ScaledDecimalReadsAsTheValue) {
  struct Case {
    ReposValue_s value;
    int8_t exponent;
    const char* text;
  } cases[] = {
      {{12345, -2, 1, 0}, -2, "123.45"},
      {{12345, -5, 1, 0}, -5, "0.12345"},
      {{5, -2, 1, 0}, -2, "0.05"},
      {{12345, 0, 1, 0}, -2, "12345.00"},
      {{-12345, -2, 1, 0}, -2, "-123.45"},
      {{15, 0, 1, 0}, 1, "20"},
      {{5, 2, 1, 0}, 2, "500"},
      {{0, 0, 1, 0}, -1, "0.0"},
      {{-5000000000LL, 0, 1, 0}, 0, "-5000000000"},
      // Not usable: the record is printed as it stands, not rescaled.
      {{12345, -2, 0, 0}, 0, "123.45"},
      {{12345, -2, 1, 4}, 0, "123.45"},
  };
  for (const auto& c : cases) {
    Fixed f(150);
    const ReposValue_s before = c.value;
    EXPECT_EQ(peloBufPutScaledDecimal(&f.buf, &c.value, c.exponent), 0);
    EXPECT_EQ(bytes(f.buf), c.text);
    EXPECT_EQ(c.value.mantissa, before.mantissa) << "caller's record unchanged";
  }
  Fixed small(4);
  const ReposValue_s v{12345, -2, 1, 0};
  // "123.45" takes 6 bytes and only 4 exist.
  EXPECT_EQ(peloBufPutScaledDecimal(&small.buf, &v, -2), ZVR_BUFFER_FULL);
  EXPECT_EQ(small.buf.length, 0u);
}

}  // namespace Pelorvane
