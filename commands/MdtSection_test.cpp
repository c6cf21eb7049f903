/*
 * Drives the receive path of mass data transfers with hand-made frames, from the section that
 * decodes them down to the container and the deserialiser that assemble the bytes. The fixture
 * feeds frames to a section with two observers and checks the messages and errors they recorded.
 * The container and deserialiser tests pass in records directly, and the last test sets the tick
 * by hand so that ageing does not depend on real time.
 */
#include "commands/MdtSection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "commands/testing/ReplyFrames.h"
#include "foundation/Tick.h"

namespace Pelorvane {
namespace {

using testing::ReplyFrame;
using testing::viewOf;
using Bytes = std::vector<uint8_t>;

// The defaults keep the scale easy to follow by hand: a range of 1000 over 4 bits is 1000 / 16 =
// 62.5 for each raw step.
struct SampleHeader {
  uint32_t count = 4;
  int32_t minimum = 0;
  int32_t maximum = 1000;
  int8_t exponent = 0;
  uint8_t bits = 4;
};

Bytes startFrame(uint8_t id, uint8_t channel, uint32_t total, const SampleHeader& h,
                 uint32_t variant = kMdtSampleHeaderVariant, size_t headerBytes = 40) {
  ReplyFrame f(0xA9, 0x00);
  f.u8(id).u8(channel).u8(200).u32(total).u8(0).u8(0).u32(variant);
  ReplyFrame header(0, 0);  // only its content bytes are used
  // The header block is 40 bytes long, with the count at offset 8, minimum at 16, maximum at 20,
  // exponent at 29 and bits at 31. The 0xC1 to 0xC4 fillers let a test tell which bytes were
  // carried through.
  header.fill(8, 0xC1).u32(h.count).u32(1000).u32(h.minimum).u32(h.maximum).fill(5, 0xC2);
  header.u8(static_cast<uint8_t>(h.exponent)).u8(0xC3).u8(h.bits).fill(8, 0xC4);
  const Bytes hb = header.bytes();
  Bytes b = f.bytes();
  b.insert(b.end(), hb.begin() + 14, hb.begin() + 14 + headerBytes);
  // The variant header was appended after the frame was built, so the length is set again: 14 + 9
  // + 4 + 40 = 67 bytes give 65.
  b[1] = static_cast<uint8_t>(b.size() - 2);
  return b;
}

Bytes dataFrame(uint8_t id, uint8_t channel, uint32_t index, const Bytes& data) {
  Bytes b{0xC0, static_cast<uint8_t>(data.size() + 6), id, channel};
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(index >> (8 * i)));
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

Bytes endFrame(uint8_t id, uint8_t channel, uint32_t total) {
  return ReplyFrame(0xA9, 0x01).u8(id).u8(channel).u32(total).u32(0).bytes();
}

struct Recorder : IMDT_MessageObserver_s {
  std::vector<std::unique_ptr<IMDT_Data>> messages;
  std::vector<int> errors;
  int accepted = 0;
  void onMdtMessage(std::unique_ptr<IMDT_Data> m) override { messages.push_back(std::move(m)); }
  void onTransferAccepted() override { ++accepted; }
  void onMdtError(int code) override { errors.push_back(code); }
};

// Hears the container's own reports, which carry the transfer ID; the section's observers get only
// a code.
struct TransferLog : IMDT_ContainerObserver {
  std::vector<std::pair<int, int>> errors;
  int started = 0;
  int completed = 0;
  void onTransferError(uint8_t id, int code) override { errors.emplace_back(id, code); }
  void onTransferStarted(uint8_t) override { ++started; }
  void onTransferComplete(uint8_t) override { ++completed; }
};

class MdtSectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(section.addMdtObserver(&first), 0);
    ASSERT_EQ(section.addMdtObserver(&second), 0);
  }
  // The section sees only a view of b, which is gone when feed returns, so samples read from a
  // message later must have been copied. The frame must not be empty, as b[0] is read.
  void feed(Bytes b) {
    PeloBuf_s v = viewOf(b);
    if (b[0] == kRuvMdtData) {
      section.onMdtData(v);
    } else {
      section.onCommandReply(v);
    }
  }

  MdtSection section;
  Recorder first;
  Recorder second;
};

