/*
 * Checks the parser through a whole document: each test builds the bytes of a log, saves them to a
 * temporary folder, loads them with VORDoc and looks at the resulting elements. What leaves no
 * element, such as dropped escapes or rejoin counts, is checked through the statistics lines
 * caught by the logger, so their wording is part of what the tests fix. Element counts and indexes
 * follow the order in which the parser adds elements, with time tags and fast-packet parts
 * included.
 */
#include "logs/VORDocParser.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/DesktopErr.h"
#include "logs/VORDoc.h"
#include "logs/testing/CapturingLogger.h"
#include "logs/testing/TempFolder.h"
#include "logs/testing/VorBytes.h"

namespace Pelorvane {
namespace vor_doc_parser_test {

using namespace Pelorvane::testing;

constexpr uint64_t kT0 = 0x01DC6B0000000000ULL;  // a FILETIME in 2026
// FILETIME counts in steps of 100 ns, so a second is ten million.
constexpr uint64_t kSecond = 10000000;

// The test framework makes a new fixture for each test, so the folder, document and logger are not
// shared between tests.
class VORDocParserTest : public ::testing::Test {
 protected:
  // Loads the bytes and returns every stored element, TimeUTC tags and fast-packet parts too.
  std::vector<VORElementView> load(const Bytes& bytes) {
    VorBuilder().raw(bytes).save(dir_.path() / "log.vor");
    // Set before the load, since the statistics are logged while the file is parsed.
    doc_.setLogger(logger_);
    doc_.load((dir_.path() / "log.vor").string());
    // The loop below walks the index, so the filters are widened and the index rebuilt first;
    // otherwise tests that count tags and parts would miss them.
    doc_.getFilters()->flags |= VORDocFilters::kShowTimeTags | VORDocFilters::kShowFastPacketParts;
    doc_.rebuildIndex();
    std::vector<VORElementView> out;
    for (auto it = doc_.begin(); it != doc_.end(); ++it) out.push_back(it.getElement());
    return out;
  }
  static std::string text(const VORElementView& e) {
    return std::string(reinterpret_cast<const char*>(e.data), e.length);
  }
  static Bytes bytes(const VORElementView& e) { return Bytes(e.data, e.data + e.length); }

