// The discovery scheduler against the simulated gateway: the refusals that keep commands off a
// bus that is not passed through, the hold-off, and the release of every waiting caller.
#include "discovery/DiscoveryTaskScheduler.h"

#include <gtest/gtest.h>

#include <future>
#include <latch>
#include <stdexcept>

#include "discovery/testing/NetworkFixture.h"
#include "nmea/devices/NmeaDeviceInfoMap.h"
#include "nmea/devices/testing/IdentityFrames.h"

namespace Pelorvane::Discovery {
namespace {

using namespace testing;
using Simulator::GatewayDevice;

// True only while each byte of the record is 0xFF, the state in which a reply stays when its
// command was not sent. Looking at the raw bytes checks the whole record without naming its
// fields, so one helper serves every reply type.
template <class Record>
bool allOnes(const Record& r) {
  const auto* p = reinterpret_cast<const uint8_t*>(&r);
  for (size_t i = 0; i < sizeof r; ++i) {
    if (p[i] != 0xFF) return false;
  }
  return true;
}

// Gives each test a started scheduler with Rx-All still off and no hold set. A scheduler starts
// stopped and would refuse all work, hence the start here.
class SchedulerTest : public NetworkFixture {
 protected:
  void SetUp() override {
    NetworkFixture::SetUp();
    addNodes();
    scheduler = std::make_unique<DiscoveryTaskScheduler>(runtime, clock);
    scheduler->start();
  }
  void TearDown() override {
    // The scheduler goes first, because the runtime it was given has to outlive it.
    scheduler.reset();
    NetworkFixture::TearDown();
  }
  std::unique_ptr<DiscoveryTaskScheduler> scheduler;
};

TEST_F(SchedulerTest, NodeCommandsNeedTheBusPassedThrough) {
  DecodeCANConfig_s can;
  // 0x23 is a node behind the gateway, so with Rx-All off this call and the three after it are
  // refused with the same code, whether they read, write or send a group function.
  EXPECT_EQ(scheduler->fetchCANConfig(0x23, can), ZVR_COMMAND_TIMEOUT);
  EXPECT_TRUE(allOnes(can));
  DecodeOperatingMode_s mode;
  EXPECT_EQ(scheduler->writeOperatingMode(0x23, OPMODE_CONVERT, mode), ZVR_COMMAND_TIMEOUT);
  EXPECT_EQ(scheduler->writeN2kComplexCommand(3, 126208, 0x23, 0, nullptr), ZVR_COMMAND_TIMEOUT);
  DecodeArrayU8_s codes;
  EXPECT_EQ(scheduler->fetchPortPCodes(0x23, codes), ZVR_COMMAND_TIMEOUT);
  sync();
  EXPECT_EQ(gateway.nodeRequestCount(0x23), 0u) << "nothing reached the node";
  EXPECT_TRUE(gateway.groupFunctions().empty());

  scheduler->setRxAll(true);
  ASSERT_EQ(scheduler->fetchCANConfig(0x23, can), 0);
  EXPECT_EQ(gateway.nodeRequestCount(0x23), 1u);
  EXPECT_EQ(scheduler->fetchCANConfig(254, can), 0) << "the gateway itself needs no Rx-All";
  ASSERT_EQ(scheduler->fetchPortPCodes(0x23, codes), 0);
  EXPECT_EQ(std::vector<uint8_t>(codes.data, codes.data + codes.count),
            (std::vector<uint8_t>{1, 0, 2, 1}));
  DecodePortBaudrate_s baud;
  ASSERT_EQ(scheduler->fetchBaudRate(0x23, 1, baud), 0);
  EXPECT_EQ(baud.storeBaud, 38400u);
  // CAN settings, P-codes and baud rate make three. The four refused calls added nothing, and the
  // fetch from 254 went to the gateway itself.
  EXPECT_EQ(gateway.nodeRequestCount(0x23), 3u);
  // The node's acknowledgement is a plain NMEA 2000 message, not a tunnelled reply.
  const uint8_t command[] = {1, 0x16, 0xF0, 0x01, 0xF8, 1, 1, 6, 1, 'B', 'o', 'w', '!'};
  // The call gives 0 only once the node has acknowledged, so the new text can be checked right
  // after it.
  ASSERT_EQ(scheduler->writeN2kComplexCommand(3, 126208, 0x23, sizeof command, command), 0);
  EXPECT_EQ(gateway.nodeConfigTexts(0x23)[0], "Bow!");
}

TEST_F(SchedulerTest, HoldOffSkipsCommandsUntilItsDeadline) {
  scheduler->setBusyFor(5000);
  EXPECT_TRUE(scheduler->isBusy());
  DecodeCANConfig_s can;
  // The clock does not move until this call has returned, so a held command has to be skipped
  // rather than delayed: one that waited for the deadline would hang the test.
  auto held = std::async(std::launch::async, [&] { return scheduler->fetchCANConfig(254, can); });
  EXPECT_EQ(held.get(), ZVR_STREAM_CLOSED);
  EXPECT_TRUE(allOnes(can));
  EXPECT_EQ(gateway.requestCount(0x42), 0u);

  // The hold covers 4999 ms and has ended at exactly 5000, so the deadline itself already counts
  // as free.
  clock.advanceMs(4999);
  EXPECT_TRUE(scheduler->isBusy());
  clock.advanceMs(1);
  EXPECT_FALSE(scheduler->isBusy());
  ASSERT_EQ(scheduler->fetchCANConfig(254, can), 0);
  EXPECT_EQ(can.currentAddress, kGatewayAddress);

  scheduler->setBusyFor(5000);
  scheduler->setBusyFor(0);
  EXPECT_FALSE(scheduler->isBusy()) << "cleared at once";
}

TEST_F(SchedulerTest, RefusedArgumentsSendNothing) {
  DecodeNMEAConfigInfo_s info;
  EXPECT_EQ(scheduler->writeLocalConfigInfoField(3, "Helm", info), -2);
  DecodeArrayU8_s codes;
  // More codes than one request can carry: the write is refused whole, not cut to what would fit.
  const std::vector<uint8_t> many(224, 1);
  EXPECT_EQ(scheduler->writePortPCodes(254, many.size(), many.data(), codes), ZVR_INVALID_SIZE);
  sync();
  EXPECT_EQ(gateway.requestCount(0x43), 0u);
  EXPECT_EQ(gateway.requestCount(0x44), 0u);
  EXPECT_EQ(gateway.requestCount(0x14), 0u);

  // Valid arguments to the same two operations now succeed, which shows that the refusals left
  // nothing behind.
  const std::vector<uint8_t> three{0, 1, 1};
  ASSERT_EQ(scheduler->writePortPCodes(254, three.size(), three.data(), codes), 0);
  EXPECT_EQ(gateway.state().pcodes, three);
  ASSERT_EQ(scheduler->writeLocalConfigInfoField(2, "Helm", info), 0);
  EXPECT_STREQ(info.installation2, "Helm") << "read back after the write";
}

TEST_F(SchedulerTest, WorkItemsRunInOrderAndTheirCommandsRunInline) {
  std::vector<int> order;
  std::latch done(1);
  // Starts as a failure, so an inner command that never ran cannot pass for a success.
  int baudResult = -1;
  DecodePortBaudrate_s baud;
  ASSERT_TRUE(scheduler->enqueue([&] { order.push_back(1); }));
  ASSERT_TRUE(scheduler->enqueue([] { throw std::runtime_error("a failing item"); }));
  ASSERT_TRUE(scheduler->enqueue([&] {
    baudResult = scheduler->fetchLocalBaudRate(1, baud);  // inline: never queued behind itself
    order.push_back(2);
    done.count_down();
  }));
  // The last item counts down after its writes, so once this returns, the results can be read here
  // without a lock.
  done.wait();
  EXPECT_EQ(order, (std::vector<int>{1, 2})) << "a throwing item does not end the worker";
  EXPECT_EQ(baudResult, 0);
  EXPECT_EQ(baud.storeBaud, 38400u);
}

TEST_F(SchedulerTest, StopReleasesQueuedWorkAndRefusesLateWork) {
  // One latch tells that the worker is inside the first item, the other keeps it there, so
  // everything posted later stays queued until the stop has begun.
  std::latch entered(1);
  std::latch release(1);
  bool secondRan = false;
  ASSERT_TRUE(scheduler->enqueue([&] {
    entered.count_down();
    release.wait();
  }));
  ASSERT_TRUE(scheduler->enqueue([&] { secondRan = true; }));
  // A caller waiting on a command queued behind them.
  DecodeCANConfig_s can;
  // It is not fixed whether this call is posted before or after the stop begins. Both ways it must
  // end with ZVR_STREAM_CLOSED: released from the queue in one case, refused in the other.
  auto waiting = std::async(std::launch::async, [&] { return scheduler->fetchCANConfig(254, can); });
  entered.wait();
  // On its own thread, because stop joins the worker and the worker is still held by the latch:
  // called here, it would never return.
  auto stopping = std::async(std::launch::async, [&] { return scheduler->stop(); });
  while (scheduler->isRunning()) std::this_thread::yield();
  // Only after the scheduler reports itself stopped. Released earlier, the worker could take the
  // second item while that was still allowed.
  release.count_down();
  EXPECT_EQ(stopping.get(), 0);
  EXPECT_FALSE(secondRan) << "queued before the stop, skipped after it";
  EXPECT_EQ(waiting.get(), ZVR_STREAM_CLOSED) << "released, not left waiting";

  EXPECT_FALSE(scheduler->enqueue([] {}));
  EXPECT_EQ(scheduler->fetchCANConfig(254, can), ZVR_STREAM_CLOSED);
  EXPECT_FALSE(scheduler->requestHardwareInfo(kMakerNode, 35, nullptr));
  sync();
  EXPECT_EQ(gateway.requestCount(0x42), 0u);

  scheduler->start();
  EXPECT_EQ(scheduler->fetchCANConfig(254, can), 0) << "started again";
}

TEST_F(SchedulerTest, HardwareRequestsReportAnswersAndFailuresToTheMap) {
  NmeaDeviceInfoMap map;
  // Both devices are made known by their address claims first, so that the map has an entry to
  // hold each answer or failure.
  map.onN2kMessage(Pelorvane::testing::addressClaimFrame(kMakerNode, 35));
  map.onN2kMessage(Pelorvane::testing::addressClaimFrame(makeName(0x99, 273, 0, 1, 1), 37));
  EXPECT_FALSE(scheduler->requestHardwareInfo(kMakerNode, 35, &map)) << "not without Rx-All";
  scheduler->setRxAll(true);
  ASSERT_TRUE(scheduler->requestHardwareInfo(kMakerNode, 35, &map));
  // Nobody answers at 37.
  ASSERT_TRUE(scheduler->requestHardwareInfo(makeName(0x99, 273, 0, 1, 1), 37, &map));
  // Posted behind both requests on the one worker, so when it runs they have finished, the
  // unanswered one included.
  std::latch done(1);
  ASSERT_TRUE(scheduler->enqueue([&] { done.count_down(); }));
  done.wait();
  const auto node = map.findDevice(kMakerNode);
  EXPECT_EQ(node->getHardwareInfoState(), kItemValid);
  EXPECT_EQ(node->getHardwareInfo().getModelId(), kMakerNodeModel);
  EXPECT_EQ(map.findDevice(makeName(0x99, 273, 0, 1, 1))->getHardwareInfoState(), kItemFailed)
      << "a request without an answer is reported, not left requested";
}

}  // namespace
}  // namespace Pelorvane::Discovery
