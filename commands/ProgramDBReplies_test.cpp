/*
 * Checks the ProgramDB reply decoders on frames built byte by byte, without a device. Each test
 * starts with a well-formed reply, then feeds variants that differ in identifier, content length
 * or device error into the same record. Reusing the record matters, because it still holds the
 * earlier values when a bad reply arrives.
 */
#include "commands/ProgramDBReplies.h"

#include <gtest/gtest.h>

#include <vector>

#include "commands/testing/DecodeFrame.h"

namespace Pelorvane {
namespace {

using testing::decodeFrame;
using testing::ReplyFrame;

TEST(ProgramDBSetSector, ExactNineBytesAndNoSectorUntilDecoded) {
  DecodeProgramDBSector_s rec{};
  EXPECT_EQ(
      decodeFrame(decodeProgramDBSetSector, ReplyFrame(0xA3, 0x00).u32(7).u32(8192).u8(128), rec),
      0);
  EXPECT_EQ(rec.sectorId, 7u);
  EXPECT_EQ(rec.sectorSize, 8192u);
  EXPECT_EQ(rec.blockCapacity, 128);

  // The content is valid and only the identifier 0xA1 is wrong, so the refusal comes from the
  // frame check.
  EXPECT_EQ(
      decodeFrame(decodeProgramDBSetSector, ReplyFrame(0xA1, 0x00).u32(7).u32(8192).u8(128), rec),
      ZVR_NOT_BEM_REPLY);
  // The record held sector 7 from the first decode; the refused frame must have reset it.
  EXPECT_EQ(rec.sectorId, kProgramDBNoSector);
  // This decoder does not return the device's -7 itself; the missing nine bytes give the layout
  // error instead.
  EXPECT_EQ(decodeFrame(decodeProgramDBSetSector, ReplyFrame(0xA3, 0x00, -7), rec),
            ZVR_REPLY_LAYOUT);
}

TEST(ProgramDBFinalise, RefusesAShortReplyAndPassesTheDevicesError) {
  DecodeProgramDBFinalise_s rec{};
  EXPECT_EQ(
      decodeFrame(decodeProgramDBFinalise, ReplyFrame(0xA3, 0x03).u32(7).u32(0xDEADBEEF), rec), 0);
  EXPECT_EQ(rec.sectorCrc, 0xDEADBEEFu);
  EXPECT_EQ(decodeFrame(decodeProgramDBFinalise, ReplyFrame(0xA3, 0x03).u32(7), rec),
            ZVR_REPLY_LAYOUT);
  // One byte beyond the eight is refused as well, not ignored.
  EXPECT_EQ(decodeFrame(decodeProgramDBFinalise, ReplyFrame(0xA3, 0x03).u32(7).u32(1).u8(0), rec),
            ZVR_REPLY_LAYOUT);
  EXPECT_EQ(decodeFrame(decodeProgramDBFinalise, ReplyFrame(0xA3, 0x03, -2304), rec), -2304);
}

TEST(ProgramDBRead, BlockOfAtMost128BytesAndTheDevicesError) {
  DecodeProgramDBRead_s rec{};
  ReplyFrame ok(0xA3, 0x04);
  ok.u32(7).u32(256).u8(3).u8(0xA).u8(0xB).u8(0xC);
  ASSERT_EQ(decodeFrame(decodeProgramDBRead, ok, rec), 0);
  EXPECT_EQ(rec.addressOffset, 256u);
  EXPECT_EQ(rec.blockSize, 3u);
  EXPECT_EQ(rec.block[2], 0xC);

  // All 129 bytes are present, so only the block limit can refuse this reply.
  EXPECT_EQ(decodeFrame(decodeProgramDBRead,
                        ReplyFrame(0xA3, 0x04).u32(7).u32(0).u8(129).fill(129, 1), rec),
            ZVR_NOT_BEM_REPLY);
  EXPECT_EQ(
      decodeFrame(decodeProgramDBRead, ReplyFrame(0xA3, 0x04).u32(7).u32(0).u8(4).fill(3, 1), rec),
      ZVR_REPLY_LAYOUT);
  EXPECT_EQ(decodeFrame(decodeProgramDBRead, ReplyFrame(0xA3, 0x04, -1394), rec), -1394);
  EXPECT_EQ(decodeFrame(decodeProgramDBRead, ReplyFrame(0xA4, 0x04).u32(7).u32(0).u8(0), rec),
            ZVR_NOT_BEM_REPLY);
}

}  // namespace
}  // namespace Pelorvane
