/*
 * Runs hand-made messages through decodeRuvN2kMessage and compares the decoded fields, the payload
 * and the error codes. The builders keep the length fields consistent, so a test can spoil one
 * field and know why the message is refused. Further tests cut frames short, pass other
 * identifiers and compare the separate 0xD0 readers with the full decoder.
 */
#include "link/RuvN2kDecoder.h"

#include <gtest/gtest.h>

#include <vector>

#include "link/testing/CutOnTheLine.h"

namespace Pelorvane {
namespace {

using Bytes = std::vector<uint8_t>;

// Decoding starts from a receive tick of 777, so a timestamp of 777 in a result shows that it came
// from the buffer and not from the message bytes.
int32_t decode(const Bytes& bytes, N2KMsg_s& out, uint32_t tick = 777) {
  PeloBuf_s view{bytes.size(), bytes.size(), tick, const_cast<uint8_t*>(bytes.data())};
  return decodeRuvN2kMessage(view, out);
}

// The added bytes count up from 0, so data copied from a wrong offset would not compare equal.
Bytes withData(Bytes head, size_t n) {
  for (size_t i = 0; i < n; ++i) head.push_back(static_cast<uint8_t>(i));
  return head;
}

// 0x93 with `n` data bytes, length byte consistent.
Bytes stamped(size_t n) {
  // Bytes 12 F1 01 are PGN 0x1F112 = 127250, and 34 12 0 0 is the device time 0x1234.
  Bytes m = withData(
      {0x93, 0, 0x02, 0x12, 0xF1, 0x01, 0xFF, 0x05, 0x34, 0x12, 0, 0, static_cast<uint8_t>(n)}, n);
  // For 8 data bytes the message has 21 bytes and this becomes 19; for 224 it is 237 and 235.
  m[1] = static_cast<uint8_t>(m.size() - 2);
  return m;
}

// 0xD0 with `n` data bytes and the given CAN identifier and control byte.
Bytes longFrame(size_t n, uint8_t ps = 0x10, uint8_t pf = 0xF0, uint8_t control = 0) {
  Bytes m = withData({0xD0, 0, 0, 0x31, 0x23, ps, pf, 0x0D, control, 0x10, 0x27, 0, 0}, n);
  // Unlike the 0x93 length byte, this two-byte total counts the whole message: 13 + 224 = 237.
  m[1] = static_cast<uint8_t>(m.size() & 0xFF);
  m[2] = static_cast<uint8_t>(m.size() >> 8);
  return m;
}

struct Expect {
  uint32_t pgn;
  uint8_t priority, source, destination;
  uint32_t timestamp, dataLength;
};

void expectFields(const N2KMsg_s& m, const Expect& e) {
  EXPECT_EQ(m.pgn, e.pgn);
  EXPECT_EQ(m.priority, e.priority);
  EXPECT_EQ(m.source, e.source);
  EXPECT_EQ(m.destination, e.destination);
  EXPECT_EQ(m.timestamp, e.timestamp);
  EXPECT_EQ(m.length, e.dataLength);
}

TEST(RuvN2kDecoder, DecodesEveryKind) {
  struct Case {
    const char* name;
    Bytes message;
    Expect want;
    Bytes data;
  };
  // Priority is masked to three bits, so 0x0B in the 0x94 case gives 3. In the CAN forms it sits
  // above the page bits: 0x0D is page 1 and priority 3, and 0x09 is page 1 and priority 2.
  const Case cases[] = {
      {"0x93 worked example", stamped(8), {127250, 2, 5, 255, 0x1234, 8}, withData({}, 8)},
      {"0xD0 worked example",
       {0xD0, 0x0F, 0x00, 0xFF, 0x23, 0x10, 0xF0, 0x0D, 0x00, 0x10, 0x27, 0x00, 0x00, 0x01, 0x02},
       {126992, 3, 0x23, 255, 10000, 2},
       {0x01, 0x02}},
      {"0x92 takes the receive tick",
       {0x92, 0x09, 0x06, 0x00, 0xEA, 0x00, 0x23, 0x07, 0x02, 0xAA, 0xBB},
       {59904, 6, 7, 0x23, 777, 2},
       {0xAA, 0xBB}},
      {"0x94 has no source",
       {0x94, 0x07, 0x0B, 0x00, 0xEE, 0x00, 0xFF, 0x01, 0x42},
       {60928, 3, 255, 255, 777, 1},
       {0x42}},
      {"0x95 PDU1 gives destination and low byte 0",
       {0x95, 0x09, 0, 0, 0x07, 0x23, 0xEA, 0x18, 0x00, 0xEE, 0x00},
       {59904, 6, 7, 0x23, 777, 3},
       {0x00, 0xEE, 0x00}},
      {"0x95 eight bytes",
       withData({0x95, 14, 0, 0, 0x07, 0x12, 0xF1, 0x09}, 8),
       {0x1F112, 2, 7, 255, 777, 8},
       withData({}, 8)},
      {"0xD0 control bits 2 take destination from byte 3",
       longFrame(0, 0x10, 0xF0, 0x02),
       {126992, 3, 0x23, 0x31, 10000, 0},
       {}},
      {"0xD0 224 data bytes",
       longFrame(224),
       {126992, 3, 0x23, 255, 10000, 224},
       withData({}, 224)},
      {"0x93 224 data bytes", stamped(224), {127250, 2, 5, 255, 0x1234, 224}, withData({}, 224)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    N2KMsg_s m{};
    ASSERT_EQ(decode(c.message, m), 0);
    expectFields(m, c.want);
    // Compares exactly the decoded length, so an empty expectation also proves that no data was
    // reported.
    EXPECT_EQ(Bytes(m.data, m.data + m.length), c.data);
  }
}

TEST(RuvN2kDecoder, RefusesMalformedMessages) {
  // Claims one byte more than the message has, while its data count is still right.
  Bytes lengthDisagrees = stamped(8);
  lengthDisagrees[1] += 1;
  // One byte over the data limit, with a consistent total of 238.
  Bytes d0OverLong = longFrame(225);
  Bytes d0LongerThanMessage = longFrame(4);
  // The total says 18 but only 17 bytes are there.
  d0LongerThanMessage[1] += 1;
  Bytes dataPastEnd = stamped(8);
  // The length byte still matches, but 13 + 9 = 22 runs past the 21 bytes present.
  dataPastEnd[12] = 9;
  const Bytes cases[] = {
      stamped(225),
      lengthDisagrees,
      dataPastEnd,
      d0OverLong,
      d0LongerThanMessage,
      {0xD0, 0x0C, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0},  // 12 bytes
      {0x95, 5, 0, 0, 0x07, 0x12, 0xF1},
      withData({0x95, 15, 0, 0, 0x07, 0x12, 0xF1, 0x09}, 9),
      {0x95, 0x04, 0, 0, 0, 0},
      {0x94, 0x05, 0, 0, 0, 0, 0},              // below 8 bytes
      {0x94, 0x07, 0, 0, 0, 0, 0, 0x02, 0x01},  // data runs past the end
      {0x92, 0x01, 0},                          // shorter than its header
      {0x93, 0x02, 0, 0},
      {0x92},
  };
  for (const Bytes& c : cases) {
    N2KMsg_s m{};
    EXPECT_EQ(decode(c, m), ZVR_N2K_BAD_LENGTH) << "size " << c.size();
  }
}

TEST(RuvN2kDecoder, FramesCutShortOnTheLineAreDeliveredAndRefused) {
  const Bytes whole[] = {
      stamped(8),
      stamped(224),
      {0x92, 0x09, 0x06, 0x00, 0xEA, 0x00, 0x23, 0x07, 0x02, 0xAA, 0xBB},
      {0x94, 0x07, 0x0B, 0x00, 0xEE, 0x00, 0xFF, 0x01, 0x42},
      withData({0x95, 14, 0, 0, 0x07, 0x12, 0xF1, 0x09}, 8),
  };
  for (const Bytes& m : whole) {
    // Stops while at least three bytes are left of the message.
    for (size_t lost = 1; lost + 2 < m.size(); ++lost) {
      SCOPED_TRACE(::testing::Message() << "identifier " << int{m[0]} << " lost " << lost);
      const Bytes delivered = Testing::cutOnTheLine(m, lost);
      // The cut message must still be delivered, as its leading bytes. It is then refused because
      // its length byte counts bytes that were lost.
      ASSERT_EQ(delivered, Bytes(m.begin(), m.end() - lost));
      N2KMsg_s out{};
      EXPECT_EQ(decode(delivered, out), ZVR_N2K_BAD_LENGTH);  // an exact-size copy: no over-read
    }
  }
}

TEST(RuvN2kDecoder, OtherIdentifiersAreNotNmea2000) {
  N2KMsg_s m{};
  // Preset so that the zero below can only come from the decoder; the empty message gets the same
  // treatment.
  m.length = 99;
  EXPECT_EQ(decode({0xA0, 0x00}, m), ZVR_NOT_N2K_FRAME);
  EXPECT_EQ(m.length, 0u);
  m.length = 99;
  EXPECT_EQ(decode({}, m), ZVR_NOT_N2K_FRAME);
  EXPECT_EQ(m.length, 0u);
}

TEST(RuvN2kDecoder, D0ReadersAgreeWithDecoder) {
  // 0xEF is just below 0xF0, so 0x44 is the destination and stays out of the PGN. Page 1 from 0x0D
  // makes it 0x1EF00.
  const Bytes raw = longFrame(3, 0x44, 0xEF, 0x00);
  PeloBuf_s view{raw.size(), raw.size(), 0, const_cast<uint8_t*>(raw.data())};
  N2KMsg_s m{};
  ASSERT_EQ(decodeRuvN2kMessage(view, m), 0);
  EXPECT_EQ(ruvD0Pgn(view), 0x1EF00u);
  EXPECT_EQ(m.destination, 0x44);
  EXPECT_EQ(ruvD0Source(view), 0x23);
  EXPECT_EQ(ruvD0Timestamp(view), 10000u);
}

}  // namespace
}  // namespace Pelorvane
