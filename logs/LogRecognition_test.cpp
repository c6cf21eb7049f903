/*
 * Feeds hand-built bytes to the functions that recognise logged traffic and compares the results
 * with fixed answers. The tests climb from the bottom: the BDTP envelope with its cut-off and
 * damaged forms, then sentences, plain text and frame lengths, then armoured commands inside
 * sentences. The last two cover what is built on these, from bytes to a variant and from a variant
 * to its group. No test shares state with another, so their order does not matter.
 */
#include "logs/LogRecognition.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/DesktopErr.h"
#include "foundation/ZVRErrorCode.h"
#include "logs/testing/VorBytes.h"

namespace Pelorvane {
namespace {

using namespace Pelorvane::testing;

// The frame stands between two stray bytes, so decoding starts at index 1 and next has to point at
// the 'y' just behind the end marker.
TEST(DecodeBdtpFrameAt, DecodesStuffedFramesAndReportsChecksum) {
  // A 0x93 frame whose length byte is 0x10, so it stands doubled.
  Bytes message = {0x93, 0x10};
  // The payload counts 1 to 16, so its last byte is 0x10 and has to be doubled as well.
  for (int i = 0; i < 16; ++i) message.push_back(static_cast<uint8_t>(i + 1));
  Bytes stream = {'x'};
  const Bytes framed = envelope(message);
  stream.insert(stream.end(), framed.begin(), framed.end());
  stream.push_back('y');
  DecodedBdtpFrame f = decodeBdtpFrameAt(stream.data(), stream.size(), 1);
  ASSERT_TRUE(f.decoded);
  EXPECT_TRUE(f.checksumGood);
  EXPECT_EQ(f.bytes, message);
  EXPECT_EQ(f.next, stream.size() - 1);

  // A wrong checksum does not stop the decoding: it is reported apart from decoded, so a caller
  // can tell a corrupt frame from no frame at all.
  const Bytes bad = envelope(message, 1);
  f = decodeBdtpFrameAt(bad.data(), bad.size(), 0);
  EXPECT_TRUE(f.decoded);
  EXPECT_FALSE(f.checksumGood);

  Bytes single = framed;  // the doubled length DLE made single
  // Index 3 is the first 0x10 after DLE, STX and the id. The one that stays is followed by 0x01,
  // so it is neither half of a pair nor an end marker.
  single.erase(single.begin() + 3);
  EXPECT_FALSE(decodeBdtpFrameAt(single.data(), single.size(), 0).decoded);
  EXPECT_FALSE(decodeBdtpFrameAt(framed.data(), framed.size() - 1, 0).decoded);  // no DLE ETX
  EXPECT_FALSE(decodeBdtpFrameAt(framed.data(), framed.size(), 1).decoded);      // not at DLE STX
}

TEST(DecodeBdtpFrameAt, LongFramesHaveALengthLimit) {
  // The length covers the whole message, id and length bytes included, low byte first: 1785 is
  // 0x06F9, so the message starts D0 F9 06.
  auto longFrame = [](size_t total) {
    Bytes m = {0xD0, static_cast<uint8_t>(total), static_cast<uint8_t>(total >> 8)};
    m.resize(total, 0x55);
    return envelope(m);
  };
  const Bytes ok = longFrame(1785);
  const DecodedBdtpFrame f = decodeBdtpFrameAt(ok.data(), ok.size(), 0);
  EXPECT_TRUE(f.decoded);
  EXPECT_EQ(f.bytes.size(), 1785u);
  const Bytes tooLong = longFrame(1786);
  EXPECT_FALSE(decodeBdtpFrameAt(tooLong.data(), tooLong.size(), 0).decoded);
  const Bytes shortLength = {kDle, kStx, 0x91, 237, 0, kDle, kEtx};
  EXPECT_FALSE(decodeBdtpFrameAt(shortLength.data(), shortLength.size(), 0).decoded);
}

// Only a frame that the end of the bytes cut off may still be completed by more bytes; one that
// lost bytes runs into a marker (an undoubled DLE) or has an impossible length.
TEST(DecodeBdtpFrameAt, TellsACutOffFrameFromADamagedOne) {
  // Bytes 4 and 5 of the framed message are the doubled 0x10, so without(5) breaks the pair.
  const Bytes whole = envelope({0x93, 0x03, 0x10, 0x1B, 0x05});
  auto without = [&](size_t at) {
    Bytes b = whole;
    b.erase(b.begin() + static_cast<std::ptrdiff_t>(at));
    return b;
  };
  Bytes runOn = without(whole.size() - 1);  // the ETX lost: the next frame follows
  const Bytes next = envelope({0x95, 0x06, 0, 0, 1, 2, 3, 4});
  runOn.insert(runOn.end(), next.begin(), next.end());
  // end is the size given to the decoder. It cuts the first four frames short, but a frame from
  // without() is itself one byte shorter than whole, so whole.size() - 1 takes in all of it.
  const struct {
    const char* name;
    Bytes bytes;
    size_t end;
    bool ranOut;
  } cases[] = {
      {"cut after the id", whole, 3, true},
      {"cut inside a doubled DLE", whole, 5, true},
      {"cut before the end marker", whole, whole.size() - 2, true},
      {"cut inside the end marker", whole, whole.size() - 1, true},
      {"a payload byte lost", without(7), whole.size() - 1, false},
      {"the second DLE of a pair lost", without(5), whole.size() - 1, false},
      {"the end marker lost", runOn, runOn.size(), false},
      {"a length above 236", {kDle, kStx, 0x93, 237}, 4, false},
  };
  for (const auto& c : cases) {
    const DecodedBdtpFrame f = decodeBdtpFrameAt(c.bytes.data(), c.end, 0);
    EXPECT_FALSE(f.decoded) << c.name;
    EXPECT_EQ(f.ranOut, c.ranOut) << c.name;
  }
  EXPECT_FALSE(decodeBdtpFrameAt(whole.data(), whole.size(), 0).ranOut);
}

// Marker and id alone, three bytes, do not yet count as a partial frame, although the id is a
// known one.
TEST(IsPartialBdtpFrame, NeedsALogIdAndAnUndecodableFrame) {
  const Bytes whole = envelope({0x95, 0x06, 0, 0, 1, 2, 3, 4});
  EXPECT_FALSE(isPartialBdtpFrame(whole.data(), whole.size()));
  EXPECT_TRUE(isPartialBdtpFrame(whole.data(), whole.size() - 3));
  const Bytes unknownId = {kDle, kStx, 0x42, 0x01, 0x00};
  EXPECT_FALSE(isPartialBdtpFrame(unknownId.data(), unknownId.size()));
  EXPECT_FALSE(isPartialBdtpFrame(whole.data(), 3));
}

// The length runs from the start character through the line end, so the 13 of the first case
// leaves out the "$X" behind it. The checksum is the XOR of the characters between '$' and '*':
// for "GPGGA,1" it is 0x4B, which makes 4A wrong. A refused sentence has length 0.
TEST(RecogniseNmea0183Sentence, FlagsAndLengths) {
  const struct {
    std::string text;
    bool recognised;
    uint16_t flags;
    size_t length;
  } cases[] = {
      {"$GPGGA,1*4B\r\n$X", true, 0, 13},
      {"$GPGGA,1*4A\r\n", true, kSentenceBadChecksum, 13},
      {"$gpgga,1*6b\r\n", true, 0, 13},  // lower-case digits are read
      {"$GPGGA,1*4B\r$X", true, kSentenceNoLf, 12},
      {"$GPGGA,1\r\n", true, kSentenceNoChecksum, 10},
      {"$GPGGA,1*\r\n", true, kSentenceBadChecksum, 11},
      {"!AIVDM,1\n,2*79\r\n", true, kSentenceBadChecksum, 16},  // a lone LF runs on
      {"$GPGGA,1*79", false, kSentenceNoCr | kSentenceNoLf, 0},
      {"$GPGGA,\x01*79\r\n", false, 0, 0},
      {"$GPGGA,~*79\r\n", false, 0, 0},
      {"GPGGA*79\r\n", false, 0, 0},
  };
  for (const auto& c : cases) {
    const Bytes t = textBytes(c.text);
    const SentenceRecognition r = recogniseNmea0183Sentence(t.data(), t.size());
    EXPECT_EQ(r.recognised, c.recognised) << c.text;
    EXPECT_EQ(r.flags, c.flags) << c.text;
    EXPECT_EQ(r.length, c.length) << c.text;
  }
  // The CR LF is there, but at 403 characters the scan gives up before it, hence both end flags.
  // The sentence of 400 characters passes, and without a checksum.
  const Bytes runaway = textBytes("$" + std::string(400, 'A') + "\r\n");
  const SentenceRecognition r = recogniseNmea0183Sentence(runaway.data(), runaway.size());
  EXPECT_EQ(r.flags, kSentenceNoCr | kSentenceNoLf | kSentenceTooLong);
  EXPECT_FALSE(r.accepted());
  const Bytes fits = textBytes("$" + std::string(397, 'A') + "\r\n");
  EXPECT_TRUE(recogniseNmea0183Sentence(fits.data(), fits.size()).accepted());
}

// Tab, CR and LF count as printable, and empty input gives 0 like pure text, even with a null
// pointer.
TEST(ClassifyText, PrintableNoneOrMixed) {
  const Bytes printable = {0x41, 0x09, 0x42, 0x0D, 0x0A};
  const Bytes none = {0x00, 0x01};
  const Bytes mixed = {0x41, 0x00};
  EXPECT_EQ(classifyText(printable.data(), printable.size()), 0);
  EXPECT_EQ(classifyText(none.data(), none.size()), 1);
  EXPECT_EQ(classifyText(mixed.data(), mixed.size()), 2);
  EXPECT_EQ(classifyText(nullptr, 0), 0);
}

// The count inside a frame has to fit its length byte: for 0x92, at index 8, 3 goes with 10 and 4
// does not; for 0x94, at index 7, 2 goes with 8. A 0xA0 reply with 0xFF at index 12 gets an error
// of its own, not a length error.
TEST(ValidateRuvFrameLength, Table) {
  Bytes reply(14, 0);
  reply[0] = 0xA0;
  Bytes failed = reply;
  failed[12] = 0xFF;
  Bytes n2k = {0xD0, 14, 0};
  n2k.resize(14);
  const struct {
    Bytes frame;
    int result;
  } cases[] = {
      {{0x92, 10, 0, 0, 0, 0, 0, 0, 3, 0}, ZVR_OK},
      {{0x92, 10, 0, 0, 0, 0, 0, 0, 4, 0}, ZVR_N2K_BAD_LENGTH},
      {{0x94, 8, 0, 0, 0, 0, 0, 2, 0}, ZVR_OK},
      {{0x95, 6, 0, 0, 0, 0, 0, 0}, ZVR_N2K_BAD_LENGTH},
      {{0x95, 7, 0, 0, 0, 0, 0, 0, 1}, ZVR_OK},
      {n2k, ZVR_OK},
      {Bytes(n2k.begin(), n2k.end() - 1), ZVR_N2K_BAD_LENGTH},
      {reply, ZVR_OK},
      {failed, ZVR_BEM_REPLY_ERROR},
      {Bytes(reply.begin(), reply.end() - 1), ZVR_N2K_BAD_LENGTH},
      {{0xA1}, ZVR_N2K_BAD_LENGTH},
      {{0xA1, 0}, ZVR_OK},
      {{0x11, 2, 7, 7}, ZVR_N2K_BAD_LENGTH},
      {{0x11, 1, 7, 7}, ZVR_OK},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(validateRuvFrameLength(c.frame.data(), c.frame.size()), c.result)
        << std::hex << int(c.frame[0]) << " size " << std::dec << c.frame.size();
  }
}

// The sentences to be decoded end in a fixed *00 whatever their text, so success hangs on the sum
// inside the armoured text.
TEST(DecodeArmouredCommandSentence, DecodesCheckedBytes) {
  std::vector<uint8_t> out;
  for (const Bytes& payload : {Bytes{0xA0, 0x01, 0x02}, Bytes{0xA1, 0x10, 0x20, 0x30, 0x40}}) {
    const Bytes sentence = textBytes("!PZVRB,1,1," + armour(payload) + "*00\r\n");
    EXPECT_TRUE(decodeArmouredCommandSentence(sentence.data(), sentence.size(), out));
    EXPECT_EQ(out, payload);
  }
  const std::string good = armour({0xA0, 0x01});
  std::string badSum = good;
  badSum[0] = static_cast<char>(badSum[0] + 1);
  for (const std::string& s :
       {"!PZVRB,1,1," + badSum + "*00", "!PZVRB,1,1," + good + "Z*00", "!PZVRB,1,1," + good + "*0",
        "$PZVRB,1,1," + good + "*00", std::string("!PZVRB,1,1,*00"),
        "!PZVRB,1,1," + std::string(540, '0') + "*00"}) {
    const Bytes t = textBytes(s);
    EXPECT_FALSE(decodeArmouredCommandSentence(t.data(), t.size(), out)) << s;
    // At first out still holds the last payload decoded above, so this shows that a refusal
    // empties it.
    EXPECT_TRUE(out.empty());
  }
}

TEST(ClassifyMessage, RuvFramesAndSentences) {
  Bytes reply(14, 0);
  reply[0] = 0xA0;
  const std::string good = armour({0xA0, 1, 2});
  std::string badSum = good;
  badSum[0] = static_cast<char>(badSum[0] + 1);
  // Expected values are primary, secondary and status. A command inside PGN 126720 is 0x50 by its
  // carrier and 0x40 by its content, but only behind the bytes 0x11 0x99; with 0x11 0x98 it stays
  // plain NMEA 2000.
  const struct {
    const char* name;
    Bytes bytes;
    bool isRuv;
    MsgVariant expected;
  } cases[] = {
      {"command reply", reply, true, {0x40, 0x40, 0}},
      {"bootloader codec frame", {0xA7, 1, 0}, true, {0x44, 0xFE, 0}},
      {"RUV 0x11", {0x11, 0}, true, {0x31, 0xFE, 0}},
      {"CAN frame", {0x95, 6, 0, 0, 1, 2, 3, 4}, true, {0x50, 0x71, 0}},
      {"unlisted id", {0x42, 0}, true, {0x30, 0x30, 0}},
      {"N2K message", ruv93(130306, 5, 0, {1, 2, 3}), true, {0x50, 0x50, 0}},
      {"command in PGN 126720", ruv93(126720, 5, 0, {0x11, 0x99, 0xA0, 0}), true, {0x50, 0x40, 0}},
      {"ProgramDB in PGN 126720", ruv93(126720, 5, 0, {0x11, 0x99, 0xA3}), true, {0x50, 0xFE, 0}},
      {"other proprietary data", ruv93(126720, 5, 0, {0x11, 0x98, 0xA3}), true, {0x50, 0x50, 0}},
      {"sentence", textBytes(sentence('$', "GPGGA,1")), false, {0x20, 0x20, 0}},
      {"armoured command", textBytes(sentence('!', "PZVRB,1,1," + good)), false, {0x20, 0x48, 0}},
      {"armoured debug",
       textBytes(sentence('!', "PZVRB,1,1," + armour({0xA2}))),
       false,
       {0x20, 0xFE, 0}},
      {"armoured, bad sum",
       textBytes(sentence('!', "PZVRB,1,1," + badSum)),
       false,
       {0x20, 0x20, 2}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(classifyMessage(c.bytes.data(), c.bytes.size(), c.isRuv), c.expected) << c.name;
  }
}

TEST(MsgVariantToGroup, GroupsAndUnknownCodes) {
  EXPECT_EQ(MsgVariantToGroup(kVariantInfoTag), 1);
  EXPECT_EQ(MsgVariantToGroup(kVariantSentenceCommand), 3);
  EXPECT_EQ(MsgVariantToGroup(kVariantRuvBadChecksum), 3);
  EXPECT_EQ(MsgVariantToGroup(kVariantN2k), 4);
  EXPECT_EQ(MsgVariantToGroup(kVariantCanFrame), 5);
  EXPECT_EQ(MsgVariantToGroup(kVariantRawText), 6);
  EXPECT_EQ(MsgVariantToGroup(kVariantRawBinary), 7);
  // 0x35 and 0x49 lie just past the two ranges of group 3, so they guard the upper ends.
  for (uint8_t code : {uint8_t{0x35}, uint8_t{0x49}, uint8_t{kVariantHidden}}) {
    try {
      MsgVariantToGroup(code);
      ADD_FAILURE() << int(code);
    } catch (const DesktopErr& e) {
      EXPECT_EQ(e.code(), -193);
      EXPECT_STREQ(e.what(), "Variant Unrecognised");
      EXPECT_EQ(e.source(), "MsgVariantToGroup");
    }
  }
}

}  // namespace
}  // namespace Pelorvane
