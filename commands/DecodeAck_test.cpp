/*
 * Runs the reply decoders on hand-built frames and checks what they return and what they leave in
 * the caller's record. The first tests cover the shared frame check and the sequential reader. The
 * later ones are table-driven: small adapters hide each decoder's record type behind one function
 * signature, so decoders of different replies go through the same loop. Those loops overstate a
 * count or shorten a frame and expect the refusal code, after or before showing that the unspoilt
 * form is accepted.
 */
#include "commands/DecodeAck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

#include "commands/BootloaderReplies.h"
#include "commands/IdentityReplies.h"
#include "commands/ListReplies.h"
#include "commands/MainAppReplies.h"
#include "commands/MdtReplies.h"
#include "commands/PortReplies.h"
#include "commands/ProgramDBReplies.h"
#include "commands/testing/ReplyFrames.h"
#include "link/testing/CutOnTheLine.h"

namespace Pelorvane {
namespace {

using testing::ReplyFrame;
using testing::viewOf;

// Each frame breaks one condition of the reply check. The first is 13 bytes, one under the header
// size. The request carries six extra bytes, so its length is sufficient and its identifier has to
// refuse it. The last claims 13 + 2 = 15 bytes but holds 14.
TEST(DecodeAck, ReplyCheckRefusesShortRequestAndOverclaimedFrames) {
  std::vector<uint8_t> shortFrame = ReplyFrame(0xA0, 0x00).bytes();
  shortFrame.pop_back();
  std::vector<uint8_t> request = ReplyFrame(0xA1, 0x00).fill(6, 0).bytes();
  std::vector<uint8_t> overclaimed = ReplyFrame(0xA0, 0x00).bytes();
  overclaimed[1] = 13;
  for (auto* frame : {&shortFrame, &request, &overclaimed}) {
    const PeloBuf_s v = viewOf(*frame);
    DecodeAck_s ack{};
    // A value set beforehand shows whether a refused frame still wrote to the header.
    ack.header.key = 0xBEEF;
    EXPECT_EQ(decodeCommandAck(&v, &ack), ZVR_NOT_BEM_REPLY);
    EXPECT_EQ(ack.header.key, 0xBEEFu) << "record must stay untouched";
  }
}

// The -1140 here is the device's own error carried in the header, not a layout failure: the 20
// filler bytes are never read. The key joins the identifier and the command id, so A3 and 02 give
// 0xA302. A byte beyond the claimed length is accepted.
TEST(DecodeAck, ReturnsTheDeviceErrorAndIgnoresContent) {
  std::vector<uint8_t> ok = ReplyFrame(0xA0, 0x01).bytes();
  std::vector<uint8_t> rejected = ReplyFrame(0xA3, 0x02, -1140).fill(20, 0x55).bytes();
  std::vector<uint8_t> longerThanClaimed = ReplyFrame(0xA0, 0x00).bytes();
  longerThanClaimed.push_back(0);
  DecodeAck_s ack{};
  PeloBuf_s v = viewOf(ok);
  EXPECT_EQ(decodeCommandAck(&v, &ack), 0);
  EXPECT_EQ(ack.header.key, 0xA001u);
  v = viewOf(rejected);
  EXPECT_EQ(decodeAckResponse(&v, &ack), -1140);
  EXPECT_EQ(ack.header.key, 0xA302u);
  EXPECT_EQ(ack.header.modelId, 0x1234u);
  EXPECT_EQ(ack.header.serialId, 0x12345678u);
  v = viewOf(longerThanClaimed);
  EXPECT_EQ(decodeAckResponse(&v, &ack), 0);
}

TEST(DecodeAck, ReaderDemandsTheExactLayout) {
  std::vector<uint8_t> exact = ReplyFrame(0xA0, 0x11).u16(4).u32(7).bytes();
  PeloBuf_s v = viewOf(exact);
  ReplyReader in(v);
  EXPECT_EQ(in.u16(), 4);
  EXPECT_EQ(in.u32(), 7u);
  EXPECT_EQ(in.finish(), 0);

  // The content is six bytes. Two 16-bit reads take four of them, so the 32-bit read finds only
  // two left, returns 0 and marks the reply invalid.
  ReplyReader shortRead(v);
  shortRead.u16();
  shortRead.u16();
  EXPECT_EQ(shortRead.u32(), 0u) << "a field that does not fit reads as 0";
  EXPECT_EQ(shortRead.finish(), ZVR_REPLY_LAYOUT);

  // Here no read fails, so the reader stays valid; finish() refuses because the position is 16
  // while the frame is 20 bytes long.
  ReplyReader leftOver(v);
  leftOver.u16();
  EXPECT_EQ(leftOver.finish(), ZVR_REPLY_LAYOUT);
}

// A decoder run on a record whose count holds 7 beforehand: its result and the count after.
using CountedDecode = std::function<std::pair<int32_t, uint64_t>(const PeloBuf_s*)>;

template <typename Record, typename Count>
CountedDecode countOf(int32_t (*decoder)(const PeloBuf_s*, Record*), Count Record::*count) {
  // The record is made anew on each call and its count preset, so a 7 afterwards means that the
  // decoder did not store the count it refused. Returning the count as 64 bits lets fields of
  // different widths share one signature.
  return [decoder, count](const PeloBuf_s* frame) {
    Record record{};
    record.*count = 7;
    const int32_t rc = decoder(frame, &record);
    return std::make_pair(rc, static_cast<uint64_t>(record.*count));
  };
}

// A count that is stored before it is checked would leave the caller with a number larger than the
// array it describes, even though the decoder returned an error.
TEST(DecodeAck, CountsOverTheirBoundLeaveTheRecordsCountAsItWas) {
  struct Case {
    const char* name;
    CountedDecode decode;
    ReplyFrame head;  // the reply up to its count byte
    uint32_t bound;   // the largest count the record holds
    // The expected code differs by decoder: some report a layout error for an excessive count,
    // others the code for a frame that is not a reply.
    int32_t refusal;
    uint32_t entryBytes = 1;
  };
  const Case cases[] = {
      {"PCodes", countOf(decodePortPCodes, &DecodeArrayU8_s::count), ReplyFrame(0xA0, 0x13),
       kMaxPorts, ZVR_REPLY_LAYOUT},
      {"DupDelete", countOf(decodePortDupDelete, &DecodeArrayU8_s::count), ReplyFrame(0xA0, 0x14),
       kMaxPorts, ZVR_REPLY_LAYOUT},
      {"Echo", countOf(decodeEchoReply, &DecodeArrayU8_s::count), ReplyFrame(0xA0, 0x18),
       kArrayU8Max, ZVR_REPLY_LAYOUT},
      {"I2CRead", countOf(decodeI2CReadBytes, &DecodeArrayU8_s::count), ReplyFrame(0xA0, 0x7A),
       kArrayU8Max, ZVR_REPLY_LAYOUT},
      {"ProgramDBRead", countOf(decodeProgramDBRead, &DecodeProgramDBRead_s::blockSize),
       ReplyFrame(0xA3, 0x04).u32(7).u32(256), kProgramDBMaxBlock, ZVR_NOT_BEM_REPLY},
      {"BootRead", countOf(decodeBootRead, &DecodeBootRead_s::size),
       ReplyFrame(0xA5, 0x06).u32(0x8000), kBootMaxData, ZVR_REPLY_LAYOUT},
      {"MdtPairs", countOf(decodeMdtRequestTransfer, &DecodeMdtTransfer_s::pairCount),
       ReplyFrame(0xA9, 0x02), kMdtMaxReplyPairs, ZVR_NOT_BEM_REPLY, 2},
  };
  for (const Case& c : cases) {
    for (const uint32_t count : {c.bound + 1, 255u}) {
      SCOPED_TRACE(::testing::Message() << c.name << " count " << count);
      ReplyFrame frame = c.head;
      // The filler stops at 200 bytes because the frame states its length in one byte. With 255
      // pairs of two bytes, 510 would be needed; the cap keeps even the longest head, 14 + 8 + 1
      // bytes, at 223 in total.
      frame.u8(static_cast<uint8_t>(count)).fill(std::min(count * c.entryBytes, 200u), 0x33);
      std::vector<uint8_t> bytes = frame.bytes();
      const PeloBuf_s v = viewOf(bytes);
      EXPECT_EQ(c.decode(&v), std::make_pair(c.refusal, uint64_t{7}));
    }
    ReplyFrame atBound = c.head;  // and the bound itself is taken
    atBound.u8(static_cast<uint8_t>(c.bound)).fill(c.bound * c.entryBytes, 0x33);
    std::vector<uint8_t> bytes = atBound.bytes();
    const PeloBuf_s v = viewOf(bytes);
    EXPECT_EQ(c.decode(&v).second, c.bound) << c.name;
  }
}

template <typename Record>
std::function<int32_t(const PeloBuf_s*)> with(int32_t (*decoder)(const PeloBuf_s*, Record*)) {
  // A fresh, zeroed record for each call keeps one cut from influencing the next; only the result
  // code matters here.
  return [decoder](const PeloBuf_s* frame) {
    Record record{};
    return decoder(frame, &record);
  };
}

TEST(DecodeAck, RepliesCutShortOnTheLineReachTheDecodersAndAreRefused) {
  struct Case {
    const char* name;
    std::function<int32_t(const PeloBuf_s*)> decode;
    ReplyFrame whole;
  };
  ReplyFrame portInventory(0xA0, 0x1B);
  portInventory.u8(7).u32(kStructPortInventory).u8(1).u8(0).u8(1);
  portInventory.u8(0).u8(1).u8(0).u8(kMediaUart).u8(2).u8(3).u32(115200).u32(9600);
  portInventory.text("SERIAL12", kPortNameSize);
  const Case cases[] = {
      {"Ack", with(decodeCommandAck), ReplyFrame(0xA0, 0x01).u32(0)},
      {"HardwareInfo", with(decodeHardwareInfo),
       ReplyFrame(0xA0, 0x10).fill(12, 1).u16(210).u32(9).u16(7).u16(4)},
      {"PortInventory", with(decodePortInventory), portInventory},
      {"MdtStart", with(decodeMdtStartOfTransfer),
       ReplyFrame(0xA9, 0x00).u8(5).u8(3).u8(200).u32(8).u8(0).u8(16).u32(1)},
      {"ProgramDBRead", with(decodeProgramDBRead),
       ReplyFrame(0xA3, 0x04).u32(7).u32(256).u8(3).u8(0xA).u8(0xB).u8(0xC)},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> whole = c.whole.bytes();
    const PeloBuf_s wholeView = viewOf(whole);
    // The whole frame must decode first, otherwise a refusal below could come from a badly built
    // frame instead of the missing bytes.
    ASSERT_EQ(c.decode(&wholeView), 0) << c.name;
    // At least three bytes always remain. The 18-byte acknowledgement is cut to 17 at first and to
    // 3 at last: down to 14 bytes its length byte gives it away, and below that it is shorter than
    // a header.
    for (size_t lost = 1; lost < whole.size() - 2; ++lost) {
      SCOPED_TRACE(::testing::Message() << c.name << " lost " << lost);
      std::vector<uint8_t> delivered = Testing::cutOnTheLine(whole, lost);
      ASSERT_EQ(delivered.size(), whole.size() - lost) << "the reader delivers what arrived";
      const PeloBuf_s v = viewOf(delivered);  // exact size: a read past the end is caught
      EXPECT_EQ(c.decode(&v), ZVR_NOT_BEM_REPLY);
    }
  }
  // A data block has no reply header: its own length byte refuses it.
  std::vector<uint8_t> block{kRuvMdtData, 10, 7, 3, 0, 0, 0, 0, 1, 2, 3, 4};
  // The length byte 10 stands for 10 + 2 = 12 bytes, the size of the block, so each cut from 11
  // bytes down to 3 falls short of it.
  for (size_t lost = 1; lost < block.size() - 2; ++lost) {
    std::vector<uint8_t> delivered = Testing::cutOnTheLine(block, lost);
    const PeloBuf_s v = viewOf(delivered);
    DecodeMdtDataBlock_s record{};
    EXPECT_EQ(decodeMdtDataFrame(&v, &record), ZVR_NOT_BEM_REPLY) << lost;
  }
}

}  // namespace
}  // namespace Pelorvane
