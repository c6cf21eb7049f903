/*
 * Checks the reply decoders against frames built byte by byte, with no device or end point
 * involved. The builders portInventory, bitmaps and listHeader produce well-formed messages, and
 * tests append or leave out bytes to make faulty ones. decodeReply runs a decoder on a frame and a
 * record; tests pass the same record again to follow a list over several messages and clear it
 * where a new transfer must be accepted. Besides the values, the tests check which parts of a
 * record a refused message leaves alone.
 */
#include "commands/ListReplies.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "commands/testing/DecodeReply.h"

namespace Pelorvane {
namespace {

using testing::decodeReply;
using testing::ReplyFrame;

// Builds one inventory message for the ports from `first` on. The field values follow from the
// absolute index, so a test can tell where an entry landed: port 2 carries status index 3 and,
// being even, the name that fills all 8 bytes.
ReplyFrame portInventory(uint8_t transfer, uint8_t total, uint8_t first, uint8_t count) {
  ReplyFrame f(0xA0, 0x1B);
  f.u8(transfer).u32(kStructPortInventory).u8(total).u8(first).u8(count);
  for (uint8_t k = 0; k < count; ++k) {
    const uint8_t index = first + k;
    f.u8(index).u8(index + 1).u8(index).u8(kMediaUart).u8(2).u8(3).u32(115200).u32(9600);
    f.text(index % 2 == 0 ? "SERIAL12" : "CAN", kPortNameSize);
  }
  return f;
}

TEST(ListReplies, PortInventoryAccumulatesAcrossMessages) {
  DecodePortInventory_s inv{};
  ASSERT_EQ(decodeReply(decodePortInventory, portInventory(7, 3, 0, 2), inv), 0);
  EXPECT_EQ(inv.received, 2);
  // The second message starts at index 2, where the first ended, and repeats transfer ID 7; the
  // entry must land in slot 2, not slot 0.
  ASSERT_EQ(decodeReply(decodePortInventory, portInventory(7, 3, 2, 1), inv), 0);
  EXPECT_EQ(inv.total, 3);
  EXPECT_EQ(inv.received, 3);
  EXPECT_EQ(inv.transferId, 7);
  const PortInventoryEntry_s& p = inv.ports[2];
  EXPECT_EQ(p.portIndex, 2);
  EXPECT_EQ(p.statusIndex, 3);
  EXPECT_EQ(p.mediaType, kMediaUart);
  EXPECT_EQ(p.capabilities, 3);
  EXPECT_EQ(p.sessionBaud, 115200u);
  EXPECT_EQ(p.storeBaud, 9600u);
  EXPECT_STREQ(p.name, "SERIAL12") << "a full name field is still terminated in the record";
  // Compares raw bytes because the filler behind a short name is part of what is checked; the
  // terminator comes only after the eighth byte.
  EXPECT_EQ(std::memcmp(inv.ports[1].name, "CAN\xFF", 4), 0) << "name bytes are kept as sent";
}

TEST(ListReplies, ListMessagesOutsideTheRecordOrTransferAreRefused) {
  DecodePortInventory_s inv{};
  // 30 + 3 = 33 passes the 32 slots, so no entry may be stored.
  EXPECT_EQ(decodeReply(decodePortInventory, portInventory(1, 40, 30, 3), inv), -1140);
  EXPECT_EQ(inv.received, 0);
  // 29 + 3 = 32 just fits. The refused message has already set transfer ID 1 in the record, which
  // this one repeats. The announced total of 40 does not matter to the bound.
  ASSERT_EQ(decodeReply(decodePortInventory, portInventory(1, 40, 29, 3), inv), 0);

  EXPECT_EQ(decodeReply(decodePortInventory, portInventory(2, 40, 0, 1), inv), -1140);
  EXPECT_EQ(inv.received, 3) << "entries of the other transfer are not taken";
  EXPECT_EQ(inv.ports[0].portIndex, 0);
  // The frame refused above is good on a cleared record: only the remembered transfer ID stood
  // against it.
  inv = {};
  EXPECT_EQ(decodeReply(decodePortInventory, portInventory(2, 40, 0, 1), inv), 0);

  ReplyFrame wrongStructure(0xA0, 0x1B);
  // An empty list of the right length, so the structure ID is the only thing that can be refused.
  wrongStructure.u8(1).u32(kStructAnlgChannelInventory).u8(0).u8(0).u8(0);
  inv = {};
  EXPECT_EQ(decodeReply(decodePortInventory, wrongStructure, inv), -1140);
  // One entry makes 44 bytes and the extra one 45. The length is checked before entries are read,
  // hence the received count of 0 below.
  ReplyFrame extraByte = portInventory(1, 1, 0, 1);
  extraByte.u8(0);
  inv = {};
  EXPECT_EQ(decodeReply(decodePortInventory, extraByte, inv), -1140);
  EXPECT_EQ(inv.received, 0);
}

TEST(ListReplies, ChannelInventoryKeepsSignedRanges) {
  ReplyFrame f(0xA0, 0x63);
  f.u8(3).u32(kStructAnlgChannelInventory).u8(1).u8(0).u8(1);
  // 0xFA is -6 as a signed byte, and 0x0B sets flag bits 0, 1 and 3.
  f.u8(12).u8(2).u8(0x0B).u8(0xFA).u32(static_cast<uint32_t>(-5000)).u32(300000).u8(13).u8(0xFF);
  f.text("Oil pressure", kChannelNameSize);
  DecodeAnlgChannelInventory_s inv{};
  ASSERT_EQ(decodeReply(decodeAnlgChannelInventory, f, inv), 0);
  const AnlgChannelEntry_s& c = inv.channels[0];
  EXPECT_EQ(c.channelId, 12);
  EXPECT_EQ(c.unitType, 2);
  EXPECT_EQ(c.flags, 0x0B);
  EXPECT_EQ(c.unitExponent, -6);
  EXPECT_EQ(c.rangeMin, -5000);
  EXPECT_EQ(c.rangeMax, 300000);
  EXPECT_EQ(c.pairedChannelId, 13);
  EXPECT_EQ(c.adcId, 0xFF);
  // Only the 12 characters sent as text are compared, as the field is 16 bytes wide and its filler
  // stays in the name.
  EXPECT_EQ(std::strncmp(c.name, "Oil pressure", 12), 0);

  ReplyFrame overBound(0xA0, 0x63);
  // Index 48 is one past the last slot. The 30 filler bytes give the message its full entry, so
  // the length is right and the bound alone refuses it.
  overBound.u8(3).u32(kStructAnlgChannelInventory).u8(50).u8(48).u8(1).fill(30, 0);
  inv = {};
  EXPECT_EQ(decodeReply(decodeAnlgChannelInventory, overBound, inv), -1140);
}

TEST(ListReplies, SupportedPgnEntriesAndEmptyMessages) {
  ReplyFrame empty(0xA0, 0x40);
  // Announces two entries but carries none: the message decodes, and received 0 against total 2
  // shows that the list is not whole yet.
  empty.u8(4).u32(kStructSupportedPgnList).u16(2100).u8(2).u8(0).u8(0);
  DecodeSupportedPGNList_s list{};
  ASSERT_EQ(decodeReply(decodeSupportedPGNList, empty, list), 0);
  EXPECT_EQ(list.received, 0);
  EXPECT_EQ(list.databaseVersion, 2100);

  ReplyFrame two(0xA0, 0x40);
  two.u8(4).u32(kStructSupportedPgnList).u16(2100).u8(2).u8(0).u8(2);
  // Each entry is an index byte and three PGN bytes, low byte first: 05, then 00 EE 01 for
  // 0x1EE00.
  two.u8(0x05).u8(0x00).u8(0xEE).u8(0x01).u8(0x06).u8(0x00).u8(0xF0).u8(0x01);
  ASSERT_EQ(decodeReply(decodeSupportedPGNList, two, list), 0);
  EXPECT_EQ(list.pgnIndex[0], 5);
  EXPECT_EQ(list.pgn[0], 0x1EE00u);
  EXPECT_EQ(list.pgn[1], 0x1F000u);
  EXPECT_EQ(list.received, list.total);

  ReplyFrame tooShort(0xA0, 0x40);
  // Ends behind the first index, so the count byte is missing.
  tooShort.u8(4).u32(kStructSupportedPgnList).u16(2100).u8(2).u8(0);
  list = {};
  EXPECT_EQ(decodeReply(decodeSupportedPGNList, tooShort, list), -1140);
}

TEST(ListReplies, RxAndTxListEntries) {
  ReplyFrame rx(0xA0, 0x4E);
  // Two entries of index and mask code: (10, 3) and (11, 0).
  rx.u8(9).u32(kStructRxPgnEnableList).u8(2).u8(0).u8(2).u8(10).u8(3).u8(11).u8(0);
  DecodeRxPGNEnableList_s r{};
  ASSERT_EQ(decodeReply(decodeRxPGNEnableList, rx, r), 0);
  EXPECT_EQ(r.rxPgnIndex[1], 11);
  EXPECT_EQ(r.rxMaskCode[0], 3);
  EXPECT_EQ(r.received, 2);

  ReplyFrame tx(0xA0, 0x4F);
  tx.u8(9).u32(kStructTxPgnEnableList).u8(1).u8(0).u8(1).u8(20).u8(6).u16(1000);
  DecodeTxPGNEnableList_s t{};
  // A zeroed record would read as bitmaps received with no bit set, so the pending mark has to be
  // put in by hand before the first message.
  t.enabledBits = kTxBitmapsPending;
  ASSERT_EQ(decodeReply(decodeTxPGNEnableList, tx, t), 0);
  EXPECT_EQ(t.txPgnIndex[0], 20);
  EXPECT_EQ(t.txPriority[0], 6);
  EXPECT_EQ(t.txRateMs[0], 1000);
  EXPECT_EQ(t.enabledBits, kTxBitmapsPending) << "the list alone leaves the bitmaps pending";

  ReplyFrame otherStructure(0xA0, 0x4F);
  // Repeats transfer ID 9 from the message before, so that the refusal comes from the structure
  // ID.
  otherStructure.u8(9).u32(kStructRxPgnEnableList).u8(0).u8(0).u8(0);
  EXPECT_EQ(decodeReply(decodeTxPGNEnableList, otherStructure, t), -1140);
}

// Builds a bitmap message in which each page is a size byte and that many equal bytes. The sizes
// are not limited here, so a test can ask for 33 bytes, one more than a page holds.
ReplyFrame bitmaps(uint8_t size0, uint8_t bits0, uint8_t size1, uint8_t bits1) {
  ReplyFrame f(0xA0, 0x4F);
  f.u8(9).u32(kStructTxPgnEnableBitmaps).u8(size0).fill(size0, bits0).u8(size1).fill(size1, bits1);
  return f;
}

TEST(ListReplies, TxBitmapsCountEveryEnabledBit) {
  DecodeTxPGNEnableList_s t{};
  t.enabledBits = kTxBitmapsPending;
  // 64 bytes of 8 set bits give 512.
  ASSERT_EQ(decodeReply(decodeTxPGNEnableList, bitmaps(32, 0xFF, 32, 0xFF), t), 0);
  EXPECT_EQ(t.enabledBits, 512);
  // Clears just the first byte of page 0 and sends nothing for page 1, so 8 bits go and 504
  // remain.
  ASSERT_EQ(decodeReply(decodeTxPGNEnableList, bitmaps(1, 0x00, 0, 0), t), 0);
  EXPECT_EQ(t.enabledBits, 504) << "bytes the message did not carry count as they stand";
  EXPECT_EQ(decodeReply(decodeTxPGNEnableList, bitmaps(33, 0xFF, 0, 0), t), -1140);
  // Page 0 is good and all zero, and page 1 is too long. Had page 0 been stored before page 1 was
  // checked, its two zero bytes would have cleared bits in the record.
  EXPECT_EQ(decodeReply(decodeTxPGNEnableList, bitmaps(2, 0, 33, 0), t), -1140);
  ReplyFrame truncated(0xA0, 0x4F);
  // Page 1 announces 4 bytes and brings 3, a fault that shows only at the end of the message.
  truncated.u8(9).u32(kStructTxPgnEnableBitmaps).u8(4).fill(4, 0).u8(4).fill(3, 0);
  EXPECT_EQ(decodeReply(decodeTxPGNEnableList, truncated, t), -1140);
  EXPECT_EQ(t.enabledBits, 504) << "a malformed message changes nothing";
}

// A list header with this first index; the supported PGN list has its database version first.
ReplyFrame listHeader(uint8_t command, uint32_t structure, uint8_t transfer, uint8_t first) {
  ReplyFrame f(0xA0, command);
  f.u8(transfer).u32(structure);
  if (structure == kStructSupportedPgnList) f.u16(0);
  // A total of 5 with a count of 0: no entries are needed, because the place is settled once the
  // first index has been read.
  return f.u8(5).u8(first).u8(0);
}

TEST(ListReplies, APlaceInATransferIsReadFromAnyListMessage) {
  struct Case {
    const char* name;
    ReplyFrame frame;
    bool read;
    bool begins;
  };
  ReplyFrame errorOnly(0xA0, 0x1B, -5);
  ReplyFrame cutStructure(0xA0, 0x1B);
  // Brings two of the four structure bytes; their value alone matches the low half of the port
  // inventory's ID.
  cutStructure.u8(9).u16(0x1104);
  ReplyFrame cutHeader(0xA0, 0x40);
  // Stops after the total, with the first index missing. The structure is a known one here, so it
  // is the validity check that must give false.
  cutHeader.u8(9).u32(kStructSupportedPgnList).u16(0).u8(5);
  const Case cases[] = {
      {"PortsFromZero", listHeader(0x1B, kStructPortInventory, 9, 0), true, true},
      {"PortsLater", listHeader(0x1B, kStructPortInventory, 9, 3), true, false},
      {"ChannelsFromZero", listHeader(0x63, kStructAnlgChannelInventory, 9, 0), true, true},
      {"ReceiveLater", listHeader(0x4E, kStructRxPgnEnableList, 9, 1), true, false},
      {"TransmitFromZero", listHeader(0x4F, kStructTxPgnEnableList, 9, 0), true, true},
      {"SupportedFromZero", listHeader(0x40, kStructSupportedPgnList, 9, 0), true, true},
      {"SupportedLater", listHeader(0x40, kStructSupportedPgnList, 9, 3), true, false},
      {"Bitmaps", bitmaps(1, 0, 1, 0), true, true},
      {"OtherStructure", listHeader(0x1B, 0x2000, 9, 0), false, false},
      {"ErrorWithoutContent", errorOnly, false, false},
      {"CutInTheStructure", cutStructure, false, false},
      {"CutBeforeTheFirstIndex", cutHeader, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = c.frame.bytes();
    ListMessagePlace place{};
    ASSERT_EQ(readListMessagePlace(testing::viewOf(bytes), place), c.read);
    // A frame that is no list message leaves nothing in `place` worth checking.
    if (!c.read) continue;
    EXPECT_EQ(place.transferId, 9);
    EXPECT_EQ(place.beginsTransfer, c.begins);
  }
}

TEST(ListReplies, SinglePgnRecordsAndParameters) {
  DecodeTxPGNEnable_s tx{};
  ASSERT_EQ(
      decodeReply(decodeTxPGNEnable, ReplyFrame(0xA0, 0x47).u32(127250).u8(2).u32(100).u8(3), tx),
      0);
  EXPECT_EQ(tx.pgn, 127250u);
  EXPECT_EQ(tx.enabled, 1u);
  EXPECT_EQ(tx.periodMs, 100u);
  EXPECT_EQ(tx.priority, 3u);

  DecodeRxPGNEnable_s rx{};
  ASSERT_EQ(
      decodeReply(decodeRxPGNEnable, ReplyFrame(0xA0, 0x46).u32(130306).u8(0).u32(0x3F000001), rx),
      0);
  EXPECT_EQ(rx.enabled, 0u);
  EXPECT_EQ(rx.mask, 0x3F000001u);
  // Without the mask the frame is 19 bytes instead of 23.
  EXPECT_EQ(decodeReply(decodeRxPGNEnable, ReplyFrame(0xA0, 0x46).u32(130306).u8(0), rx), -1140);

  DecodePGNEnableListResult_s result{};
  ASSERT_EQ(decodeReply(decodePGNEnableListResult, ReplyFrame(0xA0, 0x4A).u8(2), result), 0);
  EXPECT_EQ(result.listId, 2u);

  ReplyFrame params(0xA0, 0x4D);
  // The six counts are 10, 20 and so on to 60, all different, so a field read out of order would
  // show in the first or last one checked below.
  for (uint16_t i = 1; i <= 6; ++i) params.u16(i * 10);
  params.u8(1);
  DecodeParamsPGNEnableLists_s p{};
  EXPECT_EQ(decodeReply(decodeParamsPGNEnableLists, params, p), -1140) << "27 bytes";
  // Adds the second flag to the same frame, which brings it to the full 28 bytes.
  params.u8(0);
  ASSERT_EQ(decodeReply(decodeParamsPGNEnableLists, params, p), 0);
  EXPECT_EQ(p.activeRealRx, 10);
  EXPECT_EQ(p.maxVirtualTx, 60);
  EXPECT_EQ(p.listsSynchronised, 1);
  EXPECT_EQ(p.storeSynchronised, 0);
}

// A decoder run on a fresh record.
template <typename Record>
std::function<int32_t(const ReplyFrame&)> onFreshRecord(int32_t (*decoder)(const PeloBuf_s*,
                                                                            Record*)) {
  // Hides the record type behind one signature, so that decoders of different records fit in one
  // table. Each call starts from a zeroed record, so no transfer ID from an earlier frame can
  // cause a refusal.
  return [decoder](const ReplyFrame& frame) {
    Record record{};
    return decodeReply(decoder, frame, record);
  };
}

// A device refusing a query answers with the header alone: each decoder passes the device's
// own code up instead of reporting the missing content as a layout fault.
TEST(ListReplies, ADeviceRefusalIsTheDevicesOwnCode) {
  // A device code that is neither -1137 nor -1140, the two that get replaced, so it must come back
  // unchanged.
  constexpr int32_t kAborted = -1098;
  struct Case {
    const char* decoder;
    std::function<int32_t(const ReplyFrame&)> run;
  };
  const Case cases[] = {
      {"port inventory", onFreshRecord(decodePortInventory)},
      {"channel inventory", onFreshRecord(decodeAnlgChannelInventory)},
      {"supported list", onFreshRecord(decodeSupportedPGNList)},
      {"receive list", onFreshRecord(decodeRxPGNEnableList)},
      {"transmit list", onFreshRecord(decodeTxPGNEnableList)},
      {"receive enable", onFreshRecord(decodeRxPGNEnable)},
      {"transmit enable", onFreshRecord(decodeTxPGNEnable)},
      {"list result", onFreshRecord(decodePGNEnableListResult)},
      {"list parameters", onFreshRecord(decodeParamsPGNEnableLists)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.decoder);
    // The same command byte serves each decoder in the table, as the expected results do not
    // depend on it.
    EXPECT_EQ(c.run(ReplyFrame(0xA0, 0x4B, kAborted)), kAborted);
    EXPECT_EQ(c.run(ReplyFrame(0xA0, 0x4B, 0)), -1140)
        << "no content without an error is a layout fault";
    // A device's own -1137 or -1140 must not pass for "no reply" or a layout fault.
    EXPECT_EQ(c.run(ReplyFrame(0xA0, 0x4B, -1137)), -1077);
    EXPECT_EQ(c.run(ReplyFrame(0xA0, 0x4B, -1140)), -1077);
  }
  DecodeRxPGNEnable_s enable{};
  // Run on a record the test keeps, since the table's records are gone after each call and the
  // header has to be looked at here.
  EXPECT_EQ(decodeReply(decodeRxPGNEnable, ReplyFrame(0xA0, 0x46, -1140), enable), -1077);
  EXPECT_EQ(enable.ack.header.error, -1140) << "the device's code stays in the header";
  // Content is not read behind a refusal, even where it would fit.
  DecodeSupportedPGNList_s list{};
  ReplyFrame refused(0xA0, 0x4B, kAborted);
  // A complete one-entry list that would decode if the header held no error; the error alone must
  // stop it.
  refused.u8(3).u32(kStructSupportedPgnList).u16(2100).u8(1).u8(0).u8(1).u8(0).u16(59392).u8(0);
  EXPECT_EQ(decodeReply(decodeSupportedPGNList, refused, list), kAborted);
  EXPECT_EQ(list.received, 0);
  // The transfer ID is the first content byte, so 0 instead of 3 shows that reading never began.
  EXPECT_EQ(list.transferId, 0);
}

}  // namespace
}  // namespace Pelorvane
