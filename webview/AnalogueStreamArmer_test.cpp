// What the armer sends for each request, against a recording command function and fixture
// inventories in a real store.
#include "webview/AnalogueStreamArmer.h"

#include <gtest/gtest.h>

#include <mutex>

#include "webview/AnalogueInventoryStore.h"
#include "webview/testing/WebTestClient.h"

namespace Pelorvane::Quayset {
namespace {

using Pelorvane::testing::waitUntil;
using Cmd = AnalogueStreamCommand;

constexpr SystemStatusDeviceId kD1{7, 100};
constexpr SystemStatusDeviceId kD2{7, 200};

// The defaults describe an acquired plain channel, so a fixture spells out just what differs: {3}
// is channel 3, and {5, 0, 0x09, 6} is a gauge on channel 5 whose current is channel 6.
struct Channel {
  uint8_t id;
  uint8_t unit = 1;
  uint8_t flags = 0x01;  // configured, acquired
  uint8_t paired = 255;
};

// Registers the device, then applies its inventory. The received count has to match the slots
// filled below, and the order of the list is the order of the reply.
void addDevice(AnalogueInventoryStore& store, SystemStatusDeviceId id,
               const std::vector<Channel>& channels, uint8_t streamAll) {
  store.updateDevice(id, "JQA-1", 1);
  DecodeAnlgChannelInventory_s reply{};
  reply.received = static_cast<uint8_t>(channels.size());
  for (size_t i = 0; i < channels.size(); ++i) {
    reply.channels[i].channelId = channels[i].id;
    reply.channels[i].unitType = channels[i].unit;
    reply.channels[i].flags = channels[i].flags;
    reply.channels[i].pairedChannelId = channels[i].paired;
  }
  // ASSERT needs a void function and on failure leaves this helper alone: SetUp() carries on,
  // though the test is already marked as failed.
  ASSERT_TRUE(store.applyChannelInventory(id, reply, streamAll));
}

// The request is always active; the tests write an inactive one as AnalogueStreamRequest{}.
AnalogueStreamRequest request(SystemStatusDeviceId device, bool perChannel, uint8_t channel,
                              bool graph) {
  return {device, true, perChannel, channel, graph};
}

Cmd on(SystemStatusDeviceId d, uint8_t mode, uint8_t channel) { return {d, mode, channel, 1}; }
Cmd off(SystemStatusDeviceId d, uint8_t mode, uint8_t channel) { return {d, mode, channel, 0}; }

class ArmerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // D1 streams all; channel 3 plain, gauges 5 (with 6, current) and 10 (with 11).
    addDevice(store, kD1, {{3}, {4}, {5, 0, 0x09, 6}, {6}, {10, 0, 0x09, 11}, {11}, {12, 1, 0x11}},
              kStreamAllYes);
    // D2 cannot: channels 1 and 5 acquired, 2 not.
    addDevice(store, kD2, {{1}, {2, 1, 0x11}, {5}}, kStreamAllNo);
  }
  // Empties the record as it hands it over, so an expectation covers the commands sent since the
  // previous take(). It locks because after start() commands can come from another thread.
  std::vector<Cmd> take() {
    std::lock_guard lock(mutex);
    return std::exchange(sent, {});
  }
  // The commands one request gives.
  std::vector<Cmd> apply(const AnalogueStreamRequest& r) {
    // Calling reconcile() here keeps the work on the test's own thread, so the record is complete
    // on return and no waiting is needed.
    armer.submitRequest(r);
    armer.reconcile();
    return take();
  }

