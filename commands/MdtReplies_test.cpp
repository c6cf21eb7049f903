/*
 * Checks the byte layout and the size limits of the mass data transfer encoder and decoders.
 * Replies are built with ReplyFrame, data blocks by hand because they carry no reply header, and
 * the decoders get them as views. A view points into the Bytes it was made from, so it is made
 * again whenever those bytes are replaced.
 */
#include "commands/MdtReplies.h"

#include <gtest/gtest.h>

#include <vector>

#include "commands/testing/ReplyFrames.h"
#include "foundation/PeloBuf.h"

namespace Pelorvane {
namespace {

using testing::ReplyFrame;
using testing::viewOf;
using Bytes = std::vector<uint8_t>;

TEST(MdtRequestTransfer, EncodesPairsAfterTheFixedBytes) {
  PeloBuf buf(1024);
  const MdtChannelRuns_s pairs[] = {{3, 10}, {4, 10}};
  ASSERT_EQ(encodeMdtRequestTransfer(&buf.body(), pairs, 2), 0);
  // The length byte 0x11 is 17: 13 fixed bytes, the pair count 2 being the last of them, and two
  // bytes for each of the 2 pairs.
  EXPECT_EQ(Bytes(buf.data(), buf.data() + buf.size()),
            (Bytes{0xA9, 0x11, 0x02, 0x01, 0x27, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                   0x00, 0x02, 0x03, 0x0A, 0x04, 0x0A}));

  std::vector<MdtChannelRuns_s> many(106, MdtChannelRuns_s{1, 1});
  buf.clear();
  EXPECT_EQ(encodeMdtRequestTransfer(&buf.body(), many.data(), 106), ZVR_REQUEST_TOO_LONG);
  EXPECT_EQ(buf.size(), 0u);
  ASSERT_EQ(encodeMdtRequestTransfer(&buf.body(), many.data(), 105), 0);
  // With the two leading bytes that is 2 + 210 + 13 = 225 bytes, so the length byte is 223 and
  // still fits.
  EXPECT_EQ(buf.size(), 2u + 2 * 105 + 13);
  EXPECT_EQ(encodeMdtRequestTransfer(&buf.body(), nullptr, 1), ZVR_TRUNCATED);
}

TEST(MdtRequestTransfer, ReplyHoldsAtMost32PairsExactly) {
  DecodeMdtTransfer_s rec{};
  ReplyFrame two(0xA9, 0x02);
  two.u8(2).u8(3).u8(10).u8(4).u8(12);
  Bytes b = two.bytes();
  PeloBuf_s v = viewOf(b);
  ASSERT_EQ(decodeMdtRequestTransfer(&v, &rec), 0);
  EXPECT_EQ(rec.pairCount, 2);
  EXPECT_EQ(rec.pairs[1].channelId, 4);
  EXPECT_EQ(rec.pairs[1].sampleRuns, 12);

  ReplyFrame tooMany(0xA9, 0x02);
  // The 66 bytes are all that 33 pairs need, so only the record's room for 32 pairs stands against
  // this frame.
  tooMany.u8(33).fill(66, 1);
  b = tooMany.bytes();
  v = viewOf(b);
  EXPECT_EQ(decodeMdtRequestTransfer(&v, &rec), ZVR_NOT_BEM_REPLY);

  // The first frame lacks the pair count, the second promises one pair but ends after its channel.
  for (ReplyFrame bad : {ReplyFrame(0xA9, 0x02), ReplyFrame(0xA9, 0x02).u8(1).u8(3)}) {
    b = bad.bytes();
    v = viewOf(b);
    EXPECT_EQ(decodeMdtRequestTransfer(&v, &rec), ZVR_REPLY_LAYOUT);
  }
  EXPECT_EQ(decodeMdtRequestTransfer(nullptr, &rec), ZVR_MISSING_OBJECT);
}

TEST(MdtStartOfTransfer, ViewsAtLeastFourBytesOfVariantData) {
  auto start = [](size_t variantBytes) {
    ReplyFrame f(0xA9, 0x00);
    // Nine content bytes precede the variant data: three single bytes, a four byte total and two
    // more single bytes. Behind the 14 byte reply header the view therefore starts at offset 23.
    f.u8(5).u8(3).u8(200).u32(8).u8(0x11).u8(16).fill(variantBytes, 0x42);
    return f.bytes();
  };
  DecodeMdtStartOfTransfer_s rec{};
  Bytes b = start(3);
  PeloBuf_s v = viewOf(b);
  EXPECT_EQ(decodeMdtStartOfTransfer(&v, &rec), ZVR_REPLY_LAYOUT);
  EXPECT_EQ(rec.variantData.length, 0u);

  b = start(4);
  v = viewOf(b);
  ASSERT_EQ(decodeMdtStartOfTransfer(&v, &rec), 0);
  EXPECT_EQ(rec.transferId, 5);
  EXPECT_EQ(rec.channelId, 3);
  EXPECT_EQ(rec.maxBytesPerFrame, 200);
  EXPECT_EQ(rec.totalBytes, 8u);
  EXPECT_EQ(rec.defaultValue, 0x11);
  EXPECT_EQ(rec.crcBits, 16);
  EXPECT_EQ(rec.variantData.length, 4u);
  EXPECT_EQ(rec.variantData.data, b.data() + 23);
  EXPECT_EQ(rec.ack.header.key, kKeyMdtStartOfTransfer);

  Bytes request{0xA8, 0x10, 0x00};
  request.resize(18);
  v = viewOf(request);
  EXPECT_EQ(decodeMdtStartOfTransfer(&v, &rec), ZVR_NOT_BEM_REPLY);
}

TEST(MdtDataFrame, CarriesOneTo215Bytes) {
  auto block = [](size_t n) {
    // The length counts the six bytes of transfer ID, channel and index besides the data, so 215
    // data bytes give 221. The index is little-endian: 0x10, 0, 0, 0 is 16.
    Bytes b{0xC0, static_cast<uint8_t>(n + 6), 7, 3, 0x10, 0, 0, 0};
    b.insert(b.end(), n, 0x5A);
    return b;
  };
  DecodeMdtDataBlock_s rec{};
  for (size_t n : {size_t{0}, size_t{216}}) {
    Bytes b = block(n);
    PeloBuf_s v = viewOf(b);
    EXPECT_EQ(decodeMdtDataFrame(&v, &rec), ZVR_REPLY_LAYOUT) << n;
  }
  for (size_t n : {size_t{1}, size_t{215}}) {
    Bytes b = block(n);
    PeloBuf_s v = viewOf(b);
    ASSERT_EQ(decodeMdtDataFrame(&v, &rec), 0) << n;
    EXPECT_EQ(rec.data.length, n);
    EXPECT_EQ(rec.transferId, 7);
    EXPECT_EQ(rec.channelId, 3);
    EXPECT_EQ(rec.dataIndex, 16u);
  }
  // In turn: no length byte, another leading byte, a length of 16 with only 7 bytes behind it, and
  // a matching length of 2 that ends before the index. The last frame is whole, so it is a layout
  // error.
  const Bytes unusable[] = {{0xC0},
                            {0x50, 0x07, 7, 3, 0, 0, 0, 0, 1},
                            {0xC0, 0x10, 7, 3, 0, 0, 0, 0, 1},
                            {0xC0, 0x02, 7, 3}};
  const int32_t expected[] = {ZVR_NOT_BEM_REPLY, ZVR_NOT_BEM_REPLY, ZVR_NOT_BEM_REPLY,
                              ZVR_REPLY_LAYOUT};
  for (size_t i = 0; i < std::size(unusable); ++i) {
    Bytes b = unusable[i];
    PeloBuf_s v = viewOf(b);
    EXPECT_EQ(decodeMdtDataFrame(&v, &rec), expected[i]) << i;
  }
}

TEST(MdtEndOfTransfer, HoldsExactlyTenBytes) {
  DecodeMdtEndOfTransfer_s rec{};
  ReplyFrame end(0xA9, 0x01, -5);
  end.u8(5).u8(3).u32(8).u32(0xCAFEF00D);
  Bytes b = end.bytes();
  PeloBuf_s v = viewOf(b);
  ASSERT_EQ(decodeMdtEndOfTransfer(&v, &rec), 0);
  EXPECT_EQ(rec.totalBytes, 8u);
  EXPECT_EQ(rec.crc, 0xCAFEF00Du);
  EXPECT_EQ(rec.ack.header.error, -5);

  end.u8(0);
  b = end.bytes();
  v = viewOf(b);
  EXPECT_EQ(decodeMdtEndOfTransfer(&v, &rec), ZVR_REPLY_LAYOUT);
  EXPECT_EQ(decodeMdtEndOfTransfer(&v, nullptr), ZVR_MISSING_OBJECT);
}

}  // namespace
}  // namespace Pelorvane
