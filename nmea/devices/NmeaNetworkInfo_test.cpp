/*
 * Runs the network model against a recording sender and a hand-set process tick, so that request
 * times can be checked exactly. The fixture steps the model every 100 ms, and the tests change the
 * gateway mode or feed in a claim frame between runs. They cover the repeat of the claim request,
 * the modes that silence the model, and the full reset.
 */
#include "nmea/devices/NmeaNetworkInfo.h"

#include <gtest/gtest.h>

#include "foundation/Tick.h"
#include "nmea/devices/testing/IdentityFrames.h"
#include "nmea/devices/testing/RecordingNetwork.h"

namespace Pelorvane {
namespace nmea_network_info_test {

using namespace testing;

// Built field by field as an ISO NAME: identity number in the low 21 bits, manufacturer code from
// bit 21, function from bit 40, device class from bit 49, and the arbitrary address bit on top.
constexpr uint64_t kNodeName = 0x1235ULL | 273ULL << 21 | 130ULL << 40 | 25ULL << 49 | 1ULL << 63;
// Adding 7 changes only the identity number, 0x1235 to 0x123C, so the two names differ in nothing
// else.
constexpr uint64_t kLocalName = kNodeName + 7;

class NetworkInfoTest : public ::testing::Test {
 protected:
  // Steps once per 100 ms tick up to `untilMs` after the start.
  void runTicks(uint32_t untilMs) {
    // `untilMs` counts from kStart, not from the previous call. nowMs is left one tick past the
    // end, so after runTicks(1000) the next call begins at 1100.
    for (; nowMs <= kStart + untilMs; nowMs += 100) {
      setTickMs(nowMs);
      network.step(net);
    }
  }
  std::vector<uint32_t> claimTimes() const {
    std::vector<uint32_t> out;
    for (uint32_t t : net.timesOf(60928, 255)) out.push_back(t - kStart);
    return out;
  }

  static constexpr uint32_t kStart = 200000;
  uint32_t nowMs = kStart;
  // Members are initialised in the order of declaration, so this must stay above `network` for the
  // tick to be set before the model is built.
  const bool clockSet_ = (setTickMs(kStart), true);
  RecordingScheduler scheduler;
  NmeaNetworkInfo network{&scheduler};
  RecordingNetwork net;
};

TEST_F(NetworkInfoTest, AsksForClaimsEveryThreeSecondsUntilANodeAnswers) {
  runTicks(1000);
  EXPECT_TRUE(net.sent.empty()) << "idle until a gateway mode is known";
  network.setGatewayMode(2);
  runTicks(7000);
  // The tick after 3000 ms had passed since the previous request.
  EXPECT_EQ(claimTimes(), (std::vector<uint32_t>{1100, 4200}));
  EXPECT_EQ(network.claimState(), NmeaNetworkInfo::kClaimWaiting);

  network.onN2kMessage(addressClaimFrame(kNodeName, 35));
  runTicks(20000);
  EXPECT_EQ(claimTimes(), (std::vector<uint32_t>{1100, 4200})) << "no more once a node is known";
  // The service pass runs now: the node's product information was asked for.
  EXPECT_FALSE(net.timesOf(126996, 35).empty());
  EXPECT_EQ(scheduler.requests.size(), 1u) << "mode 2 lets the maker's node be asked";

  network.setGatewayMode(2);
  runTicks(20500);
  EXPECT_EQ(claimTimes().size(), 2u) << "the same mode again asks nothing";
  // The request leaves at 20600, the first tick after the change. The node is still known, so it
  // is not repeated.
  network.setGatewayMode(1);
  runTicks(21000);
  EXPECT_EQ(claimTimes().size(), 3u) << "a change of mode asks again";
}

TEST_F(NetworkInfoTest, ConvertModeEmptiesTheNetworkAndSendsNothing) {
  auto local = std::make_shared<NMEADeviceInfo>(NMEAname(kLocalName), 10, true, true, true);
  network.insertLocalDevice(local);
  EXPECT_EQ(network.map().getOwnAddress(), 10);
  network.setGatewayMode(2);
  // The node is known before the first tick, yet that tick still sends a claim request, because
  // setting the mode made one due.
  network.onN2kMessage(addressClaimFrame(kNodeName, 35));
  runTicks(500);
  const size_t sentBefore = net.sent.size();
  EXPECT_TRUE(network.consumeChanges());

  network.setGatewayMode(4);
  EXPECT_EQ(network.map().getCount(), 1u) << "the local gateway stays";
  EXPECT_FALSE(network.map().findDevice(kNodeName));
  // Emptying the network side leaves one global request in the map's list. step() returns before
  // the send pass in mode 4, so it waits there.
  ASSERT_EQ(network.map().pendingRequests().size(), 1u);
  EXPECT_EQ(network.map().pendingRequests()[0].destination(), 255);
  runTicks(5000);
  EXPECT_EQ(net.sent.size(), sentBefore) << "nothing while the gateway converts";

  network.setGatewayMode(2);
  runTicks(5400);
  // One request dates from the first change to mode 2. The other two follow the return at 5100,
  // and the run ends at 5400, before either could be repeated.
  EXPECT_EQ(net.timesOf(60928, 255).size(), 3u) << "the claim request and the queued one";
}

TEST_F(NetworkInfoTest, ResetForgetsEverything) {
  network.insertLocalDevice(
      std::make_shared<NMEADeviceInfo>(NMEAname(kLocalName), 10, true, true, true));
  network.setGatewayMode(2);
  // Mode 2 has just made a claim request due, so the idle state checked below shows that reset()
  // drops it. Unlike mode 4, reset() also removes the local device.
  network.reset();
  EXPECT_EQ(network.map().getCount(), 0u);
  EXPECT_EQ(network.gatewayMode(), 0u);
  EXPECT_EQ(network.claimState(), NmeaNetworkInfo::kClaimIdle);
}

}  // namespace
}  // namespace Pelorvane