  AnalogueInventoryStore store;
  std::mutex mutex;
  std::vector<Cmd> sent;
  // Counts down with each refusal: 1 refuses the first arm of that pair and accepts the second.
  std::map<std::pair<uint8_t, uint8_t>, int> failing;  // (mode, channel) -> arms to refuse
  bool refuseDisarms = false;
  // Declared last and so destroyed first, while the store, the mutex and the record that its
  // command function uses still exist.
  AnalogueStreamArmer armer{&store, [this](const Cmd& c) {
                              std::lock_guard lock(mutex);
                              // Recorded before the result is chosen, so a refused command shows
                              // up in take() as well.
                              sent.push_back(c);
                              if (c.enable == 0) return refuseDisarms ? -2990 : 0;
                              // For a pair that no test has set, operator[] adds a zero, which
                              // means the arm is accepted.
                              int& fails = failing[{c.mode, c.channel}];
                              if (fails == 0) return 0;
                              --fails;
                              return -2990;
                            }};
};

// One armer runs through all steps, so each list is the difference from the state the step before
// left, and moving a step changes the lists after it. Vectors compare in order, which also pins
// disarms before arms.
TEST_F(ArmerTest, EachRequestIssuesOnlyTheDifferenceDisarmsFirst) {
  struct Step {
    const char* what;
    AnalogueStreamRequest request;
    std::vector<Cmd> commands;
  };
  // Channel 6 belongs to the pair of channel 5, the first gauge of D1, so asking for 6 arms pair
  // 1; channel 10 gives pair 2 in the same way. D2 cannot stream all, so "all channels" there
  // becomes one arm per acquired channel, 1 and 5.
  const Step steps[] = {
      {"all channels with a graph on a device that streams all",
       request(kD1, false, 3, true),
       {on(kD1, Cmd::kStreamAll, 0), on(kD1, Cmd::kWaveform, 3)}},
      {"the same again", request(kD1, false, 3, true), {}},
      {"nobody watches",
       AnalogueStreamRequest{},
       {off(kD1, Cmd::kStreamAll, 0), off(kD1, Cmd::kWaveform, 3)}},
      {"inactive again, other fields", AnalogueStreamRequest{kD2, false, false, 4, true}, {}},
      {"channel 4 alone", request(kD1, true, 4, false), {on(kD1, Cmd::kChannel, 4)}},
      {"channel 4 to 6 (6 is gauge 1's current)",
       request(kD1, true, 6, false),
       {off(kD1, Cmd::kChannel, 4), on(kD1, Cmd::kGaugePair, 1)}},
      {"channel 3 alone",
       request(kD1, true, 3, false),
       {off(kD1, Cmd::kGaugePair, 1), on(kD1, Cmd::kChannel, 3)}},
      {"channel 3 to 4",
       request(kD1, true, 4, false),
       {off(kD1, Cmd::kChannel, 3), on(kD1, Cmd::kChannel, 4)}},
      {"gauge 2 by its first channel, graphed",
       request(kD1, true, 10, true),
       {off(kD1, Cmd::kChannel, 4), on(kD1, Cmd::kGaugePair, 2), on(kD1, Cmd::kWaveform, 10)}},
      {"to the other device, all channels",
       request(kD2, false, 255, false),
       {off(kD1, Cmd::kWaveform, 10), off(kD1, Cmd::kGaugePair, 2), on(kD2, Cmd::kChannel, 1),
        on(kD2, Cmd::kChannel, 5)}},
      {"an unacquired channel alone arms nothing",
       request(kD2, true, 2, false),
       {off(kD2, Cmd::kChannel, 1), off(kD2, Cmd::kChannel, 5)}},
      {"back to the first device streaming all",
       request(kD1, false, 255, false),
       {on(kD1, Cmd::kStreamAll, 0)}},
      {"a device the store does not hold is nobody",
       request({9, 9}, false, 255, false),
       {off(kD1, Cmd::kStreamAll, 0)}},
  };
  for (const Step& step : steps) EXPECT_EQ(apply(step.request), step.commands) << step.what;
}

TEST_F(ArmerTest, OnlyTheNewestOfSeveralRequestsIsCarriedOut) {
  // Without start() nothing runs between the two submissions, so the second replaces the first and
  // D1 gets no command at all.
  armer.submitRequest(request(kD1, true, 3, false));
  armer.submitRequest(request(kD2, true, 5, false));
  EXPECT_TRUE(armer.reconcile());
  EXPECT_EQ(take(), std::vector<Cmd>{on(kD2, Cmd::kChannel, 5)});
  EXPECT_FALSE(armer.reconcile()) << "the second task finds nothing new";
  EXPECT_TRUE(take().empty());
}