TEST_F(MdtSectionTest, FinishedTransferGivesEveryObserverItsOwnScaledSamples) {
  EXPECT_EQ(section.addMdtObserver(&first), ZVR_OBSERVER_DUPLICATE);
  for (uint8_t channel : {3, 12}) {
    feed(startFrame(5, channel, 8, SampleHeader{}));
    feed(dataFrame(5, channel, 0, {0x02, 0x00, 0x00, 0x00, 0x0F, 0x00, 0x01, 0x01}));
    feed(endFrame(5, channel, 8));
  }
  ASSERT_EQ(first.messages.size(), 2u);
  ASSERT_EQ(second.messages.size(), 2u);
  EXPECT_NE(first.messages[0].get(), second.messages[0].get());
  EXPECT_EQ(section.transferCount(), 0u);

  const IMDT_Data& plain = *first.messages[0];
  ASSERT_EQ(plain.count(), 4);
  EXPECT_EQ(plain.channelId(), 3);
  EXPECT_DOUBLE_EQ(plain.value(0), 125.0);
  EXPECT_DOUBLE_EQ(plain.value(2), 15 * 62.5);
  // Lowest byte first, 0x01, 0x01 is 257: the raw value is not cut to the 4 bits used for scaling.
  EXPECT_EQ(plain.rawValue(3), 0x0101);
  MdtDataHeader h;
  plain.header(h);
  EXPECT_EQ(h.sampleCount, 4u);
  EXPECT_EQ(h.carried30, 0xC3);
  EXPECT_EQ(h.carried32[7], 0xC4);
  EXPECT_THROW(plain.value(4), std::out_of_range);
  EXPECT_THROW(plain.rawValue(-1), std::out_of_range);

  // Channels 12 to 19 scale, but do not offset, by a further factor.
  EXPECT_DOUBLE_EQ(first.messages[1]->value(0), 2 * 62.5 / 125.5531);
  EXPECT_TRUE(first.errors.empty());
}

TEST_F(MdtSectionTest, OffsetAndExponentApply) {
  feed(startFrame(1, 3, 2, SampleHeader{1, -500, 1500, 2, 8}));
  feed(dataFrame(1, 3, 0, {0x80, 0x00}));
  feed(endFrame(1, 3, 2));
  ASSERT_EQ(first.messages.size(), 1u);
  // The range is 1500 + 500 = 2000, the exponent multiplies by 100 and 8 bits divide by 256, so a
  // step is 781.25. Raw 128 lies 100000 above the offset of -500 * 100, which gives 50000.
  EXPECT_DOUBLE_EQ(first.messages[0]->value(0), -50000 + 128 * (2000.0 * 100 / 256));
}

TEST_F(MdtSectionTest, TransferThatEndsBeforeAllItsDataIsAnError) {
  // The second case receives 8 bytes for 8, yet bytes 4 to 7 were never written, so a plain byte
  // count would miss the loss. In the third all bytes are there and only the announced 9
  // disagrees.
  const struct {
    const char* name;
    std::vector<std::pair<uint32_t, Bytes>> blocks;
    uint32_t announced;
    int code;
  } cases[] = {
      {"EndBeforeData", {{0, {1, 2, 3, 4}}}, 8, ZVR_MDT_SIZE_MISMATCH},
      {"LostBlockAndRepeat", {{0, {1, 2, 3, 4}}, {0, {1, 2, 3, 4}}}, 8, ZVR_MDT_SIZE_MISMATCH},
      {"TotalsDiffer", {{0, {1, 2, 3, 4, 5, 6, 7, 8}}}, 9, ZVR_MDT_TOTAL_MISMATCH},
  };
  for (const auto& c : cases) {
    first.errors.clear();
    feed(startFrame(2, 3, 8, SampleHeader{}));
    for (const auto& [index, bytes] : c.blocks) feed(dataFrame(2, 3, index, bytes));
    feed(endFrame(2, 3, c.announced));
    EXPECT_TRUE(first.messages.empty()) << c.name;
    EXPECT_EQ(first.errors, std::vector<int>{c.code}) << c.name;
    EXPECT_EQ(section.transferCount(), 0u) << c.name;
  }
}

// Twelve bytes arrive for a transfer of eight; the blocks overlap at bytes 2 to 5 with the same
// values and leave no gap.
TEST_F(MdtSectionTest, RepeatedBlocksThatCoverTheTransferStillDeliver) {
  feed(startFrame(2, 3, 8, SampleHeader{}));
  feed(dataFrame(2, 3, 0, {1, 0, 2, 0}));
  feed(dataFrame(2, 3, 2, {2, 0, 3, 0}));
  feed(dataFrame(2, 3, 4, {3, 0, 4, 0}));
  feed(endFrame(2, 3, 8));
  ASSERT_EQ(first.messages.size(), 1u);
  EXPECT_EQ(first.messages[0]->rawValue(3), 4);
}

