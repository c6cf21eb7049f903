#include "commands/EndPoint.h"

#include <gtest/gtest.h>

#include "foundation/Tick.h"
#include "link/CommandTimeout.h"

namespace Pelorvane {
namespace {

class CountingObserver : public IEndPointObserver {
 public:
  void onEndPointDestroyed() override { ++calls; }
  int calls = 0;
};

TEST(EndPoint, LocalGatewayStateAndObserverLists) {
  LocalCommandTimeout policy;
  auto endPoint = std::make_shared<EndPoint>(&policy);
  EXPECT_TRUE(endPoint->isLocal());
  EXPECT_EQ(endPoint->getNodeAddress(), 254);
  EXPECT_EQ(endPoint->getProtocolType(), 0u);
  auto ruv = endPoint->getProtocol();
  EXPECT_EQ(endPoint->selectRuvProtocol(), 0);
  EXPECT_EQ(endPoint->getProtocol(), ruv) << "the current protocol stays";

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
  endPoint.reset();
  EXPECT_EQ(watcher.calls, 0) << "the local gateway tells no one it goes";
}

TEST(EndPoint, ActivityTimeCrossesTheTickWrap) {
  LocalCommandTimeout policy;
  const uint32_t saved = getTickMs();
  setTickMs(0xFFFFFFF0u);
  auto endPoint = std::make_shared<EndPoint>(&policy);
  endPoint->noteReplyReceived();
  setTickMs(0x10);
  EXPECT_EQ(endPoint->getTimeSinceActivity(), 0x20u);
  EXPECT_EQ(endPoint->getLastActivityTime(), 0xFFFFFFF0u);
  setTickMs(saved);
}

TEST(EndPoint, ClosedStreamEndsCommandsAtOnce) {
  LocalCommandTimeout policy;
  auto endPoint = std::make_shared<EndPoint>(&policy);
  EXPECT_FALSE(endPoint->isStreamClosed());
  endPoint->closeStream();
  EXPECT_TRUE(endPoint->isStreamClosed());
  DecodeOperatingMode_s mode{};
  EXPECT_EQ(endPoint->getOperatingMode(&mode, 3), ZVR_STREAM_CLOSED);
  endPoint->reopenStream();
  EXPECT_FALSE(endPoint->isStreamClosed());
}

}  // namespace
}  // namespace Pelorvane
