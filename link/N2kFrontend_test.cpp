/*
 * Drives an N2kFrontend without a stream: messages go straight into onN2kMessage, two recording
 * observers show what the dispatch delivers, and a sink on the BDTP serialiser records what is
 * sent.
 */
#include "link/N2kFrontend.h"

#include <gtest/gtest.h>

#include "link/BDTPSerialiser.h"
#include "link/testing/StreamTestDoubles.h"
#include "simulator/RuvDevice.h"

namespace Pelorvane {
namespace {

using namespace Testing;

struct N2kFixture : ::testing::Test {
  RuntimeSync::BDTPSerialiser serialiser;
  N2kFrontend frontend{bindMedium(serialiser)};
  RecordingN2kObserver first, second;
  std::shared_ptr<FrameSink> sink = std::make_shared<FrameSink>();

  N2kFixture() {
    frontend.addObserver(&first);
    frontend.addObserver(&second);
    serialiser.addObserver(sink);
  }
  void receive(Bytes m) {
    PeloBuf_s v = viewOf(m, 99);
    frontend.onN2kMessage(v);
  }
};

TEST_F(N2kFixture, DecodedMessagesAndErrorsReachEveryObserver) {
  Simulator::N2kFrame f{2, 127250, 255, 5, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
  // This observer stands ahead of the other in the list, so an exception that escaped the dispatch
  // would keep the second one from getting anything.
  first.throws = true;
  receive(Simulator::n2kReport(f));
  receive({0x93, 0x02, 0, 0});
  for (RecordingN2kObserver* o : {&first, &second}) {
    ASSERT_EQ(o->messages.size(), 1u);
    const N2KMsg_s& m = o->messages[0];
    EXPECT_EQ(m.pgn, 127250u);
    EXPECT_EQ(m.source, 5);
    EXPECT_EQ(m.timestamp, 0x1234u);
    EXPECT_EQ(Bytes(m.data, m.data + m.length), f.data);
    EXPECT_EQ(o->errors, std::vector<int>{ZVR_N2K_BAD_LENGTH});
  }
}

TEST_F(N2kFixture, ObserverListIgnoresDuplicates) {
  EXPECT_EQ(frontend.addObserver(&first), 0);
  // One removal is enough after two registrations, which shows that the repeated one was accepted
  // but not stored.
  EXPECT_EQ(frontend.removeObserver(&first), 0);
  receive(Simulator::n2kReport({}));
  EXPECT_TRUE(first.messages.empty());
  EXPECT_EQ(second.messages.size(), 1u);
  EXPECT_EQ(frontend.clearObservers(), 0);
  receive(Simulator::n2kReport({}));
  EXPECT_EQ(second.messages.size(), 1u);
}

TEST_F(N2kFixture, SendWritesThe0x94Message) {
  const Bytes data{0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80};
  EXPECT_EQ(frontend.send(3, 0x1EF00, 0x23, 8, data.data()), 0);
  ASSERT_EQ(sink->frames.size(), 1u);
  // The length 14 is 6 header bytes plus 8 data bytes. PGN 0x1EF00 is written low byte first as 00
  // EF 01, followed by destination 0x23.
  Bytes message{0x94, 14, 3, 0x00, 0xEF, 0x01, 0x23, 8};
  message.insert(message.end(), data.begin(), data.end());
  EXPECT_EQ(message.size(), 16u);
  EXPECT_EQ(sink->frames[0], Simulator::bdtpFrame(message));
}

TEST_F(N2kFixture, SendReportsWhatWentWrong) {
  // 224 bytes is the longest data accepted. One more fails while the message is built, so the
  // observers hear of it and no frame is written; with 224 the sink's own result comes back.
  const Bytes big(225, 0);
  EXPECT_EQ(frontend.send(3, 130000, 255, 225, big.data()), ZVR_N2K_DATA_TOO_LONG);
  EXPECT_EQ(first.errors, std::vector<int>{ZVR_N2K_DATA_TOO_LONG});
  EXPECT_EQ(second.errors, std::vector<int>{ZVR_N2K_DATA_TOO_LONG});
  EXPECT_TRUE(sink->frames.empty());
  sink->result = ZVR_SHORT_WRITE;
  EXPECT_EQ(frontend.send(3, 130000, 255, 224, big.data()), ZVR_SHORT_WRITE);
  serialiser.removeObserver(sink);
  // Null data is fine with length 0; the error comes from the serialiser, which has no observer
  // left to write to.
  EXPECT_EQ(frontend.send(3, 130000, 255, 0, nullptr), ZVR_MISSING_OBJECT);
}

}  // namespace
}  // namespace Pelorvane
