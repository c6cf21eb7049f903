/*
 * Writes $PCDIN and $MXPGN sentences from known bytes, parses them and checks the decoded record,
 * the reassembled message and the sentence object built from them. Test data runs from pattern
 * through fastPacketFrames into mxpgn or pcdin, which add the checksum, and then into a Feeder,
 * which owns the slot table and collects what comes out. The slots keep their state from one feed
 * to the next, so the order and the times of the feeds within a test are part of what it checks.
 */
#include "nmea/nmea0183/WrappedN2k.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nmea/nmea0183/N183Msg.h"
#include "nmea/nmea2000/N2KMsg.h"

namespace Pelorvane {
namespace {

// Equal to 0x1F805, the PGN field 01F805 that some tests spell out.
constexpr uint32_t kGnssPosition = 129029;   // fast-packet
// Equal to 0x1F112, the PGN field of the hand-written $MXPGN sentences.
constexpr uint32_t kVesselHeading = 127250;  // single-frame

// Two upper-case digits for each byte with nothing between them, so {0x0A, 0xFF} becomes "0AFF".
std::string hex(const std::vector<uint8_t>& bytes) {
  std::string out;
  for (uint8_t b : bytes) out += fmt::format("{:02X}", b);
  return out;
}

// The checksum is the exclusive or of the characters between "$" and "*", with neither of the two
// included.
std::string withChecksum(const std::string& body) {
  uint8_t sum = 0;
  for (char c : body) sum ^= static_cast<uint8_t>(c);
  return fmt::format("${}*{:02X}\r\n", body, sum);
}

// One CAN frame as $MXPGN writes it: priority, length and source in the attribute word, the data
// bytes most significant first.
std::string mxpgn(uint32_t pgn, uint8_t priority, uint8_t source, std::vector<uint8_t> frame) {
  // Priority 2, eight bytes and source 0x11 give 0x2000 | 0x0800 | 0x11 = 0x2811. The length has
  // four bits of its own, so a frame of more than 15 bytes would spill into the priority.
  const unsigned attributes = (priority << 12) | (frame.size() << 8) | source;
  std::vector<uint8_t> reversed(frame.rbegin(), frame.rend());
  return withChecksum(fmt::format("MXPGN,{:06X},{:04X},{}", pgn, attributes, hex(reversed)));
}

// This form has no priority field, so tests expect the record's default of 6. The time field is
// fixed, as the messages are checked against the time given to feed instead.
std::string pcdin(uint32_t pgn, uint8_t source, const std::vector<uint8_t>& data) {
  return withChecksum(fmt::format("PCDIN,{:06X},000C72EA,{:02X},{}", pgn, source, hex(data)));
}

// The fast-packet frames of one message: frame 0 carries the length and 6 bytes, the rest 7.
std::vector<std::vector<uint8_t>> fastPacketFrames(const std::vector<uint8_t>& data,
                                                   uint8_t sequence) {
  // For 43 bytes, frame 0 takes 6 and the other 37 need six more frames, the last with 2 data
  // bytes and five 0xFF as filler.
  std::vector<std::vector<uint8_t>> frames;
  size_t at = 0;
  // The test on index gives empty data one frame as well, with an announced length of 0.
  for (uint8_t index = 0; at < data.size() || index == 0; ++index) {
    // Sequence 3 and index 2 give 0x62. The sequence must stay below 8 and the index below 32,
    // which limits a message to 6 + 31 * 7 = 223 bytes.
    std::vector<uint8_t> frame{static_cast<uint8_t>((sequence << 5) | index)};
    if (index == 0) frame.push_back(static_cast<uint8_t>(data.size()));
    while (frame.size() < 8) frame.push_back(at < data.size() ? data[at++] : 0xFF);
    frames.push_back(frame);
  }
  return frames;
}

// Steps of 7 modulo 256 repeat only after 256 bytes, so a frame stored at the wrong place or taken
// twice shows up in the comparison.
std::vector<uint8_t> pattern(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 7);
  return v;
}

// Use the result before the next call: when the vector grows, the characters of a short string can
// move with the string object, and the views into them no longer hold.
N183MsgData parsed(const std::string& text) {
  static std::vector<std::string> keep;  // the parse holds views into the text
  keep.push_back(text);
  N183MsgData data;
  data.parse(keep.back());
  return data;
}

// Plays the caller of the reassembler. Sentences that complete nothing add nothing to out, so its
// size counts the finished messages and its order is the order of completion.
struct Feeder {
  WrappedFastPacketTable slots{};
  std::vector<std::shared_ptr<N2KMsg>> out;
  void feed(const std::string& sentence, uint32_t timeMs) {
    if (auto msg = reassembleWrappedFastPacket(slots, parsed(sentence), timeMs)) {
      out.push_back(msg);
    }
  }
};

void expectMessage(const N2KMsg& msg, uint32_t pgn, uint8_t priority, uint8_t source,
                   uint8_t destination, const std::vector<uint8_t>& data) {
  EXPECT_EQ(msg.pgn, pgn);
  EXPECT_EQ(msg.priority, priority);
  EXPECT_EQ(msg.source, source);
  EXPECT_EQ(msg.destination, destination);
  // The assertion ends this helper, not the calling test, and keeps the data comparison from
  // running with a wrong length.
  ASSERT_EQ(msg.length, data.size());
  EXPECT_EQ(std::vector<uint8_t>(msg.data, msg.data + msg.length), data);
}

TEST(WrappedN2kTest, HexTextToBytes) {
  uint8_t out[4] = {};
  EXPECT_EQ(hexTextToBytes("0aFf", 4, out, 4), 2u);
  EXPECT_EQ(out[0], 0x0A);
  EXPECT_EQ(out[1], 0xFF);
  EXPECT_EQ(hexTextToBytes("", 0, out, 4), 0u);
  // A fault gives 0 and not the count of the pairs before it: three digits hold one whole pair,
  // yet nothing is reported.
  EXPECT_EQ(hexTextToBytes("ABC", 3, out, 4), 0u);
  EXPECT_EQ(hexTextToBytes("AG", 2, out, 4), 0u);
  // Five bytes for a capacity of four are refused as a whole rather than cut to four; the next
  // check shows that exactly four still fit.
  EXPECT_EQ(hexTextToBytes("0102030405", 10, out, 4), 0u);
  EXPECT_EQ(hexTextToBytes("01020304", 8, out, 4), 4u);
}

TEST(WrappedN2kTest, SeaSmartPgnFieldCarriesTheDestinationOfPdu1Pgns) {
  WrappedN2k record;
  // The middle byte F8 is 240 or more, which makes this a PDU2 PGN: it has no destination, so the
  // low byte 05 stays in the PGN and the destination is 255.
  ASSERT_TRUE(parsed("$PCDIN,01F805,000C72EA,09,0102030405060708090A").decodeWrappedN2k(record));
  EXPECT_EQ(record.pgn, 129029u);
  EXPECT_EQ(record.destination, 255);
  EXPECT_EQ(record.source, 9);
  EXPECT_EQ(record.priority, 6);
  EXPECT_EQ(record.length, 10u);
  EXPECT_EQ(record.fragment, 0);

  // EA is below 240, so the low byte 0A is the destination 10 and the PGN is 0xEA00 = 59904. The
  // record is reused, so values of the sentence before must be overwritten.
  ASSERT_TRUE(parsed("$PCDIN,00EA0A,0,21,00EE00").decodeWrappedN2k(record));
  EXPECT_EQ(record.pgn, 59904u);
  EXPECT_EQ(record.destination, 10);
  EXPECT_EQ(record.source, 0x21);
}

TEST(WrappedN2kTest, ShipModulAttributeWordAndByteOrder) {
  WrappedN2k record;
  // The attribute word 2803 reads as priority 2, length 8 and source 03.
  ASSERT_TRUE(parsed("$MXPGN,01F112,2803,0102030405060708").decodeWrappedN2k(record));
  EXPECT_EQ(record.priority, 2);
  EXPECT_EQ(record.source, 3);
  EXPECT_EQ(record.length, 8u);
  // The sentence has the last byte of the frame first, so decoding must turn the order round.
  const std::vector<uint8_t> expected{8, 7, 6, 5, 4, 3, 2, 1};
  EXPECT_EQ(std::vector<uint8_t>(record.data, record.data + 8), expected);
  EXPECT_EQ(record.fragment, 0);
}

// None of these has a checksum, but neither have the sentences accepted in the tests above, so
// that is not the reason they are refused.
TEST(WrappedN2kTest, MalformedSentencesAreNotDecoded) {
  for (const char* text : {
           "$MXPGN,01F112,2803,010203040506",         // 6 bytes, attribute word says 8
           "$MXPGN,01F112,2803",                      // no data
           "$MXPGN,01F112",                           // no attribute word
           "$MXPGN,01F112,12803,0102030405060708",    // attribute word above 0xFFFF
           "$MXPGN,020000,2803,0102030405060708",     // PGN above 0x1FFFF
           "$MXPGN,,2803,0102030405060708",           // empty PGN
           "$MXPGN,01F11G,2803,0102030405060708",     // not hexadecimal
           "$MXPGN,00001F112,2803,0102030405060708",  // nine digits
           "$PCDIN,01F119,000C72EA,09",               // no data
           "$PCDIN,01F119,000C72EA",                  // no source
           "$PCDIN,01F119,000C72EA,100,0102",         // source above 255
           "$PCDIN,01F119,000C72EA,09,012",           // odd digits
           "$PCDINX,01F119,000C72EA,09,0102",         // another address
           "$GPPGN,01F112,2803,0102030405060708",     // another talker
           "$MXPGNA,01F112,2803,0102030405060708",    // another formatter
       }) {
    SCOPED_TRACE(text);
    WrappedN2k record;
    EXPECT_FALSE(parsed(text).decodeWrappedN2k(record));
  }
}

TEST(WrappedN2kTest, SingleFrameMessagesInBothForms) {
  // The first byte 0x01 would be frame 1 of sequence 0 if the PGN were treated as fast-packet, and
  // with no frame 0 before it nothing would come out.
  const std::vector<uint8_t> data{0x01, 0x10, 0x27, 0xFF, 0x7F, 0xFF, 0x7F, 0xFD};
  Feeder f;
  f.feed(mxpgn(kVesselHeading, 2, 0x11, data), 100);
  f.feed(pcdin(kVesselHeading, 0x12, data), 200);
  ASSERT_EQ(f.out.size(), 2u);
  expectMessage(*f.out[0], kVesselHeading, 2, 0x11, 255, data);
  EXPECT_EQ(f.out[0]->timestamp, 100u);
  expectMessage(*f.out[1], kVesselHeading, 6, 0x12, 255, data);
  EXPECT_EQ(f.out[1]->timestamp, 200u);
}

TEST(WrappedN2kTest, WholeFastPacketMessageInOneSeaSmartSentence) {
  // Up to the 224 bytes a message holds; one more is no sentence of this kind.
  for (size_t size : {43, 223, 224}) {
    // The largest size is one above the 223 bytes that fast-packet frames can carry, since a whole
    // message in one sentence is bound only by the record's 224 bytes.
    const auto data = pattern(size, 1);
    Feeder f;
    f.feed(pcdin(kGnssPosition, 0x05, data), 10);
    ASSERT_EQ(f.out.size(), 1u) << size;
    expectMessage(*f.out[0], kGnssPosition, 6, 0x05, 255, data);
  }
  Feeder f;
  f.feed(pcdin(kGnssPosition, 0x05, pattern(225, 1)), 10);
  EXPECT_TRUE(f.out.empty());
}

TEST(WrappedN2kTest, FastPacketFramesInOrderInBothForms) {
  const auto data = pattern(43, 9);
  const auto frames = fastPacketFrames(data, 3);
  ASSERT_EQ(frames.size(), 7u);
  Feeder f;
  for (size_t i = 0; i < frames.size(); ++i) {
    // The frames are 10 ms apart, so the seventh arrives at 60, which is the timestamp expected of
    // the message below.
    f.feed(mxpgn(kGnssPosition, 3, 0x20, frames[i]), static_cast<uint32_t>(10 * i));
    EXPECT_EQ(f.out.size(), i + 1 == frames.size() ? 1u : 0u);
  }
  // Eight data bytes of a fast-packet PGN count as one frame in this form too, not as a whole
  // message.
  for (const auto& frame : frames) f.feed(pcdin(kGnssPosition, 0x21, frame), 100);
  ASSERT_EQ(f.out.size(), 2u);
  expectMessage(*f.out[0], kGnssPosition, 3, 0x20, 255, data);
  EXPECT_EQ(f.out[0]->timestamp, 60u);
  expectMessage(*f.out[1], kGnssPosition, 6, 0x21, 255, data);
}

TEST(WrappedN2kTest, FramesInterleavedAcrossSources) {
  const auto a = pattern(20, 1);
  const auto b = pattern(30, 100);
  const auto framesA = fastPacketFrames(a, 1);
  const auto framesB = fastPacketFrames(b, 5);
  Feeder f;
  // The 30 bytes of b need five frames and the 20 bytes of a need three, so a finishes first
  // although b starts first. Both share the PGN, so only the source keeps their slots apart.
  for (size_t i = 0; i < std::max(framesA.size(), framesB.size()); ++i) {
    if (i < framesB.size()) f.feed(mxpgn(kGnssPosition, 3, 0x0B, framesB[i]), 5);
    if (i < framesA.size()) f.feed(mxpgn(kGnssPosition, 3, 0x0A, framesA[i]), 5);
  }
  ASSERT_EQ(f.out.size(), 2u);
  expectMessage(*f.out[0], kGnssPosition, 3, 0x0A, 255, a);
  expectMessage(*f.out[1], kGnssPosition, 3, 0x0B, 255, b);
}

TEST(WrappedN2kTest, OutOfOrderOrLostFrameDropsTheMessageButNotTheNext) {
  const auto first = pattern(30, 1);
  const auto second = pattern(30, 50);
  const auto frames1 = fastPacketFrames(first, 1);
  const auto frames2 = fastPacketFrames(second, 2);
  Feeder f;
  // Out of order: frames 0, 2, 1, 3, 4.
  for (size_t i : {0, 2, 1, 3, 4}) f.feed(mxpgn(kGnssPosition, 3, 7, frames1[i]), 0);
  // Frame 2 came where frame 1 was expected, which ends the message; frames 1, 3 and 4 then have
  // no message to join.
  EXPECT_TRUE(f.out.empty());
  // Lost frame 2.
  for (size_t i : {0, 1, 3, 4}) f.feed(mxpgn(kGnssPosition, 3, 7, frames1[i]), 0);
  EXPECT_TRUE(f.out.empty());
  // The same source and PGN must be able to start again at once, with nothing left over from the
  // two failed attempts.
  for (const auto& frame : frames2) f.feed(mxpgn(kGnssPosition, 3, 7, frame), 0);
  ASSERT_EQ(f.out.size(), 1u);
  expectMessage(*f.out[0], kGnssPosition, 3, 7, 255, second);
}

TEST(WrappedN2kTest, SequenceChangeMidMessageDropsIt) {
  const auto frames = fastPacketFrames(pattern(20, 1), 1);
  auto wrongSequence = frames[1];
  // Index 1 is the one expected, so only the sequence bits differ. Had the frame been accepted,
  // frame 2 would complete the 20 bytes and a message would come out.
  wrongSequence[0] = (2 << 5) | 1;
  Feeder f;
  f.feed(mxpgn(kGnssPosition, 3, 7, frames[0]), 0);
  f.feed(mxpgn(kGnssPosition, 3, 7, wrongSequence), 0);
  f.feed(mxpgn(kGnssPosition, 3, 7, frames[2]), 0);
  EXPECT_TRUE(f.out.empty());
}

TEST(WrappedN2kTest, FrameMoreThan750msLateDropsTheMessage) {
  const auto data = pattern(10, 1);
  const auto frames = fastPacketFrames(data, 0);
  Feeder f;
  f.feed(mxpgn(kGnssPosition, 3, 7, frames[0]), 1000);
  // 1751 - 1000 = 751 ms, one more than is allowed.
  f.feed(mxpgn(kGnssPosition, 3, 7, frames[1]), 1751);
  EXPECT_TRUE(f.out.empty());
  f.feed(mxpgn(kGnssPosition, 3, 7, frames[0]), 0xFFFFFF00u);  // across the tick's wrap
  // From 0xFFFFFF00 to the wrap is 256 ms and 0x1EE is 494 more, so the gap is exactly 750 ms and
  // still accepted. It comes out right only as an unsigned 32-bit difference.
  f.feed(mxpgn(kGnssPosition, 3, 7, frames[1]), 0x000001EEu);
  ASSERT_EQ(f.out.size(), 1u);
  expectMessage(*f.out[0], kGnssPosition, 3, 7, 255, data);
}

TEST(WrappedN2kTest, TenAndTwentyByteMessagesNeedTwoAndThreeFrames) {
  Feeder f;
  const auto ten = fastPacketFrames(pattern(10, 1), 0);
  ASSERT_EQ(ten.size(), 2u);
  f.feed(mxpgn(kGnssPosition, 3, 7, ten[0]), 0);
  f.feed(mxpgn(kGnssPosition, 3, 7, ten[1]), 0);
  ASSERT_EQ(f.out.size(), 1u);
  // The second frame has 4 data bytes and three of filler, which must not count towards the
  // length.
  EXPECT_EQ(f.out[0]->length, 10u);
  // 20 = 6 + 7 + 7 fills the last frame exactly, so completion may not depend on filler or on a
  // further frame.
  const auto twenty = fastPacketFrames(pattern(20, 1), 1);
  ASSERT_EQ(twenty.size(), 3u);
  for (const auto& frame : twenty) f.feed(mxpgn(kGnssPosition, 3, 7, frame), 0);
  ASSERT_EQ(f.out.size(), 2u);
  expectMessage(*f.out[1], kGnssPosition, 3, 7, 255, pattern(20, 1));
}

TEST(WrappedN2kTest, FirstFrameWithImpossibleTotalIsRefused) {
  Feeder f;
  // The four refusals in turn: a total of 0, a total of 224 where frames carry at most 223, a
  // first frame without its length byte, and frame 1 with no message begun.
  f.feed(mxpgn(kGnssPosition, 3, 7, {0x00, 0x00, 1, 2, 3, 4, 5, 6}), 0);
  f.feed(mxpgn(kGnssPosition, 3, 7, {0x00, 224, 1, 2, 3, 4, 5, 6}), 0);
  f.feed(mxpgn(kGnssPosition, 3, 7, {0x00}), 0);
  f.feed(mxpgn(kGnssPosition, 3, 7, {0x01, 1, 2, 3, 4, 5, 6, 7}), 0);
  EXPECT_TRUE(f.out.empty());
  // A refused frame must not occupy a slot, or it would take room from real messages.
  for (const auto& slot : f.slots) EXPECT_FALSE(slot.active);
}

TEST(WrappedN2kTest, SeventeenthMessageReplacesTheOldestSlot) {
  Feeder f;
  const auto data = pattern(10, 1);
  const auto frames = fastPacketFrames(data, 0);
  for (uint8_t source = 0; source < 17; ++source) {
    // Source 3 starts first, so its slot is the oldest when the 17th message arrives.
    const uint32_t time = source == 3 ? 0 : 100 + source;
    f.feed(mxpgn(kGnssPosition, 3, source, frames[0]), time);
  }
  for (uint8_t source = 0; source < 17; ++source) {
    // All slots are still within 750 ms here, source 3 with a gap of 200, so its message is
    // missing because its slot was reused and not because it came too late.
    f.feed(mxpgn(kGnssPosition, 3, source, frames[1]), 200);
  }
  ASSERT_EQ(f.out.size(), 16u);
  for (const auto& msg : f.out) EXPECT_NE(msg->source, 3);
}

TEST(WrappedN2kTest, SentenceObjectCarriesACompleteWrappedMessage) {
  const auto data = pattern(43, 1);
  const N183Msg whole(42, pcdin(kGnssPosition, 0x05, data));
  EXPECT_EQ(whole.getSentenceName(), "SeaSmart NMEA 2000 message");
  ASSERT_NE(whole.getWrappedN2k(), nullptr);
  expectMessage(*whole.getWrappedN2k(), kGnssPosition, 6, 0x05, 255, data);
  EXPECT_EQ(whole.getWrappedN2k()->timestamp, 42u);
  EXPECT_EQ(whole.getFieldInfo(0).getName(), "PGN");
  EXPECT_EQ(whole.getFieldInfo(0).formatValueWithUnits(), "01F805 (129029 - GNSS Position Data)");
  EXPECT_EQ(whole.getFieldInfo(1).getUnit(), "ms");

  // The copy must carry the wrapped message too, not just the sentence text.
  const N183Msg copy(whole);
  ASSERT_NE(copy.getWrappedN2k(), nullptr);
  expectMessage(*copy.getWrappedN2k(), kGnssPosition, 6, 0x05, 255, data);

  // A PGN that is not hexadecimal is shown as received, without number or name, and gives no
  // message.
  const N183Msg badPgn(0, "$PCDIN,01F80G,0,05,00");
  EXPECT_EQ(badPgn.getFieldInfo(0).formatValueWithUnits(), "01F80G");
  EXPECT_EQ(badPgn.getWrappedN2k(), nullptr);

  // The first frame alone is still recognised by its sentence name, but a fragment gives no
  // wrapped message.
  const N183Msg fragment(0, mxpgn(kGnssPosition, 3, 7, fastPacketFrames(data, 0)[0]));
  EXPECT_EQ(fragment.getSentenceName(), "ShipModul NMEA 2000 message");
  EXPECT_EQ(fragment.getWrappedN2k(), nullptr);
}

}  // namespace
}  // namespace Pelorvane