TEST_F(MdtSectionTest, DescriptorWithoutAWholeSampleHeaderGivesNoSamples) {
  // One start names another variant, the other is one byte short of the 40 byte header. The
  // transfer is still delivered, but with no samples and with the preset header values checked
  // below.
  for (const Bytes& start : {startFrame(3, 3, 8, SampleHeader{}, 0x2000),
                             startFrame(3, 3, 8, SampleHeader{}, kMdtSampleHeaderVariant, 39)}) {
    first.messages.clear();
    feed(start);
    feed(dataFrame(3, 3, 0, {1, 2, 3, 4, 5, 6, 7, 8}));
    feed(endFrame(3, 3, 8));
    ASSERT_EQ(first.messages.size(), 1u);
    EXPECT_EQ(first.messages[0]->count(), 0);
    MdtDataHeader h;
    first.messages[0]->header(h);
    EXPECT_EQ(h.rangeMaximum, 1000000);
    EXPECT_EQ(h.bitCount, 8);
    EXPECT_EQ(h.decimalExponent, 1);
  }
}

TEST_F(MdtSectionTest, SamplesAreTakenOnlyAsFarAsTheDataReach) {
  // The header claims a million samples but only 3 bytes come: 2, 0 is the first sample and the
  // single 7 the second.
  feed(startFrame(4, 3, 3, SampleHeader{1000000, 0, 1000, 0, 4}));
  feed(dataFrame(4, 3, 0, {2, 0, 7}));
  feed(endFrame(4, 3, 3));
  ASSERT_EQ(first.messages.size(), 1u);
  ASSERT_EQ(first.messages[0]->count(), 2);
  EXPECT_EQ(first.messages[0]->rawValue(1), 7);  // a final single byte is its own value
}

TEST_F(MdtSectionTest, UndecodableMessagesAndAcceptedRequestsReachTheObservers) {
  feed(ReplyFrame(0xA9, 0x02).u8(1).u8(3).u8(10).bytes());
  EXPECT_EQ(first.accepted, 1);
  // Three messages that fail to decode: a pair without its sample runs, a start that stops after
  // two fields and a block without data.
  feed(ReplyFrame(0xA9, 0x02).u8(1).u8(3).bytes());
  feed(ReplyFrame(0xA9, 0x00).u8(1).u8(3).bytes());
  feed(dataFrame(1, 3, 0, {}));
  EXPECT_EQ(second.errors,
            (std::vector<int>{ZVR_REPLY_LAYOUT, ZVR_REPLY_LAYOUT, ZVR_REPLY_LAYOUT}));
  section.removeMdtObserver(&second);
  feed(ReplyFrame(0xA9, 0x02).u8(0).bytes());
  EXPECT_EQ(first.accepted, 2);
  EXPECT_EQ(second.accepted, 1);
}

// The device's answers to Start and End of a file the PC sends it (the header alone, with or
// without an error) are no transfer of its own: a sample transfer under the same ID goes on.
TEST_F(MdtSectionTest, AnswersToAFileSentToTheDeviceAreNoTransfer) {
  feed(startFrame(0, 3, 2, SampleHeader{1, 0, 1000, 0, 8}));
  // Without the header-only check, this answer and the one to the End would fail to decode and
  // reach the observers as errors.
  feed(ReplyFrame(0xA9, 0x00).bytes());
  feed(dataFrame(0, 3, 0, {0x80, 0x00}));
  feed(ReplyFrame(0xA9, 0x01, -90).bytes());
  EXPECT_EQ(section.transferCount(), 1u);
  feed(endFrame(0, 3, 2));
  EXPECT_EQ(first.messages.size(), 1u);
  EXPECT_TRUE(first.errors.empty());
}

