/*
 * Exercises an end point with no port opened: each test builds its own on a LocalCommandTimeout
 * and reads back state and return codes. Where a reply or report is needed, the test builds the
 * frame itself and hands it to the message front end of the end point's protocol, from where it
 * reaches a waiting command or the registered observers. The tick is shared beyond a single test,
 * so the test that moves it also puts it back.
 */
#include "commands/EndPoint.h"

#include <gtest/gtest.h>

#include <future>

#include "commands/testing/Recorders.h"
#include "commands/testing/ReplyFrames.h"
#include "foundation/Tick.h"
#include "foundation/testing/SteppedWaitClock.h"
#include "link/CommandTimeout.h"
#include "link/MsgFrontend.h"
#include "link/Protocol.h"

namespace Pelorvane {
namespace {

class CountingObserver : public IEndPointObserver {
 public:
  void onEndPointDestroyed() override { ++calls; }
  int calls = 0;
};

TEST(EndPoint, LocalGatewayStateAndObserverLists) {
  auto policy = std::make_shared<LocalCommandTimeout>();
  auto endPoint = std::make_shared<EndPoint>(policy);
  EXPECT_TRUE(endPoint->isLocal());
  EXPECT_EQ(endPoint->getNodeAddress(), 254);
  EXPECT_EQ(endPoint->getProtocolType(), 0u);
  auto ruv = endPoint->getProtocol();
  // A protocol is already current after construction, so selecting RUV must reuse that object; a
  // fresh one would lose whatever is registered on the first.
  EXPECT_EQ(endPoint->selectRuvProtocol(), 0);
  EXPECT_EQ(endPoint->getProtocol(), ruv) << "the current protocol stays";

  // Only 3, 4 and 5 are stored, so 2 and 6, on either side of that range, leave the initial 0.
  for (uint32_t level : {2u, 6u}) endPoint->setOptionLevel(level);
  EXPECT_EQ(endPoint->getOptionLevel(), 0u);
  endPoint->setOptionLevel(4);
  EXPECT_EQ(endPoint->getOptionLevel(), 4u);

  CountingObserver watcher;
  EXPECT_EQ(endPoint->addEndPointObserver(&watcher), 0);
  EXPECT_EQ(endPoint->addEndPointObserver(&watcher), ZVR_OBSERVER_DUPLICATE);
  EXPECT_EQ(endPoint->removeEndPointObserver(&watcher), 0);
  EXPECT_EQ(endPoint->removeEndPointObserver(&watcher), ZVR_OBSERVER_NOT_FOUND);
  EXPECT_EQ(endPoint->addEndPointObserver(&watcher), 0);
  // The watcher was added again just before, so a count of zero comes from the end point's silence
  // and not from an empty list.
  endPoint.reset();
  EXPECT_EQ(watcher.calls, 0) << "the local gateway tells no one it goes";
}

TEST(EndPoint, ActivityTimeCrossesTheTickWrap) {
  auto policy = std::make_shared<LocalCommandTimeout>();
  const uint32_t saved = getTickMs();
  setTickMs(0xFFFFFFF0u);
  auto endPoint = std::make_shared<EndPoint>(policy);
  endPoint->noteReplyReceived();
  // Unsigned subtraction carries the difference over the wrap: 0x10 - 0xFFFFFFF0 is 0x20 modulo
  // 2^32, or 32 ms.
  setTickMs(0x10);
  EXPECT_EQ(endPoint->getTimeSinceActivity(), 0x20u);
  EXPECT_EQ(endPoint->getLastActivityTime(), 0xFFFFFFF0u);
  setTickMs(saved);
}

TEST(EndPoint, ClosedStreamEndsCommandsAtOnce) {
  auto policy = std::make_shared<LocalCommandTimeout>();
  auto endPoint = std::make_shared<EndPoint>(policy);
  EXPECT_FALSE(endPoint->isStreamClosed());
  endPoint->closeStream();
  EXPECT_TRUE(endPoint->isStreamClosed());
  DecodeOperatingMode_s mode{};
  // Three retries are allowed, yet the code returned is that of the closed stream, not of a
  // time-out.
  EXPECT_EQ(endPoint->getOperatingMode(&mode, 3), ZVR_STREAM_CLOSED);
  endPoint->reopenStream();
  EXPECT_FALSE(endPoint->isStreamClosed());
}

TEST(EndPoint, FrameThatIsNoReplyEndsTheCommandWithItsCode) {
  Testing::ProcessWaitClock clock;  // the command waits until the test has answered
  auto policy = std::make_shared<LocalCommandTimeout>();
  policy->setBaudRate(115200);
  auto endPoint = std::make_shared<EndPoint>(policy);
  auto result = std::async(std::launch::async, [&] {
    DecodeHardwareInfo_s hw{};
    return endPoint->getHardwareInfo(&hw);
  });
  // The length byte claims more than the frame holds: a header, but no reply.
  std::vector<uint8_t> frame = testing::ReplyFrame(0xA0, 0x10).bytes();
  frame[1] = 40;
  MsgFrontend& frontend = *endPoint->getProtocol()->msgFrontend();
  // Waiting until the command has begun its wait fixes the order of the two threads; a frame
  // delivered earlier could find no command to end.
  ASSERT_EQ(clock.waitsBegun(1).size(), 1u);  // listening for its reply
  PeloBuf_s view = testing::viewOf(frame);
  frontend.onCommandReply(view);
  EXPECT_EQ(result.get(), ZVR_NOT_BEM_REPLY);
  // Still one wait: the bad frame ended the command outright, without using the two retries
  // getHardwareInfo has.
  EXPECT_EQ(clock.waitCount(), 1u);
}

TEST(EndPoint, EraseProgressSubscriptionEndsWithTheEndPoint) {
  auto endPoint = std::make_shared<EndPoint>(std::make_shared<LocalCommandTimeout>());
  // This reference keeps the protocol alive past the reset below, so a report can still arrive on
  // it.
  std::shared_ptr<Protocol> held = endPoint->getProtocol();
  ASSERT_EQ(endPoint->subscribeBootCodecReports(), 0);
  endPoint.reset();
  // A report on a protocol that outlived its end point reaches nothing that is gone.
  std::vector<uint8_t> frame = testing::ReplyFrame(0xA7, 0xF0).fill(16, 0).bytes();
  PeloBuf_s view = testing::viewOf(frame);
  held->msgFrontend()->onCommandReply(view);
}

TEST(EndPoint, EraseProgressIsUnsubscribedWhereItWasSubscribed) {
  auto endPoint = std::make_shared<EndPoint>(std::make_shared<LocalCommandTimeout>());
  testing::UnsolicitedRecorder reports;
  ASSERT_EQ(endPoint->addUnsolicitedObserver(&reports), 0);
  // Kept because getProtocol() returns a different protocol after the switch, while the reports
  // must go in through this one.
  std::shared_ptr<Protocol> ruv = endPoint->getProtocol();
  std::vector<uint8_t> frame = testing::ReplyFrame(0xA7, 0xF0).fill(16, 0).bytes();
  PeloBuf_s view = testing::viewOf(frame);
  ASSERT_EQ(endPoint->subscribeBootCodecReports(), 0);
  ruv->msgFrontend()->onCommandReply(view);
  EXPECT_EQ(reports.eraseReports.size(), 1u);
  // Unsubscribed after a protocol switch: the first protocol no longer delivers.
  ASSERT_EQ(endPoint->selectN183Protocol(), 0);
  EXPECT_EQ(endPoint->unsubscribeBootCodecReports(), 0);
  ruv->msgFrontend()->onCommandReply(view);
  // The count stays at 1 only if unsubscribing reached the RUV protocol, although NMEA 0183 was
  // current by then.
  EXPECT_EQ(reports.eraseReports.size(), 1u);
  EXPECT_EQ(endPoint->removeUnsolicitedObserver(&reports), 0);
}

}  // namespace
}  // namespace Pelorvane
