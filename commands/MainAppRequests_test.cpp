/*
 * Compares encoded requests byte for byte with frames written out by hand, and checks the code
 * returned for each refusal. The encoders fill the fixture's buffer through out() and the tests
 * read it back through written(). The layout test does not clear the buffer between rows, so it
 * also shows that each request replaces the one before. The refusal test clears it, so that a size
 * of 0 proves nothing was written.
 */
#include "commands/MainAppRequests.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/PeloBuf.h"

namespace Pelorvane {
namespace {

using Bytes = std::vector<uint8_t>;

class Requests : public ::testing::Test {
 protected:
  // Returns a copy, so bytes kept from one request do not change when the next is encoded.
  Bytes written() const { return Bytes(buffer.data(), buffer.data() + buffer.size()); }
  PeloBuf_s* out() { return &buffer.body(); }

  // Far more than the longest frame here, 226 bytes, so a code returned with this buffer comes
  // from an encoder's own limits and not from lack of room.
  PeloBuf buffer{1024};
};

TEST_F(Requests, FixedLayoutsOnTheWire) {
  const uint8_t pcodes[] = {1, 0, 1};
  struct Row {
    const char* name;
    std::function<int32_t(PeloBuf_s*)> encode;
    Bytes expected;
  };
  // The second byte of a frame counts what follows it, command identifier included: the pcodes row
  // has 5 for identifier, count and three states. Numbers go out low byte first, so 115200, which
  // is 0x0001C200, appears as 00 C2 01 00.
  const Row rows[] = {
      {"re-init",
       [](PeloBuf_s* b) { return encodeMainAppRequest(b, kBemReInitMainApp); },
       {0xA1, 0x01, 0x00}},
      {"port baud get",
       [](PeloBuf_s* b) { return encodeMainAppU8(b, kBemPortBaudrate, 1); },
       {0xA1, 0x02, 0x17, 0x01}},
      {"pcodes",
       [&](PeloBuf_s* b) { return encodeSetPortPCode(b, 3, pcodes); },
       {0xA1, 0x05, 0x13, 0x03, 1, 0, 1}},
      {"total time",
       [](PeloBuf_s* b) { return encodeSetTotalTime(b, 0x01020304, 5); },
       {0xA1, 0x09, 0x15, 4, 3, 2, 1, 5, 0, 0, 0}},
      {"port baud set",
       [](PeloBuf_s* b) { return encodeSetPortBaudrate(b, 1, 115200, 38400); },
       {0xA1, 0x0A, 0x17, 0x01, 0x00, 0xC2, 0x01, 0x00, 0x00, 0x96, 0x00, 0x00}},
      {"can config",
       [](PeloBuf_s* b) { return encodeSetCANConfig(b, 35, 2, 255); },
       {0xA1, 0x04, 0x42, 35, 2, 255}},
      {"rx pgn get",
       [](PeloBuf_s* b) { return encodeGetPGNEnable(b, kBemRxPGNEnable, 127250); },
       {0xA1, 0x05, 0x46, 0x12, 0xF1, 0x01, 0x00}},
      {"rx pgn without mask",
       [](PeloBuf_s* b) { return encodeSetRxPGNEnable(b, 127250, 1, kRxMaskNone); },
       {0xA1, 0x06, 0x46, 0x12, 0xF1, 0x01, 0x00, 0x01}},
      {"rx pgn all-ones mask is sent",
       [](PeloBuf_s* b) { return encodeSetRxPGNEnable(b, 127250, 1, 0xFFFFFFFF); },
       {0xA1, 0x0A, 0x46, 0x12, 0xF1, 0x01, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"tx pgn",
       [](PeloBuf_s* b) { return encodeSetTxPGNEnable(b, 127250, 0, 1000); },
       {0xA1, 0x0A, 0x47, 0x12, 0xF1, 0x01, 0x00, 0x00, 0xE8, 0x03, 0x00, 0x00}},
      {"clear both",
       [](PeloBuf_s* b) { return encodeClearPGNEnableList(b, 2); },
       {0xA1, 0x02, 0x4A, 0x02}},
      {"default rx",
       [](PeloBuf_s* b) { return encodeDefaultPGNEnableList(b, 0); },
       {0xA1, 0x02, 0x4C, 0x00}},
      {"channel range auto",
       [](PeloBuf_s* b) { return encodeSetChannelSetting(b, kBemChannelRange, 4, 0xFF); },
       {0xA1, 0x03, 0x60, 0x04, 0xFF}},
      {"sample",
       [](PeloBuf_s* b) { return encodeAnlgSampleRqst(b, 1, 4, 255); },
       {0xA1, 0x04, 0x62, 0x01, 0x04, 0xFF}},
      {"key without value",
       [](PeloBuf_s* b) {
         // A null value pointer goes with length 0. The length byte 8 is identifier 1, variant 4,
         // key length 1 and key 2.
         return encodeSetNonVolKeyValuePair(b, 0x501, reinterpret_cast<const uint8_t*>("id"), 2,
                                            nullptr, 0);
       },
       {0xA1, 0x08, 0x1A, 0x01, 0x05, 0x00, 0x00, 0x02, 'i', 'd'}},
      {"key and value",
       [](PeloBuf_s* b) {
         const uint8_t v[] = {9, 8};
         // Three bytes more than the row above, the value's length and its two bytes, which raises
         // the length byte from 8 to 0x0B.
         return encodeSetNonVolKeyValuePair(b, 0x501, reinterpret_cast<const uint8_t*>("id"), 2, v,
                                            2);
       },
       {0xA1, 0x0B, 0x1A, 0x01, 0x05, 0x00, 0x00, 0x02, 'i', 'd', 0x02, 9, 8}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // ASSERT_EQ ends the whole test at the first failed encode, so rows after it are not run.
    ASSERT_EQ(row.encode(out()), 0);
    EXPECT_EQ(written(), row.expected);
  }
}

TEST_F(Requests, CanInformationTextIsCutToSeventyCharacters) {
  const std::string text(100, 'a');
  ASSERT_EQ(encodeSetCANInfoField1(out(), text.data(), static_cast<uint32_t>(text.size())), 0);
  const Bytes w = written();
  // Three leading bytes, then the text's length byte, its encoding byte and 70 characters. The
  // frame's length byte is 73 because it counts the identifier, while the text's own length is 72.
  ASSERT_EQ(w.size(), 3u + 72u);
  EXPECT_EQ(w[1], 73);
  EXPECT_EQ(w[2], 0x43);
  EXPECT_EQ(w[3], 72);
  EXPECT_EQ(w[4], 1);
  ASSERT_EQ(encodeSetCANInfoField2(out(), "Engine room", 11), 0);
  EXPECT_EQ(written()[2], 0x44);
  // Eleven characters plus the length and encoding bytes.
  EXPECT_EQ(written()[3], 13);
  // 0xA145 is the third information field's request key, which this encoder does not accept.
  EXPECT_EQ(encodeSetCANInfoField(out(), 0xA145, "x", 1), ZVR_UNSUPPORTED_SELECTOR);
}

TEST_F(Requests, EchoOfTheLongestDataFits) {
  // The largest count accepted. With the count byte the payload is 223, the identifier makes the
  // length byte 224, and the two bytes before the identifier bring the frame to 226.
  const Bytes data(222, 0x5A);
  ASSERT_EQ(encodeEcho(out(), 222, data.data()), 0);
  EXPECT_EQ(written()[1], 224);
  EXPECT_EQ(written().size(), 226u);
}

TEST_F(Requests, ValuesOutsideTheLimitsAreRefusedWithACode) {
  // Shorter than the 300 bytes one row announces, so that row also depends on the count being
  // refused before the data is read.
  const Bytes data(255, 1);
  const Bytes key(26, 'k');
  struct Row {
    const char* name;
    std::function<int32_t(PeloBuf_s*)> encode;
    int32_t expected;
  };
  // Most rows sit one step past a limit. 258 and 300 go further because, cut to a byte, they would
  // be 2 and 44 and pass, so they show that the check comes before the cast.
  const Row rows[] = {
      {"echo of 223", [&](PeloBuf_s* b) { return encodeEcho(b, 223, data.data()); }, -1386},
      {"json of 223", [&](PeloBuf_s* b) { return encodeJSONRpc(b, 223, data.data()); }, -1386},
      {"pcodes of 223", [&](PeloBuf_s* b) { return encodeSetPortPCode(b, 223, data.data()); },
       -1076},
      {"dup delete of 300",
       [&](PeloBuf_s* b) { return encodeSetPortDupDelete(b, 300, data.data()); }, -1076},
      {"i2c of 223", [&](PeloBuf_s* b) { return encodeSetI2CWriteBytes(b, 223, data.data()); },
       -1076},
      {"clear list 3", [](PeloBuf_s* b) { return encodeClearPGNEnableList(b, 3); }, -1139},
      {"default list 258", [](PeloBuf_s* b) { return encodeDefaultPGNEnableList(b, 258); }, -1139},
      {"get key of 26",
       [&](PeloBuf_s* b) { return encodeGetNonVolKeyValuePair(b, 0x500, key.data(), 26); }, -1386},
      {"set key of 26",
       [&](PeloBuf_s* b) {
         return encodeSetNonVolKeyValuePair(b, 0x500, key.data(), 26, data.data(), 1);
       },
       -1386},
      {"value of 176",
       [&](PeloBuf_s* b) {
         return encodeSetNonVolKeyValuePair(b, 0x500, key.data(), 1, data.data(), 176);
       },
       -1386},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Keeps the rows independent: bytes wrongly written by one would not fail the size check of
    // the next.
    buffer.clear();
    EXPECT_EQ(row.encode(out()), row.expected);
    EXPECT_EQ(buffer.size(), 0u) << "nothing is written";
  }
}

TEST_F(Requests, ABufferWithoutRoomGivesItsCode) {
  // In five bytes a byte string that does not fit whole gives ZVR_TRUNCATED, while a four-byte
  // number without room gives ZVR_BUFFER_FULL.
  PeloBuf small(5);
  const Bytes data(10, 1);
  EXPECT_EQ(encodeSetPortPCode(&small.body(), 10, data.data()), ZVR_TRUNCATED);
  EXPECT_EQ(encodeSetTotalTime(&small.body(), 1, 2), ZVR_BUFFER_FULL);
}

}  // namespace
}  // namespace Pelorvane