  TempFolder dir_;
  VORDoc doc_;
  std::shared_ptr<CapturingLogger> logger_ = std::make_shared<CapturingLogger>();
};

TEST_F(VORDocParserTest, EscapesAreUndoneAndUnknownOnesDropped) {
  // Of the 11 bytes 5 remain. The doubled ESC becomes one; one of the two other pairs is unknown
  // and counted, while the other is a tag close with no open tag and goes uncounted. The lone ESC
  // at the end is dropped.
  const auto elements = load({'a', 0x1B, 0x1B, 'b', 0x1B, 0x41, 'c', 0x1B, 0x0A, 'd', 0x1B});
  ASSERT_EQ(elements.size(), 1u);
  EXPECT_EQ(bytes(elements[0]), Bytes({'a', 0x1B, 'b', 'c', 'd'}));
  EXPECT_EQ(elements[0].variant.primary, kVariantRawBinary);
  EXPECT_TRUE(logger_->has("VOR double escapes = 1 "));
  EXPECT_TRUE(logger_->has("VOR unknown escape codes = 1 "));
  EXPECT_TRUE(logger_->has("Starting size = 11 bytes"));
  EXPECT_TRUE(logger_->has("Final size = 5 bytes"));
}

TEST_F(VORDocParserTest, EmptyRegionBetweenTagsMakesNoSegment) {
  // Nothing lies before, between or after the two tags, so the total is the tags alone.
  load(VorBuilder().timeUtc(kT0).version().bytes());
  EXPECT_TRUE(logger_->has("Total elements = 2 "));
  EXPECT_TRUE(logger_->has("Non-VOR elements = 0 "));
}

// The second time tag lies inside the frame but is added after it, at index 2. The joined frame
// owns its bytes, because in the file buffer the tag separates its two parts. The sentence shares
// a segment with the frame's tail and is found when the rest of that segment is scanned.
TEST_F(VORDocParserTest, FrameCutByTimeTagIsRejoined) {
  const Bytes frame = envelope(ruv93(130306, 5, 1000, {1, 2, 3, 4, 5, 6, 7, 8}));
  const auto elements = load(VorBuilder()
                                 .timeUtc(kT0)
                                 .data(Bytes(frame.begin(), frame.begin() + 9))
                                 .timeUtc(kT0 + kSecond)
                                 .data(Bytes(frame.begin() + 9, frame.end()))
                                 .data("$GPTXT,1*52\r\n")
                                 .bytes());
  ASSERT_EQ(elements.size(), 4u);
  EXPECT_EQ(elements[1].variant.primary, kVariantN2k);
  EXPECT_EQ(elements[1].pgn, 130306u);
  EXPECT_TRUE(elements[1].ownsData);
  EXPECT_EQ(elements[2].variant.primary, kVariantInfoTag);
  // A tag element keeps its type byte in front, and 3 is the type of a time tag.
  EXPECT_EQ(elements[2].data[0], 3);
  EXPECT_EQ(elements[3].variant.primary, kVariantSentence);
  EXPECT_TRUE(logger_->has("RUV mid-frame rejoins = 1 (fallbacks = 0)"));
}

// A version tag is not deferred: it ends the wait at once, so the 9 held bytes come out first and
// unchanged. How the tail is split is left open, hence the lower bound on the count.
TEST_F(VORDocParserTest, FrameCutByVersionTagFallsBackToRawBytes) {
  const Bytes frame = envelope(ruv93(130306, 5, 1000, {1, 2, 3, 4, 5, 6, 7, 8}));
  const Bytes head(frame.begin(), frame.begin() + 9);
  const auto elements =
      load(VorBuilder().data(head).version().data(Bytes(frame.begin() + 9, frame.end())).bytes());
  ASSERT_GE(elements.size(), 3u);
  EXPECT_EQ(elements[0].variant.primary, kVariantRawBinary);
  EXPECT_EQ(bytes(elements[0]), head);
  EXPECT_EQ(elements[1].variant.primary, kVariantInfoTag);
  EXPECT_TRUE(logger_->has("RUV mid-frame rejoins = 0 (fallbacks = 1)"));
}

// Frames longer than the writer's tag interval are cut more than once and still come back whole.
TEST_F(VORDocParserTest, LongFrameCutSeveralTimesIsRejoined) {
  // The message is 13 + 1400 = 1413 bytes, 0x0585, so its length bytes are 0x85 and 0x05. Steps of
  // 7 run through all 256 byte values, so the data also holds DLE bytes that have to be doubled in
  // the envelope.
  Bytes message = {0xD0, 0, 0, 0xFF, 0x23, 0x10, 0xF0, 0x0D, 0x00, 0x10, 0x27, 0x00, 0x00};
  for (int i = 0; i < 1400; ++i) message.push_back(static_cast<uint8_t>(i * 7));
  message[1] = static_cast<uint8_t>(message.size());
  message[2] = static_cast<uint8_t>(message.size() >> 8);
  const Bytes frame = envelope(message);
  VorBuilder file;
  // A time tag goes ahead of each 500-byte piece. The first piece is held back, the second still
  // runs out of bytes, and the third completes the frame.
  for (size_t at = 0; at < frame.size(); at += 500) {
    file.timeUtc(kT0 + at).data(
        Bytes(frame.begin() + at, frame.begin() + std::min(at + 500, frame.size())));
  }
  const auto elements = load(file.bytes());
  size_t frames = 0;
  for (const auto& e : elements) {
    if (e.variant.primary == kVariantN2k) {
      ++frames;
      EXPECT_EQ(bytes(e), message);
    }
    // A failed join would leave forced binary chunks behind.
    EXPECT_NE(e.variant.primary, kVariantRawBinary);
  }
  EXPECT_EQ(frames, 1u);
}

TEST_F(VORDocParserTest, SentencesWithBadChecksumAndCutOffSentences) {
  // 4B is the right checksum for this text and 00 is not. The first is still a sentence, marked by
  // the 2 in its variant; the second has no line end and so stays raw text.
  const auto elements = load(textBytes("$GPGGA,1*00\r\n$GPGGA,1*4B"));
  ASSERT_EQ(elements.size(), 2u);
  EXPECT_EQ(elements[0].variant, (MsgVariant{kVariantSentence, kVariantSentence, 2}));
  EXPECT_EQ(text(elements[0]), "$GPGGA,1*00\r\n");
  EXPECT_EQ(elements[1].variant.primary, kVariantRawText);
  EXPECT_EQ(text(elements[1]), "$GPGGA,1*4B");
}

// In 09F80123 the low byte 23 is the source and the 18 bits above it, 0x1F801, are PGN 129025. The
// length 16 is two leading bytes, a 2-byte stamp, a 4-byte id and eight data bytes. The first two
// times lie 500 ms apart.
TEST_F(VORDocParserTest, TextCanLinesBecomeCanFrames) {
  const auto elements =
      load(textBytes("12:34:56.789 R 09F80123 01 02 03 04 05 06 07 08\r\n"
                     "12:34:57.289 R 09F80123 01 02 03 04 05 06 07 08\r\n"
                     "Tx 100 09 F8 01 23 01 02 03 04 05 06 07 08\n"));
  ASSERT_EQ(elements.size(), 3u);
  for (const auto& e : elements) {
    EXPECT_EQ(e.variant, (MsgVariant{kVariantN2k, kVariantCanFrame, 0}));
    EXPECT_EQ(e.pgn, 129025u);
    EXPECT_EQ(e.source, 0x23);
    EXPECT_EQ(e.length, 16);
  }
  EXPECT_EQ(elements[0].direction, kDirectionReceived);
  EXPECT_EQ(elements[2].direction, kDirectionSent);
  EXPECT_EQ(elements[1].time - elements[0].time, 500u);
}

TEST_F(VORDocParserTest, HiddenFramesAreNotStoredUnlessDamaged) {
  // The second byte, 12, counts what follows it, so the intact frame passes the length test and is
  // dropped as hidden. With its checksum spoilt it is never classified and therefore stays
  // visible.
  const Bytes boot = {0xA7, 12, 1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 0};
  EXPECT_TRUE(load(envelope(boot)).empty());
  const auto elements = load(envelope(boot, 1));
  ASSERT_EQ(elements.size(), 1u);
  EXPECT_EQ(elements[0].variant, (MsgVariant{kVariantRuvBadChecksum, kVariantRuvBadChecksum, 0}));
}

TEST_F(VORDocParserTest, FrameStampsMoveTheClockBetweenTimeTags) {
  VorBuilder file;
  file.timeUtc(kT0);
  for (uint32_t i = 0; i < 100; ++i) {
    // The first stamp, 65000, falls on the time of the tag and gives 0; the last, with i = 99, is
    // 65495 and gives 495.
    const uint16_t stamp = static_cast<uint16_t>(65000 + i * 5);  // wraps on the way
    file.data(envelope({0x95, 14, static_cast<uint8_t>(stamp), static_cast<uint8_t>(stamp >> 8),
                        0x23, 0x01, 0xF8, 0x09, 1, 2, 3, 4, 5, 6, 7, 8}));
  }
  file.timeUtc(kT0 + kSecond).data(textBytes("tail"));
  const auto elements = load(file.bytes());
  // Two time tags, 100 frames and the tail make 103, so index 102 is the tail, which comes after
  // the tag one second later.
  ASSERT_EQ(elements.size(), 103u);
  EXPECT_EQ(elements[1].time, 0u);
  EXPECT_EQ(elements[100].time, 495u);
  EXPECT_GE(elements[102].time, 1000u);
}

// A device that restarts sends smaller stamps: time goes on from where it stood.
TEST_F(VORDocParserTest, SmallerDeviceStampRebasesTheClock) {
  // 5000 to 6000 adds 1000. The drop to 100 adds nothing, and 600 then adds 500 to reach 1500.
  const auto elements = load(VorBuilder()
                                 .data(envelope(ruv93(130306, 5, 5000, {1})))
                                 .data(envelope(ruv93(130306, 5, 6000, {1})))
                                 .data(envelope(ruv93(130306, 5, 100, {1})))
                                 .data(envelope(ruv93(130306, 5, 600, {1})))
                                 .bytes());
  ASSERT_EQ(elements.size(), 4u);
  EXPECT_EQ(elements[1].time, 1000u);
  EXPECT_EQ(elements[2].time, 1000u);
  EXPECT_EQ(elements[3].time, 1500u);
}

// The clock refuses the second tag, which is one second earlier than the first, and that refusal
// is what gets counted.
TEST_F(VORDocParserTest, EarlierTimeTagIsAConflict) {
  load(VorBuilder().timeUtc(kT0 + kSecond).timeUtc(kT0).data("x").bytes());
  EXPECT_TRUE(logger_->has(
      "VOR file \"log.vor\" read, there were 1 timestamp conflicts found. Possible reason - two "
      "time sources on system"));
}

// Marker 1 makes the frames after it sent; marker 7 is neither 0 nor 1, so the sentence has no
// direction. Of the two tunnelled messages the one with A2 is hidden and the one with A0 is kept
// as a command, and the markers make no elements, which leaves two.
TEST_F(VORDocParserTest, DirectionMarkersAndTunnelledCommands) {
  const Bytes tunnelledDebug = ruv93(126720, 5, 0, {0x11, 0x99, 0xA2, 0, 0});
  const Bytes tunnelledCommand = ruv93(126720, 5, 0, {0x11, 0x99, 0xA0, 0, 0});
  const auto elements = load(VorBuilder()
                                 .tag(5, {1})
                                 .data(envelope(tunnelledDebug))
                                 .data(envelope(tunnelledCommand))
                                 .tag(5, {7})
                                 .data(sentence('!', "PZVRB,1,1," + armour({0xA0, 1, 2})))
                                 .bytes());
  ASSERT_EQ(elements.size(), 2u);
  EXPECT_EQ(elements[0].variant, (MsgVariant{kVariantN2k, kVariantCommand, 0}));
  EXPECT_EQ(elements[0].direction, kDirectionSent);
  EXPECT_EQ(elements[1].variant, (MsgVariant{kVariantSentence, kVariantSentenceCommand, 0}));
  EXPECT_EQ(elements[1].direction, kDirectionNone);
}

// The second frame has 3 bytes while its length byte says 19, and the third is an id alone. Both
// are kept as bad length, and their stamps are not read because the frames are too short for one.
TEST_F(VORDocParserTest, RuvFrameTagsAreReadWithinTheirPayload) {
  const auto elements = load(VorBuilder()
                                 .tag(7, ruv93(130306, 5, 0, {1, 2}))
                                 .tag(7, {0x93, 19, 2})  // header promises more than it holds
                                 .tag(7, {0xD0})
                                 .bytes());
  ASSERT_EQ(elements.size(), 3u);
  EXPECT_EQ(elements[0].variant.primary, kVariantN2k);
  EXPECT_EQ(elements[0].pgn, 130306u);
  EXPECT_EQ(elements[1].variant.primary, kVariantRuvBadLength);
  EXPECT_EQ(elements[2].variant.primary, kVariantRuvBadLength);
}

// The low five bits of 40, 41 and 42 number the frames 0, 1 and 2, and 14 is the message length,
// 20 bytes. The frames bring 6 + 7 + 7 = 20, so the third completes it and the message follows as
// the fourth element. Its 33 bytes are those 20 and 13 more.
TEST_F(VORDocParserTest, CanFramesOfAFastPacketAreAssembled) {
  const auto elements =
      load(textBytes("12:00:00.000 R 09F80523 40 14 01 02 03 04 05 06\n"
                     "12:00:00.010 R 09F80523 41 07 08 09 0A 0B 0C 0D\n"
                     "12:00:00.020 R 09F80523 42 0E 0F 10 11 12 13 14\n"));
  ASSERT_EQ(elements.size(), 4u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(elements[i].fastPacketFlags, kFastPacketPart);
  EXPECT_EQ(elements[3].fastPacketFlags, kFastPacketAssembled);
  EXPECT_EQ(elements[3].length, 33);
  EXPECT_EQ(elements[3].pgn, 129029u);
  EXPECT_EQ(elements[3].variant.primary, kVariantN2k);
  EXPECT_TRUE(logger_->has("Fast packets = 1"));

  // By default the index shows the message and not its frames.
  doc_.getFilters()->flags = VORDocFilters::kShowAssembled;
  doc_.rebuildIndex();
  const auto it = doc_.begin();
  EXPECT_EQ(it.getElement().fastPacketFlags, kFastPacketAssembled);
  EXPECT_EQ(doc_.end().position(), 1u);
}

// Progress is asked at the very first segment, so one byte of data is enough to reach the
// callback. The load is called directly because the fixture's helper takes no callback.
TEST_F(VORDocParserTest, CancelledByProgress) {
  VorBuilder().data("x").save(dir_.path() / "log.vor");
  try {
    doc_.load((dir_.path() / "log.vor").string(), [](uint64_t, uint64_t) { return false; });
    FAIL();
  } catch (const DesktopErr& e) {
    EXPECT_EQ(e.code(), -485);
    EXPECT_STREQ(e.what(), "User cancelled load");
  }
}

}  // namespace
}  // namespace Pelorvane
