/*
 * These tests pin the wire format by comparing whole messages with literal bytes, so a field that
 * moves, changes width or swaps byte order fails at once. Replies are cut at lengths on both sides
 * of each threshold the readers use. The size limits are checked against messages really built,
 * tying the constants to the builders.
 */
#include "programming/filetransfer/RuvFTMessages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Pelorvane {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(RuvFTMessages, StartOfTransferCarriesSizeBlockCrcWidthVariantAndName) {
  // 0x00012345 must appear as 45 23 01 00, and the block size 200 as C8. The 25 fixed bytes and 8
  // of name give 33.
  const Bytes start = buildMdtStart(0x00012345, "fw12.bin");
  const Bytes expected = {0x00, 0,    68,   0,    0,    0,    0,    0,    0,   0,   0,
                          0,    0,    0,    0xC8, 0x45, 0x23, 0x01, 0x00, 0,   32,  0x00,
                          0x02, 0x11, 0x00, 'f',  'w',  '1',  '2',  '.',  'b', 'i', 'n'};
  EXPECT_EQ(start, expected);
  EXPECT_EQ(start.size(), 33u) << "the RUV length of an 8-character name";
}

TEST(RuvFTMessages, EndOfTransferCarriesModelZeroTotalAndCrc) {
  const Bytes end = buildMdtEnd(1, 0xA1B2C3D4);
  const Bytes expected = {0x01, 0, 0, 0, 0, 0, 0, 0,    0,    0,    0,
                          0,    0, 0, 1, 0, 0, 0, 0xD4, 0xC3, 0xB2, 0xA1};
  EXPECT_EQ(end, expected);
}

TEST(RuvFTMessages, FtMessagesOfThePc) {
  const Bytes one = {0x5A};
  EXPECT_EQ(buildFtDataBlock(0, one), (Bytes{0x00, 0, 0, 0, 0, 0, 0, 0, 0x5A}))
      << "a 1-byte file is one block of 9 payload bytes";
  // A full block is 8 header bytes and 200 of data.
  EXPECT_EQ(buildFtDataBlock(0x0201, Bytes(200, 7)).size(), 208u);
  EXPECT_EQ(buildFtAbort(), (Bytes{0x02, 0, 0, 0, 0, 0, 0, 0}));
  // 600 is 0x0258, so the index reads 58 02 00 00. The flags byte is 1 here, and four zero bytes
  // follow it.
  EXPECT_EQ(buildFtXoffAck(600), (Bytes{0x12, 0, 0, 0x58, 0x02, 0, 0, 1, 0, 0, 0, 0}));
}

TEST(RuvFTMessages, ARemoteBlockIsWrappedForTheNode) {
  // The block is 208 bytes long. Wrapping adds 10, hence 218, while the length at byte 5 counts
  // only 4 of those, hence 212.
  const Bytes wrapped = wrapForNode(kRuvFt, buildFtDataBlock(400, Bytes(200, 1)), 35);
  ASSERT_EQ(wrapped.size(), 218u);
  EXPECT_EQ(Bytes(wrapped.begin(), wrapped.begin() + 12),
            (Bytes{2, 0x00, 0xEF, 0x01, 35, 212, 0x11, 0x99, 0xC1, 208, 0x00, 0}));
}

// What the PC reads of an FT message of each length.
TEST(RuvFTMessages, RepliesAreReadAsFarAsTheyReach) {
  // The index 90 01 00 00 at byte 5 is 400; the error FB FF FF FF at byte 10 is -5 as a signed
  // value.
  const Bytes ack = {0xC1, 12, 0x01, 0, 0, 0x90, 0x01, 0, 0, 0, 0xFB, 0xFF, 0xFF, 0xFF};
  struct Row {
    size_t length;
    bool read;
    uint32_t index;
    int32_t error;
  };
  // The lengths come in pairs around each limit: 2 and 3 for the sub-command, 8 and 9 for the
  // index, 13 and 14 for the error.
  for (const Row& row : {Row{2, false, 0, 0}, Row{3, true, 0, 0}, Row{8, true, 0, 0},
                         Row{9, true, 400, 0}, Row{13, true, 400, 0}, Row{14, true, 400, -5}}) {
    SCOPED_TRACE(row.length);
    FtReply reply;
    ASSERT_EQ(readFtReply({ack.data(), row.length}, reply), row.read);
    if (!row.read) continue;
    EXPECT_EQ(reply.subCommand, 0x01);
    EXPECT_EQ(reply.dataIndex, row.index);
    EXPECT_EQ(reply.error, row.error);
  }
  // A6 FF FF FF is -90. One byte less and the error must read 0 with hasHeader false, so that
  // callers can tell a missing error from a reported 0.
  const Bytes mdt = {0xA9, 12, 0x01, 0, 0x32, 0x01, 1, 0, 0, 0, 0xA6, 0xFF, 0xFF, 0xFF};
  MdtReply whole, cut;
  ASSERT_TRUE(readMdtReply(mdt, whole));
  EXPECT_EQ(whole.command, ddMDTEndOfTransfer);
  EXPECT_EQ(whole.error, -90);
  EXPECT_TRUE(whole.hasHeader);
  ASSERT_TRUE(readMdtReply({mdt.data(), 13}, cut));
  EXPECT_FALSE(cut.hasHeader) << "no error code to accept by";
  EXPECT_EQ(cut.error, 0);
}

TEST(RuvFTMessages, OnlyPgn126720FromTheNodeIsUnwrapped) {
  // The inner message starts at byte 15, after the two maker bytes 11 99.
  Bytes report = {0x93, 17, 7, 0x00, 0xEF, 0x01, 0xFE, 35, 0, 0, 0, 0, 5, 0x11, 0x99, 0xC1, 1, 9};
  EXPECT_EQ(Bytes(unwrapFromNode(report, 35).begin(), unwrapFromNode(report, 35).end()),
            (Bytes{0xC1, 1, 9}));
  EXPECT_TRUE(unwrapFromNode(report, 36).empty()) << "another node's";
  EXPECT_TRUE(unwrapFromNode({report.data(), 15}, 35).empty()) << "15 bytes carry nothing";
  report[4] = 0xEE;
  EXPECT_TRUE(unwrapFromNode(report, 35).empty()) << "another PGN";
}

TEST(RuvFTMessages, FileNamesFitTheOneByteLengthAndTheNmea2000Message) {
  // 255 - 25 leaves 230 for a direct transfer; 223 - 4 - 25 leaves 194 for a wrapped one.
  EXPECT_EQ(maxStartFileNameLength(false), 230u);
  EXPECT_EQ(maxStartFileNameLength(true), 194u);
  EXPECT_EQ(buildMdtStart(1, std::string(230, 'n')).size(), 255u);
  EXPECT_EQ(wrapForNode(kRuvMdt, buildMdtStart(1, std::string(194, 'n')), 35)[5], 223u);
}

TEST(RuvFTMessages, FileCrcFeedsEachByteAsAWord) {
  const std::string digits = "123456789";
  // Nine characters make nine word updates, so a length that is no multiple of four needs no
  // padding.
  EXPECT_EQ(fileCrc({reinterpret_cast<const uint8_t*>(digits.data()), digits.size()}), 0x1556F485u);
  EXPECT_EQ(fileCrc({}), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace Pelorvane
