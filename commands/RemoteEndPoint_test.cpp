// End to end: nodes behind the simulated gateway are commanded through PGN 126720, and the
// gateway is switched to NMEA 0183.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>

#include "commands/Connection.h"
#include "commands/EndPoint.h"
#include "commands/Runtime.h"
#include "commands/testing/Recorders.h"
#include "link/MsgFrontend.h"
#include "foundation/testing/SteppedWaitClock.h"
#include "link/Protocol.h"
#include "simulator/GatewayDevice.h"

namespace Pelorvane {
namespace remote_end_point_test {

using namespace std::chrono_literals;
using Simulator::GatewayAnswer;
using Simulator::GatewayDevice;
using Simulator::SimulatedNode;

constexpr uint32_t kBaud = 115200;

class NodesFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    gateway.addNode({35, 0x1111'2222'3333'4435ULL, 0x0140, 2000035, false});
    gateway.addNode({36, 0x1111'2222'3333'4436ULL, 0x0141, 2000036, false});
    runtime = createRuntime("Serial", kRuntimeSerial);
    ASSERT_EQ(runtime->serialConnection()->open(gateway.portPath(), kBaud), 0);
    local = runtime->endPoint();
  }
  void TearDown() override {
    local.reset();
    destroyRuntime(runtime);
    EXPECT_FALSE(clock.ranOutOfPatience());
  }

  // Commands wait on a clock that moves only when a test ends a silent device's wait. First, so
  // it outlives the runtime's threads.
  Testing::ProcessWaitClock clock;
  GatewayDevice gateway;
  IRuntime* runtime = nullptr;
  std::shared_ptr<EndPoint> local;
};

TEST_F(NodesFixture, EachNodeAnswersItsOwnCommands) {
  std::shared_ptr<EndPoint> node35 = runtime->remoteEndPoint(35);
  ASSERT_TRUE(node35);
  EXPECT_EQ(runtime->remoteEndPoint(35), node35) << "made once";
  EXPECT_FALSE(node35->isLocal());
  EXPECT_EQ(node35->getNodeAddress(), 35);
  EXPECT_EQ(node35->getProtocolType(), 2u);

  DecodeHardwareInfo_s hw{};
  ASSERT_EQ(node35->getHardwareInfo(&hw), 0);
  EXPECT_EQ(hw.ack.header.serialId, 2000035u);
  EXPECT_EQ(hw.ack.header.modelId, 0x0140u);
  EXPECT_EQ(gateway.nodeRequestCount(35), 1u);
  EXPECT_EQ(gateway.requestCount(GatewayDevice::kHardwareInfo), 0u) << "nothing to the gateway";
  // On the wire: the request wrapped for node 35 with priority 7.
  const Simulator::Message wrapped{0x94, 11,   7,    0x00, 0xEF, 0x01, 35,
                                   5,    0x11, 0x99, 0xA1, 0x01, 0x10};
  EXPECT_EQ(gateway.messages().back(), wrapped);

  DecodeHardwareInfo_s hw36{};
  ASSERT_EQ(runtime->remoteEndPoint(36)->getHardwareInfo(&hw36), 0);
  EXPECT_EQ(hw36.ack.header.serialId, 2000036u);

  // Each node claims its address with its own NAME.
  testing::N2kRecorder bus;
  INMEA2k& n2k = *runtime;
  ASSERT_EQ(n2k.addObserver(&bus), 0);
  ASSERT_TRUE(gateway.sendAddressClaims());
  ASSERT_TRUE(bus.waitForCount(2));
  EXPECT_EQ(bus.messages[0].pgn, 60928u);
  EXPECT_EQ(bus.messages[1].source, 36);
  uint64_t name = 0;
  for (int i = 7; i >= 0; --i) name = (name << 8) | bus.messages[1].data[i];
  EXPECT_EQ(name, 0x1111'2222'3333'4436ULL);
  EXPECT_EQ(n2k.removeObserver(&bus), 0);
}

// Commands of one reply key wait on the gateway, node 35 and node 36 at once: each is completed
// only by its own device, and a silent node times out alone.
TEST_F(NodesFixture, RepliesCompleteOnlyTheCommandOfTheirSender) {
  std::shared_ptr<EndPoint> node35 = runtime->remoteEndPoint(35);
  std::shared_ptr<EndPoint> node36 = runtime->remoteEndPoint(36);
  gateway.setAnswer(GatewayDevice::kOperatingMode, GatewayAnswer::kSilent);

  // The gateway is silent while node 35 answers the same key.
  auto gatewayWait = std::async(std::launch::async, [&] {
    DecodeOperatingMode_s mode{};
    return local->getOperatingMode(&mode, 0);
  });
  ASSERT_EQ(clock.waitsBegun(1).size(), 1u);  // wait 0: the gateway's only attempt
  DecodeOperatingMode_s fromNode{};
  EXPECT_EQ(node35->getOperatingMode(&fromNode, 0), 0);
  clock.endWaits(0, 1);
  EXPECT_EQ(gatewayWait.get(), ZVR_COMMAND_TIMEOUT) << "a node's reply completed the gateway's";

  // Node 36 answers while a silent node waits under the same key.
  gateway.setAnswer(GatewayDevice::kOperatingMode, GatewayAnswer::kReply);
  gateway.addNode({37, 0, 0x0142, 2000037, true});
  std::shared_ptr<EndPoint> node37 = runtime->remoteEndPoint(37);
  const size_t silent = clock.waitCount();
  auto silentWait = std::async(std::launch::async, [&] {
    DecodeOperatingMode_s mode{};
    return node37->getOperatingMode(&mode, 0);
  });
  ASSERT_EQ(clock.waitsBegun(silent + 1).size(), silent + 1);
  ASSERT_TRUE(gateway.waitForNodeRequests(37, 1, 60s));
  DecodeOperatingMode_s mode36{}, modeLocal{};
  EXPECT_EQ(node36->getOperatingMode(&mode36, 0), 0);
  EXPECT_EQ(local->getOperatingMode(&modeLocal, 0), 0);
  clock.endWaits(silent, 1);
  EXPECT_EQ(silentWait.get(), ZVR_COMMAND_TIMEOUT);
}

TEST_F(NodesFixture, RemoteEndPointsFollowTheConnectionToANewPort) {
  std::shared_ptr<EndPoint> node35 = runtime->remoteEndPoint(35);
  ASSERT_EQ(runtime->serialConnection()->reopen(57600), 0);
  DecodeHardwareInfo_s hw{};
  EXPECT_EQ(node35->getHardwareInfo(&hw), 0) << "the node's protocol still wrote to the old port";
  auto* connection = dynamic_cast<SerialConnection*>(runtime->serialConnection());
  ASSERT_NE(connection, nullptr);
  EXPECT_EQ(connection->releaseEndPoint(node35), 0);
  EXPECT_NE(runtime->remoteEndPoint(35), node35) << "a released end point is made afresh";

  // The last holder lets it go: its observers hear of it.
  struct Gone : IEndPointObserver {
    int calls = 0;
    void onEndPointDestroyed() override { ++calls; }
  } gone;
  ASSERT_EQ(node35->addEndPointObserver(&gone), 0);
  node35.reset();
  EXPECT_EQ(gone.calls, 1);
}

class SentenceRecorder : public IN183Observer {
 public:
  void onSentence(PeloBuf_s& s) override {
    {
      std::lock_guard lock(mutex_);
      sentences_.emplace_back(reinterpret_cast<const char*>(s.data), s.length);
    }
    changed_.notify_all();
  }
  void onStreamEvent(int) override {}
  std::vector<std::string> waitFor(size_t n) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, 60s, [&] { return sentences_.size() >= n; });
    return sentences_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> sentences_;
};

TEST_F(NodesFixture, GatewaySpeakingNmea0183) {
  EXPECT_EQ(runtime->useN183Protocol(), 0);
  EXPECT_EQ(runtime->setProtocol(1), 0);
  EXPECT_EQ(local->getProtocolType(), 1u);
  gateway.setSentenceMode(true);

  SentenceRecorder sentences;
  INMEA183& n183 = *runtime;
  ASSERT_EQ(n183.addObserver(&sentences), 0);
  testing::UnsolicitedRecorder reports;
  ASSERT_EQ(local->addUnsolicitedObserver(&reports), 0);

  ASSERT_TRUE(gateway.sendSentence("$GPGGA,1,2"));
  ASSERT_TRUE(gateway.sendSystemStatus({10, 20, 0, 0, 30, 40}, 4));  // tunnelled in "!PZVRB"
  EXPECT_EQ(sentences.waitFor(1), (std::vector<std::string>{"$GPGGA,1,2"}));
  ASSERT_TRUE(reports.waitFor([&] { return !reports.statuses.empty(); }));
  EXPECT_EQ(reports.statuses[0].operatingMode, 4);

  // No BEM request leaves in sentence mode: the front end's send is refused, and the command
  // ends by its time-out with nothing written.
  const uint8_t request[] = {0xA1, 0x01, 0x11};
  const PeloBuf_s view{sizeof request, sizeof request, 0, const_cast<uint8_t*>(request)};
  EXPECT_EQ(local->getProtocol()->msgFrontend()->send(&view), ZVR_MISSING_OBJECT);
  gateway.clearReceived();
  DecodeOperatingMode_s mode{};
  const size_t unsent = clock.waitCount();
  auto unanswered = std::async(std::launch::async, [&] { return local->getOperatingMode(&mode, 0); });
  clock.endWaits(unsent, 1);
  EXPECT_EQ(unanswered.get(), ZVR_COMMAND_TIMEOUT);
  // Whatever the command had written would be ahead of the sentence.
  EXPECT_EQ(n183.send("$GPTXT,hello"), 0);
  EXPECT_TRUE(gateway.waitForReceived(17, 60s));
  const std::vector<uint8_t> line = gateway.received();
  EXPECT_EQ(std::string(line.begin(), line.end()).substr(0, 13), "$GPTXT,hello*");

  // And back to BDTP framing: commands work again.
  gateway.setSentenceMode(false);
  EXPECT_EQ(runtime->useRuvProtocol(), 0);
  EXPECT_EQ(local->getOperatingMode(&mode, 0), 0);
  EXPECT_EQ(local->removeUnsolicitedObserver(&reports), 0);
}

}  // namespace
}  // namespace Pelorvane