TEST(MDT_Container, ReportsBlocksOutsideTheirTransfer) {
  MDT_Container container;
  TransferLog log;
  container.addObserver(&log);
  // The decoded start record views these bytes and is used for three starts below, so they must
  // stay in place.
  Bytes start = startFrame(5, 3, 8, SampleHeader{});
  PeloBuf_s v = viewOf(start);
  DecodeMdtStartOfTransfer_s sot{};
  ASSERT_EQ(decodeMdtStartOfTransfer(&v, &sot), 0);

  auto block = [](uint8_t id, uint8_t channel, uint32_t index, const Bytes& data) {
    // Static, because the returned record views these bytes; the next call replaces them, so a
    // record must be used before another is made.
    static Bytes frame;
    frame = dataFrame(id, channel, index, data);
    PeloBuf_s view = viewOf(frame);
    DecodeMdtDataBlock_s rec{};
    EXPECT_EQ(decodeMdtDataFrame(&view, &rec), 0);
    return rec;
  };
  // A block without a transfer and one for another channel both return 0; the container's observer
  // is what hears of them.
  EXPECT_EQ(container.onData(block(5, 3, 0, {1})), 0);
  EXPECT_EQ(log.errors, (std::vector<std::pair<int, int>>{{5, ZVR_MDT_NO_TRANSFER}}));

  container.onStartOfTransfer(sot);
  EXPECT_EQ(log.started, 1);
  EXPECT_EQ(container.onData(block(5, 4, 0, {1})), 0);
  // The block covers bytes 6 to 9 of a transfer of 8, so only its first two bytes have a place.
  EXPECT_EQ(container.onData(block(5, 3, 6, {1, 2, 3, 4})), ZVR_SHORT_DATA);
  EXPECT_EQ(log.errors.back(), (std::pair<int, int>{5, ZVR_SHORT_DATA}));
  EXPECT_EQ(log.errors[1], (std::pair<int, int>{5, ZVR_MDT_CHANNEL_MISMATCH}));

  // A second start under the ID begins again with filler everywhere.
  container.onStartOfTransfer(sot);
  container.onData(block(5, 3, 0, {1, 2, 3, 4, 5, 6, 7, 8}));
  container.onData(block(5, 3, 0, {1, 2, 3, 4, 5, 6, 7, 8}));
  Bytes end = endFrame(5, 3, 8);
  v = viewOf(end);
  DecodeMdtEndOfTransfer_s eot{};
  ASSERT_EQ(decodeMdtEndOfTransfer(&v, &eot), 0);
  // The block came twice, so 16 bytes were received for 8: the container reports the mismatch
  // although the transfer is complete.
  EXPECT_EQ(container.onEndOfTransfer(eot), ZVR_MDT_SIZE_MISMATCH);
  auto transfer = container.takeTransfer(5);
  ASSERT_NE(transfer, nullptr);
  EXPECT_EQ(transfer->bytesReceived(), 16u);
  EXPECT_TRUE(transfer->complete());
  EXPECT_EQ(container.takeTransfer(5), nullptr);

  container.onStartOfTransfer(sot);
  container.onData(block(5, 3, 6, {9, 9, 9, 9}));
  transfer = container.takeTransfer(5);
  Bytes assembled;
  for (uint64_t i = 0; i < 8; ++i) assembled.push_back(transfer->byteAt(i));
  EXPECT_EQ(assembled, (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 9, 9}));
  EXPECT_EQ(transfer->data().length, 0u) << "no data until every byte arrived";
  EXPECT_EQ(transfer->bytesReceived(), 4u);
}

DecodeMdtStartOfTransfer_s startRecord(uint8_t id, uint32_t total) {
  DecodeMdtStartOfTransfer_s sot{};
  sot.transferId = id;
  sot.channelId = 3;
  sot.totalBytes = total;
  return sot;
}

// The record only views data, which must outlive its use; a temporary passed in the same
// expression as onData lives long enough.
DecodeMdtDataBlock_s blockRecord(uint8_t id, uint32_t index, const Bytes& data) {
  DecodeMdtDataBlock_s rec{};
  rec.transferId = id;
  rec.channelId = 3;
  rec.dataIndex = index;
  rec.data = PeloBuf_s{data.size(), data.size(), 0, const_cast<uint8_t*>(data.data())};
  return rec;
}