TEST_F(ArmerTest, AnArmTheDeviceRefusedIsNotArmedAndIsTriedAgain) {
  // One refusal: the first request sends both arms and keeps stream-all, the repeat sends the
  // waveform alone and succeeds.
  failing[{Cmd::kWaveform, 3}] = 1;
  EXPECT_EQ(apply(request(kD1, false, 3, true)),
            (std::vector<Cmd>{on(kD1, Cmd::kStreamAll, 0), on(kD1, Cmd::kWaveform, 3)}));
  EXPECT_EQ(armer.armedState().mdtChannel, 255) << "refused: not armed";
  EXPECT_TRUE(armer.armedState().streamAll);
  EXPECT_EQ(apply(request(kD1, false, 3, true)), std::vector<Cmd>{on(kD1, Cmd::kWaveform, 3)})
      << "the next request arms what is missing";
  // Both are disarmed, which shows that the retried waveform was recorded as armed.
  EXPECT_EQ(apply(AnalogueStreamRequest{}),
            (std::vector<Cmd>{off(kD1, Cmd::kStreamAll, 0), off(kD1, Cmd::kWaveform, 3)}));
}

TEST_F(ArmerTest, StopDisarmsWhatIsArmedBeforeTheGroupEnds) {
  armer.start();
  armer.submitRequest(request(kD1, true, 10, true));
  // Once started, the armer carries out the request without a reconcile() call here, so the test
  // has to wait for the armed state to change.
  ASSERT_TRUE(waitUntil([&] { return armer.armedState().gaugeIndex == 2; }));
  EXPECT_EQ(take(), (std::vector<Cmd>{on(kD1, Cmd::kGaugePair, 2), on(kD1, Cmd::kWaveform, 10)}));
  armer.stop();
  // The disarms run in the reverse order of the arms: the waveform goes before the gauge pair.
  EXPECT_EQ(take(), (std::vector<Cmd>{off(kD1, Cmd::kWaveform, 10), off(kD1, Cmd::kGaugePair, 2)}));
  EXPECT_FALSE(armer.submitRequest(request(kD1, true, 3, false))) << "stopped: nothing queued";
  armer.stop();
  EXPECT_TRUE(take().empty()) << "a second stop sends nothing";
}

TEST_F(ArmerTest, StopGivesUpOnADeviceThatFailsADisarm) {
  armer.start();
  // D2 arms its two channels separately, which leaves stop() two disarms to send and lets the test
  // see whether it goes on after the first fails.
  armer.submitRequest(request(kD2, false, 255, true));
  ASSERT_TRUE(waitUntil([&] { return armer.armedState().channels.size() == 2; }));
  // Drops the arms, so the next take() holds just what stop() sent.
  take();
  {
    // The command function reads the flag under this mutex, possibly on another thread.
    std::lock_guard lock(mutex);
    refuseDisarms = true;
  }
  armer.stop();
  EXPECT_EQ(take(), std::vector<Cmd>{off(kD2, Cmd::kChannel, 1)}) << "channel 5 is not tried";
  // The armed state is cleared even though the device refused, so nothing counts as armed after
  // stop().
  EXPECT_EQ(armer.armedState(), ArmState{});
}

// The braces fill device, active, per-channel, channel and graph, in that order. With active false
// the other fields do not count; with it true, the graph alone is enough to tell two requests
// apart.
TEST(AnalogueStreamRequest, InactiveRequestsAreEqualWhateverElseTheyHold) {
  EXPECT_EQ((AnalogueStreamRequest{kD1, false, true, 3, true}), AnalogueStreamRequest{});
  EXPECT_NE((AnalogueStreamRequest{kD1, true, true, 3, true}),
            (AnalogueStreamRequest{kD1, true, true, 3, false}));
}

}  // namespace
}  // namespace Pelorvane::Quayset
