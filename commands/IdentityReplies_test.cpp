/*
 * Checks the identity decoders against frames built byte by byte with ReplyFrame, whose bytes()
 * result is wrapped by viewOf and passed to a decoder. The cases cover exact lengths, the order in
 * which device errors and content are looked at, the conversion of dates, times and texts, and
 * what a record holds after a failure. Several tests fill a record beforehand or use it twice, so
 * that a value left over from before can be told from one the decoder wrote.
 */
#include "commands/IdentityReplies.h"

#include <gtest/gtest.h>

#include <string>

#include "commands/testing/ReplyFrames.h"

namespace Pelorvane {
namespace {

using testing::ReplyFrame;
using testing::viewOf;

// Builds a complete 36-byte reply in the decoder's read order. Only the bootloader date and time
// and the total seconds vary; the other values are fixed and differ from each other, so two
// swapped reads would show up.
ReplyFrame hardwareInfo(uint16_t bootDate, uint16_t bootTime, uint32_t totalSeconds) {
  ReplyFrame f(0xA0, 0x10);
  f.u16(123).u16(bootDate).u16(bootTime);
  f.u16(1234).u16(45000).u16(32768);
  f.u16(210).u32(totalSeconds).u16(7).u16(4);
  return f;
}

TEST(IdentityReplies, HardwareInfoConvertsDatesTimesAndTotals) {
  struct Case {
    uint16_t date, time;
    CalendarDate expectDate;
    TimeOfDay expectTime;
  };
  // Day 1 is 1 January 1900 and day 0 gives an all-zero date. Day 60 is 29 February 1900, a day
  // the real calendar lacks, which puts 1 March at 61. Times count 65536ths of a day with
  // fractions of a second dropped: 32768 is noon, and 65535 is about 86398.7 seconds, hence
  // 23:59:58.
  const Case cases[] = {
      {1, 0, {1, 1, 1900}, {0, 0, 0, 0, 0}},
      {60, 32768, {29, 2, 1900}, {12, 0, 0, 0, 0}},
      {61, 65535, {1, 3, 1900}, {23, 59, 58, 0, 0}},
      {0, 0, {0, 0, 0}, {0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> b = hardwareInfo(c.date, c.time, 90061).bytes();
    ASSERT_EQ(b.size(), 36u);
    const PeloBuf_s v = viewOf(b);
    DecodeHardwareInfo_s r{};
    ASSERT_EQ(decodeHardwareInfo(&v, &r), 0);
    EXPECT_EQ(r.bootloaderDate.day, c.expectDate.day);
    EXPECT_EQ(r.bootloaderDate.month, c.expectDate.month);
    EXPECT_EQ(r.bootloaderDate.year, c.expectDate.year);
    EXPECT_EQ(r.bootloaderTime.hours, c.expectTime.hours);
    EXPECT_EQ(r.bootloaderTime.minutes, c.expectTime.minutes);
    EXPECT_EQ(r.bootloaderTime.seconds, c.expectTime.seconds);
    EXPECT_EQ(r.bootloaderVersion, 123u);
    EXPECT_EQ(r.applicationVersion, 1234u);
    EXPECT_EQ(r.hardwareVersion, 210u);
    // 90061 seconds are 25 * 3600 + 60 + 1, so the hours must pass 24 instead of wrapping to 1.
    EXPECT_EQ(r.totalTime.hours, 25);
    EXPECT_EQ(r.totalTime.minutes, 1);
    EXPECT_EQ(r.totalTime.seconds, 1);
    EXPECT_EQ(r.modelSubId, 7);
    EXPECT_EQ(r.operatingMode, 4);
    EXPECT_EQ(r.ack.header.key, 0xA010u);
  }
}

TEST(IdentityReplies, ErrorFirstAgainstContentFirst) {
  std::vector<uint8_t> hwError = ReplyFrame(0xA0, 0x10, -2199).bytes();
  PeloBuf_s v = viewOf(hwError);
  DecodeHardwareInfo_s hw{};
  EXPECT_EQ(decodeHardwareInfo(&v, &hw), -2199);

  // The same device error without content gives a different result here: this decoder reads its
  // two bytes without looking at the error first, so the missing content decides the return code.
  std::vector<uint8_t> modeError = ReplyFrame(0xA0, 0x11, -2199).bytes();
  v = viewOf(modeError);
  DecodeOperatingMode_s mode{};
  EXPECT_EQ(decodeOperatingMode(&v, &mode), ZVR_REPLY_LAYOUT);

  std::vector<uint8_t> hwShort = hardwareInfo(1, 1, 1).bytes();
  // Drops the last content byte and lowers byte 1 by one as well, leaving 35 bytes for a 36-byte
  // layout.
  hwShort.pop_back();
  hwShort[1]--;
  v = viewOf(hwShort);
  EXPECT_EQ(decodeHardwareInfo(&v, &hw), ZVR_REPLY_LAYOUT);
}

TEST(IdentityReplies, OperatingModeAndTotalTimeNeedTheirExactLength) {
  std::vector<uint8_t> mode = ReplyFrame(0xA0, 0x11).u16(512).bytes();
  // One byte too many must fail just as one too few does.
  std::vector<uint8_t> modeLong = ReplyFrame(0xA0, 0x11).u16(512).u8(0).bytes();
  DecodeOperatingMode_s m{};
  PeloBuf_s v = viewOf(mode);
  EXPECT_EQ(decodeOperatingMode(&v, &m), 0);
  EXPECT_EQ(m.operatingMode, 512u);
  v = viewOf(modeLong);
  EXPECT_EQ(decodeOperatingMode(&v, &m), ZVR_REPLY_LAYOUT);

  std::vector<uint8_t> total = ReplyFrame(0xA0, 0x15).u32(90061).bytes();
  std::vector<uint8_t> totalShort = ReplyFrame(0xA0, 0x15).u16(1).bytes();
  DecodeTotalTime_s t{};
  v = viewOf(total);
  EXPECT_EQ(decodeTotalTime(&v, &t), 0);
  EXPECT_EQ(t.valid, 1u);
  EXPECT_EQ(t.seconds, 90061u);
  // The record still holds 90061 and valid 1 from the good reply, so the zeros below prove that a
  // failure clears both.
  v = viewOf(totalShort);
  EXPECT_EQ(decodeTotalTime(&v, &t), ZVR_REPLY_LAYOUT);
  EXPECT_EQ(t.valid, 0u);
  EXPECT_EQ(t.seconds, 0u);
}

TEST(IdentityReplies, ProductInformationWholeAndInParts) {
  ReplyFrame whole(0xA0, 0x41, 0, 6);
  // Adds up to 152 bytes: 14 of header, 4 of variant, 4 for the two numbers, 4 * 32 of text and 2
  // single bytes.
  whole.u32(17).u16(2100).u16(1234);
  whole.text("KDF-1", 32).text("1.2.3", 32).text("", 32).text("000123", 32).u8(1).u8(2);
  std::vector<uint8_t> b = whole.bytes();
  ASSERT_EQ(b.size(), 152u);
  PeloBuf_s v = viewOf(b);
  DecodeNMEAProductInfo_s p{};
  ASSERT_EQ(decodeNMEAProductInfo(&v, &p), 0);
  EXPECT_EQ(p.n2kVersion, 2100);
  EXPECT_EQ(p.productCode, 1234);
  EXPECT_EQ(std::string(p.modelId), "KDF-1");
  EXPECT_EQ(std::string(p.softwareVersion), "1.2.3");
  EXPECT_EQ(std::string(p.modelVersion), "") << "0xFF bytes are blanks";
  EXPECT_EQ(std::string(p.modelSerialCode), "000123");
  EXPECT_EQ(p.certificationLevel, 1);
  EXPECT_EQ(p.loadEquivalency, 2);

  std::vector<uint8_t> otherVariant = ReplyFrame(0xA0, 0x41).u32(5).bytes();
  v = viewOf(otherVariant);
  DecodeNMEAProductInfo_s kept{};
  // A marker that must survive, since a variant other than 17 stops the decoder before the product
  // fields.
  kept.productCode = 77;
  EXPECT_EQ(decodeNMEAProductInfo(&v, &kept), 0);
  EXPECT_EQ(kept.productCode, 77);
  // Now 19 bytes, and this variant allows exactly 18.
  otherVariant.push_back(0);
  v = viewOf(otherVariant);
  EXPECT_EQ(decodeNMEAProductInfo(&v, &kept), ZVR_REPLY_LAYOUT);

  std::vector<uint8_t> part1 = ReplyFrame(0xA0, 0x41, 0, 1).u16(2100).u16(99).u8(0).u8(4).bytes();
  v = viewOf(part1);
  DecodeNMEAProductInfoPart1_s p1{};
  EXPECT_EQ(decodeNMEAProductInfoPart1(&v, &p1), 0);
  EXPECT_EQ(p1.productCode, 99);
  EXPECT_EQ(p1.loadEquivalency, 4);

  std::vector<uint8_t> blank = ReplyFrame(0xA0, 0x41, 0, 2).fill(32, 0xFF).bytes();
  v = viewOf(blank);
  DecodeNMEAProductInfoText_s t{};
  // With the array full of 'x', an empty string can only come from the decoder turning the 0xFF
  // bytes into 0.
  std::fill(std::begin(t.text), std::end(t.text), 'x');
  EXPECT_EQ(decodeNMEAProductInfoText(&v, &t), 0);
  EXPECT_EQ(std::string(t.text), "");
}

TEST(IdentityReplies, CanConfigAndInfoFields) {
  // The two 32-bit values go out least significant byte first, so the NAME arrives as 0x11, 0x22
  // and so on up to 0x88.
  std::vector<uint8_t> config =
      ReplyFrame(0xA0, 0x42).u8(35).u32(0x44332211).u32(0x88776655).u8(34).u8(35).u8(1).bytes();
  PeloBuf_s v = viewOf(config);
  DecodeCANConfig_s c{};
  ASSERT_EQ(decodeCANConfig(&v, &c), 0);
  EXPECT_EQ(c.preferredAddress, 35);
  EXPECT_EQ(c.name[0], 0x11);
  EXPECT_EQ(c.name[7], 0x88);
  EXPECT_EQ(c.previousAddress, 34);
  EXPECT_EQ(c.currentAddress, 35);
  EXPECT_EQ(c.addressClaimed, 1);

  // In order: the longest text allowed, one character too many, a length byte below 2 used
  // unchanged, an empty text, and a promise of 10 characters with only 9 sent. The last one fails
  // after textLength was stored, hence the 10; the second fails before, so the 0 is the initial
  // value.
  const struct {
    uint8_t lengthByte;
    size_t textBytes;
    int32_t rc;
    uint8_t storedLength;
  } cases[] = {{72, 70, 0, 70},
               {73, 71, ZVR_CAN_INFO_TOO_LONG, 0},
               {1, 1, 0, 1},
               {2, 0, 0, 0},
               {12, 9, ZVR_REPLY_LAYOUT, 10}};
  for (auto k : cases) {
    std::vector<uint8_t> b =
        ReplyFrame(0xA0, 0x43).u8(k.lengthByte).u8(1).fill(k.textBytes, 'a').bytes();
    v = viewOf(b);
    DecodeCANInfoField_s f{};
    EXPECT_EQ(decodeCANInfoField(&v, &f), k.rc) << int(k.lengthByte);
    EXPECT_EQ(f.textLength, k.storedLength);
    if (k.rc == 0) {
      EXPECT_EQ(std::string(f.text), std::string(k.textBytes, 'a'));
    }
  }
  std::vector<uint8_t> rejected = ReplyFrame(0xA0, 0x43, -1095).bytes();
  v = viewOf(rejected);
  DecodeCANInfoField_s f{};
  // Preset so that the 0 below shows the error branch clearing it. The device's code here equals
  // the decoder's own for a text that is too long; ack.header.error tells the two apart.
  f.textLength = 9;
  EXPECT_EQ(decodeCANInfoField(&v, &f), -1095);
  EXPECT_EQ(f.textLength, 0);
}

}  // namespace
}  // namespace Pelorvane