TEST(MDT_Container, AnnouncedSizeTakesNoMemoryUntilDataArrive) {
  // Every transfer ID announcing 4 GiB: storage must follow what arrives, not the announcement.
  MDT_Container container;
  for (int id = 0; id < 256; ++id) {
    container.onStartOfTransfer(startRecord(static_cast<uint8_t>(id), 0xFFFFFFFF));
  }
  EXPECT_EQ(container.transferCount(), 256u);
  const Bytes tail(215, 0x5A);
  // Only 100 of the 215 bytes fit, the last at 0xFFFFFFFE. The end of the block lies beyond 32
  // bits and would wrap to 114 there, so the bounds check must not rest on a 32 bit sum.
  EXPECT_EQ(container.onData(blockRecord(9, 0xFFFFFFFF - 100, tail)), ZVR_SHORT_DATA);
  EXPECT_EQ(container.onData(blockRecord(9, 0, {1, 2})), 0);
  auto transfer = container.takeTransfer(9);
  EXPECT_EQ(transfer->byteAt(0xFFFFFFFF - 100), 0x5A);
  EXPECT_EQ(transfer->byteAt(0xFFFFFFFE), 0x5A);
  EXPECT_EQ(transfer->byteAt(1), 2);
  EXPECT_EQ(transfer->byteAt(2), 0xFF);
  EXPECT_FALSE(transfer->allBytesWritten());
  EXPECT_EQ(transfer->bytesReceived(), 217u);
}

TEST(MDT_Deserialiser, BlocksInAnyOrderAssembleTheSameBytes) {
  Bytes whole(40);
  // The values run from 1 to 40, so 0xFF can only mean a byte not yet written.
  for (size_t i = 0; i < whole.size(); ++i) whole[i] = static_cast<uint8_t>(i + 1);
  auto part = [&](uint32_t from, uint32_t to) {
    return std::make_pair(from, Bytes(whole.begin() + from, whole.begin() + to));
  };
  using Blocks = std::vector<std::pair<uint32_t, Bytes>>;
  // The cases place a new block after, before, between, across and inside the earlier ones. In the
  // bridging case bytes 2 to 21 join the runs 0 to 3, 10 to 11 and 20 to 24 into one, 0 to 24.
  const std::pair<const char*, Blocks> cases[] = {
      {"in order", {part(0, 10), part(10, 20), part(20, 40)}},
      {"reversed", {part(30, 40), part(20, 30), part(10, 20), part(0, 10)}},
      {"gap filled last", {part(0, 10), part(30, 40), part(10, 30)}},
      {"overlapping", {part(5, 15), part(0, 8), part(12, 40), part(10, 20)}},
      {"one block bridges three runs",
       {part(0, 4), part(10, 12), part(20, 25), part(2, 22), part(24, 40)}},
      {"inside an earlier run", {part(0, 40), part(10, 12)}},
  };
  for (const auto& [name, blocks] : cases) {
    SCOPED_TRACE(name);
    MDT_Deserialiser transfer;
    transfer.start(startRecord(1, 40), 0);
    std::vector<int> expected(whole.size(), 0xFF);  // what each byte must read after each block
    for (const auto& [index, data] : blocks) {
      ASSERT_EQ(transfer.write(blockRecord(1, index, data), 0), 0);
      for (size_t k = 0; k < data.size(); ++k) expected[index + k] = data[k];
      // Reading all 40 bytes after every block catches a merge that moves or loses bytes even if a
      // later block would hide it.
      for (size_t k = 0; k < whole.size(); ++k) ASSERT_EQ(transfer.byteAt(k), expected[k]) << k;
      const bool full = std::find(expected.begin(), expected.end(), 0xFF) == expected.end();
      EXPECT_EQ(transfer.allBytesWritten(), full);
    }
    const PeloBuf_s data = transfer.data();
    EXPECT_EQ(Bytes(data.data, data.data + data.length), whole);
  }
}

TEST(MDT_Container, TransfersThatStopArrivingAreFreed) {
  MDT_Container container;
  Bytes a = startFrame(1, 3, 8, SampleHeader{});
  Bytes b = startFrame(2, 3, 8, SampleHeader{});
  PeloBuf_s va = viewOf(a);
  PeloBuf_s vb = viewOf(b);
  DecodeMdtStartOfTransfer_s sa{}, sb{};
  ASSERT_EQ(decodeMdtStartOfTransfer(&va, &sa), 0);
  ASSERT_EQ(decodeMdtStartOfTransfer(&vb, &sb), 0);

  setTickMs(1000);
  container.onStartOfTransfer(sa);
  // One millisecond before the limit the first transfer is still kept; at exactly the limit it is
  // freed when another start comes in.
  setTickMs(1000 + MDT_Container::kStaleTransferMs - 1);
  container.onStartOfTransfer(sb);
  EXPECT_EQ(container.transferCount(), 2u);
  setTickMs(1000 + MDT_Container::kStaleTransferMs);
  container.onStartOfTransfer(sb);
  EXPECT_EQ(container.transferCount(), 1u);
  EXPECT_EQ(container.takeTransfer(1), nullptr);
}

}  // namespace
}  // namespace Pelorvane
