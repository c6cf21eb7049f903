/*
 * Checks the bootloader decoders against frames built field by field with ReplyFrame and passed
 * through decodeFrame. Connect replies come from two helpers, one for the bootloader part and one
 * that appends the application part, so each test varies only the variant, MAC address, date or
 * surplus bytes. Most tests reuse one record across several decodes, which also shows that values
 * from an earlier reply do not survive in the connect record.
 */
#include "commands/BootloaderReplies.h"

#include <gtest/gtest.h>

#include <vector>

#include "commands/testing/DecodeFrame.h"

namespace Pelorvane {
namespace {

using testing::decodeFrame;
using testing::ReplyFrame;

// The bootloader part: 44 bytes, or 52 with the MAC address.
ReplyFrame connectReply(uint32_t variant, bool withMac, uint16_t date = 1) {
  ReplyFrame f(0xA5, 0x00);
  // The fields must stand in the order decodeBootloaderConnect reads them. The default date of 1
  // is expected as 1 January 1900, and the time 0x8000 as 12 hours.
  f.u32(variant).u32(0x1234).u32(0x04030201).u32(0xC0FFEE).u16(215).u16(date).u16(0x8000);
  f.u16(64).u8(3).u8(4).u8(2).u8(128);
  if (withMac) f.u8(0x00).u8(0x11).u8(0x22).u8(0x33).u8(0x44).u8(0x55).u8(0x66).u8(0x77);
  f.u32(512 * 1024).fill(12, 0xAB);
  return f;
}

// Appends the 18-byte application part to the caller's frame itself, so the tests ignore the
// returned reference. Its date and time are zero.
ReplyFrame& withApplication(ReplyFrame& f, uint32_t variant) {
  return f.u32(variant).u32(0xBEEF).u16(1003).u16(0).u16(0).u16(0x1234).u16(5);
}

TEST(BootloaderConnect, HeaderOnlyAcknowledgementDecodesNoPart) {
  // Left uninitialised on purpose of the decode: the zero flags below can only come from the
  // decoder clearing the record.
  DecodeBootConnect_s rec;
  ASSERT_EQ(decodeFrame(decodeBootloaderConnect, ReplyFrame(0xA5, 0x00), rec), 0);
  EXPECT_EQ(rec.bootloaderPart, 0);
  EXPECT_EQ(rec.applicationPart, 0);
}

TEST(BootloaderConnect, VariantOneWithAndWithoutTheApplication) {
  DecodeBootConnect_s rec;
  ReplyFrame both = connectReply(1, false);
  // The length byte becomes 12 + 44 + 18 = 74.
  withApplication(both, 2);
  ASSERT_EQ(decodeFrame(decodeBootloaderConnect, both, rec), 0);
  EXPECT_EQ(rec.bootloaderPart, 1);
  EXPECT_EQ(rec.applicationPart, 1);
  EXPECT_EQ(rec.serialId, 0x1234u);
  EXPECT_EQ(rec.hardwareId, 0x04030201u);
  EXPECT_EQ(rec.bootloaderSize, 64u * 256);
  EXPECT_EQ(rec.codecGatewayToPc, 3);
  EXPECT_EQ(rec.codecPcToGateway, 4);
  EXPECT_EQ(rec.blockCapacity, 128);
  EXPECT_EQ(rec.flashSize, 512u * 1024);
  // The last byte of the identifier shows that all 12 were copied.
  EXPECT_EQ(rec.uniqueId[11], 0xAB);
  EXPECT_EQ(rec.macAddress[0], 0xFF);
  EXPECT_EQ(rec.macAddress[7], 0xFF);
  EXPECT_EQ(rec.bootloaderDate.day, 1);
  EXPECT_EQ(rec.bootloaderDate.month, 1);
  EXPECT_EQ(rec.bootloaderDate.year, 1900);
  EXPECT_EQ(rec.bootloaderTime.hours, 12);
  EXPECT_EQ(rec.applicationDate.year, 0);
  EXPECT_EQ(rec.modelId, 0x1234);
  EXPECT_EQ(rec.modelSubId, 5);

  // The same record held an application part a moment ago, so the 0 below proves it was cleared.
  ASSERT_EQ(decodeFrame(decodeBootloaderConnect, connectReply(1, false), rec), 0);
  EXPECT_EQ(rec.bootloaderPart, 1);
  EXPECT_EQ(rec.applicationPart, 0);

  // Six surplus bytes make a payload of 50, neither 44 nor 62, so no application part is tried and
  // finish() refuses the rest.
  EXPECT_EQ(decodeFrame(decodeBootloaderConnect, connectReply(1, false).fill(6, 0), rec),
            ZVR_REPLY_LAYOUT);
  // Day count 0 gives an all-zero date instead of a calendar day.
  EXPECT_EQ(decodeFrame(decodeBootloaderConnect, connectReply(1, false, 0), rec), 0);
  EXPECT_EQ(rec.bootloaderDate.day, 0);
  EXPECT_EQ(rec.bootloaderDate.year, 0);
}

TEST(BootloaderConnect, VariantFourCarriesTheMacOnlyInItsLongForm) {
  DecodeBootConnect_s rec;
  ASSERT_EQ(decodeFrame(decodeBootloaderConnect, connectReply(4, true), rec), 0);  // length byte 64
  EXPECT_EQ(rec.macAddress[1], 0x11);
  // The flash size follows the MAC address, so a right value shows that exactly eight bytes were
  // consumed.
  EXPECT_EQ(rec.flashSize, 512u * 1024);
  ASSERT_EQ(decodeFrame(decodeBootloaderConnect, connectReply(4, false), rec),
            0);  // length byte 56
  // Was 0x11 after the previous decode; the short form must overwrite it with the filler.
  EXPECT_EQ(rec.macAddress[1], 0xFF);
  ReplyFrame withApp = connectReply(4, true);
  withApplication(withApp, 2);  // length byte 82
  EXPECT_EQ(decodeFrame(decodeBootloaderConnect, withApp, rec), 0);
  EXPECT_EQ(rec.applicationPart, 1);
  // One more byte gives length byte 57, which is none of the four lengths accepted for variant 4.
  EXPECT_EQ(decodeFrame(decodeBootloaderConnect, connectReply(4, false).u8(0), rec),
            ZVR_REPLY_LAYOUT);
}

TEST(BootloaderConnect, UnknownVariantsAndShortReplies) {
  DecodeBootConnect_s rec;
  EXPECT_EQ(decodeFrame(decodeBootloaderConnect, connectReply(3, false), rec),
            ZVR_UNSUPPORTED_SELECTOR);
  // Two bytes cannot hold the four-byte variant.
  EXPECT_EQ(decodeFrame(decodeBootloaderConnect, ReplyFrame(0xA5, 0x00).u16(1), rec),
            ZVR_UNSUPPORTED_SELECTOR);
  // Variant 1 is known, but 4 + 20 = 24 bytes fall short of its 44.
  EXPECT_EQ(decodeFrame(decodeBootloaderConnect, ReplyFrame(0xA5, 0x00).u32(1).fill(20, 0), rec),
            ZVR_NOT_BEM_REPLY);
  ReplyFrame oddApp = connectReply(1, false);
  withApplication(oddApp, 3);
  // The positive code reports only the application part; the bootloader part still counts as
  // decoded.
  EXPECT_EQ(decodeFrame(decodeBootloaderConnect, oddApp, rec), ZVR_WARN_BOOT_APP_VARIANT);
  EXPECT_EQ(rec.bootloaderPart, 1);
  EXPECT_EQ(rec.applicationPart, 0);
}

TEST(BootCodecReplies, ExactLayouts) {
  // Initialised here because the codec decoders do not clear their records.
  DecodeBootResult_s result{};
  EXPECT_EQ(decodeFrame(decodeBootEraseFlash, ReplyFrame(0xA7, 0x01).u32(0x8000).u32(2048), result),
            0);
  EXPECT_EQ(result.size, 2048u);
  // The size word is absent, so the exact length check fails.
  EXPECT_EQ(decodeFrame(decodeBootEraseFlash, ReplyFrame(0xA7, 0x01).u32(0x8000), result),
            ZVR_REPLY_LAYOUT);
  EXPECT_EQ(decodeFrame(decodeBootWriteResult, ReplyFrame(0xA7, 0x02).u32(0x8000).u8(128), result),
            0);
  EXPECT_EQ(result.size, 128u);

  DecodeBootCrc_s crc{};
  EXPECT_EQ(decodeFrame(decodeBootCrcFlash, ReplyFrame(0xA7, 0x05).u32(1).u32(2).u32(3), crc), 0);
  EXPECT_EQ(crc.values[2], 3u);
  EXPECT_EQ(decodeFrame(decodeBootCrcFlash, ReplyFrame(0xA7, 0x05).u32(1).u32(2).u32(3).u8(4), crc),
            ZVR_REPLY_LAYOUT);

  DecodeBootRead_s read{};
  EXPECT_EQ(decodeFrame(decodeBootRead, ReplyFrame(0xA7, 0x04).u32(16).u8(2).u8(9).u8(8), read), 0);
  EXPECT_EQ(read.data[1], 8);
  // All 129 announced bytes are present, so the refusal comes from the 128-byte limit and not from
  // a short frame.
  EXPECT_EQ(decodeFrame(decodeBootRead, ReplyFrame(0xA7, 0x04).u32(16).u8(129).fill(129, 0), read),
            ZVR_REPLY_LAYOUT);

  DecodeBootEraseFlashV2Report_s report{};
  // The last address is inclusive: 0x8000 + 2048 - 1 = 0x87FF.
  EXPECT_EQ(
      decodeFrame(decodeBootCodecReport,
                  ReplyFrame(0xA7, 0xF0).u16(2).u16(9).u32(0x8000).u32(0x87FF).u32(2048), report),
      0);
  EXPECT_EQ(report.stepCount, 9);
  EXPECT_EQ(report.sectorLast, 0x87FFu);
  // The payload has the right 16 bytes; the identifier 0xA6 alone makes the frame check refuse it.
  EXPECT_EQ(decodeFrame(decodeBootCodecReport, ReplyFrame(0xA6, 0xF0).fill(16, 0), report),
            ZVR_NOT_BEM_REPLY);
}

}  // namespace
}  // namespace Pelorvane
