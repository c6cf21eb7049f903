// Port labels, analogue streams and instancing end to end: the simulated gateway on a
// pseudo-terminal, the controllers, the stores with their fetchers, armer and refreshers wired as
// the application wires them, and our own WebSocket browsers. The test runs each pump and each
// refresher tick itself.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "commands/IRuntime.h"
#include "controllers/WebDeviceCommands.h"
#include "webview/AnalogueInventoryStore.h"
#include "webview/AnalogueRefreshers.h"
#include "webview/AnalogueStreamArmer.h"
#include "webview/InstanceInventoryObserver.h"
#include "webview/InventoryFetchers.h"
#include "webview/PgnInstanceFields.h"
#include "webview/WebDataView.h"
#include "webview/testing/BridgeFixture.h"

namespace Pelorvane::Quayset {
namespace {

using nlohmann::json;
using Pelorvane::testing::waitUntil;
using Pelorvane::testing::WsTestClient;
using Simulator::AnalogueRequestSeen;

// Drives the gateway side and the browser side together and compares the requests the gateway
// received, the state of the stores and the JSON documents the browsers got. Reports and samples
// travel from the gateway into a store, and a bridge pump turns store changes into documents;
// browser commands go the other way, through the bridge to an armer or an instance writer. Fetches
// and arming finish in their own time, so the tests wait for them to be idle before they count
// requests. Fixtures that register their members with the application or the runtime take them out
// again before the base fixture is torn down.
constexpr uint8_t kPortInventory = 0x1B;
const SystemStatusDeviceId kGatewayId{Discovery::testing::kGatewayModel,
                                      Discovery::testing::kGatewaySerial};

uint32_t low32(WaitClock& clock) {
  return static_cast<uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(clock.now().time_since_epoch())
          .count());
}

class PortLabelTest : public Testing::BridgeFixture {
 protected:
  void SetUp() override {
    BridgeFixture::SetUp();
    fetcher.start();
    app().setPortInventory(&status, &fetcher);
  }
  // Undoes SetUp in reverse: the application forgets the fetcher before it stops, because the
  // fetcher belongs to this fixture and is destroyed ahead of the base class members.
  void TearDown() override {
    app().setPortInventory(nullptr, nullptr);
    fetcher.stop();
    BridgeFixture::TearDown();
  }
  void setSoftwareVersion(const std::string& version) {
    Simulator::GatewayProductInfo product;
    product.softwareVersion = version;
    gateway.setProductInfo(product);
  }
  // One two-port report, taken in and its fetch (if any) done.
  void report() {
    // A failed ASSERT leaves this helper but not the test that called it, so the caller's later
    // expectations still run.
    ASSERT_TRUE(gateway.sendSystemStatus({10, 0, 0, 0, 0, 0, 20, 0, 0, 0, 0, 0}, 2));
    sync();
    // Without this wait a request still under way could be missing from the counts the tests read
    // straight after a report.
    ASSERT_TRUE(waitUntil([&] { return !fetcher.isBusy(); }));
  }
  // Pumps first so that a pending change is sent, then returns the first entry for the gateway in
  // the frames received. The result is a null json when no document lists it.
  json statusDevice() {
    bridge->pump();
    for (const json& doc : payloads(received(browser), "systemStatus")) {
      for (const json& device : doc["devices"]) {
        if (device["key"] == kGatewayId.text()) return device;
      }
    }
    return {};
  }
  std::vector<std::string> labels(const json& device) {
    std::vector<std::string> out;
    for (const json& port : device["ports"]) out.push_back(port["label"]);
    return out;
  }

  // Counts runs of the fetch callback, not requests on the wire: a version that is too old gives 1
  // here and 0 at the gateway. It is declared before the fetcher, so it is destroyed after it.
  std::atomic<int> fetches{0};
  // The last callback is the fetcher's time source. It reads the stepped clock, so advancing
  // timers is what lets a retry wait run out.
  PortInventoryFetcher fetcher{
      &status,
      [this](const SystemStatusDeviceId& id, DecodePortInventory_s& reply) {
        ++fetches;
        return fetchPortInventory(runtimeManager, id, reply);
      },
      [this] { return low32(timers); }};
  WsTestClient browser;
};

TEST_F(PortLabelTest, TheFirstReportBringsThePortNamesOnce) {
  setSoftwareVersion("1.000,3.107");
  openPort();
  connect(browser);
  // The version has to be known before the first report. An unknown one puts the fetch off for ten
  // seconds, and the single request expected below would not come. The text "1.000,3.107" is read
  // as 3107, from the number after the comma.
  ASSERT_TRUE(tickUntil([&] {
    auto gatewayDevice = findSerialDeviceById(runtimeManager, kGatewayId);
    return gatewayDevice && gatewayDevice->getProductInfo().getFirmwareVersion() == 3107;
  }));
  report();
  EXPECT_EQ(gateway.requestCount(kPortInventory), 1u);
  const json device = statusDevice();
  EXPECT_EQ(labels(device), (std::vector<std::string>{"CAN", "HOST"}));
  EXPECT_EQ(device["labelsResolved"], true);
  report();
  EXPECT_EQ(gateway.requestCount(kPortInventory), 1u) << "resolved: not asked again";
}

// The reply carries the wanted serial plus one, so its names must not be taken over. The labels
// stay at their defaults and labelsResolved stays false.
TEST_F(PortLabelTest, AnAnswerForAnotherSerialKeepsTheDefaultLabelsForGood) {
  setSoftwareVersion("1.000,3.107");
  gateway.answerWithSerial(kPortInventory, kGatewayId.serialId + 1);
  openPort();
  connect(browser);
  ASSERT_TRUE(tickUntil([&] {
    auto gatewayDevice = findSerialDeviceById(runtimeManager, kGatewayId);
    return gatewayDevice && gatewayDevice->getProductInfo().getFirmwareVersion() == 3107;
  }));
  report();
  // Twice the 10000 ms after which an unknown version is tried again, so the count of 1 below
  // shows that the fetcher has given up and is not merely waiting.
  timers.advance(std::chrono::milliseconds(20000));
  report();
  EXPECT_EQ(gateway.requestCount(kPortInventory), 1u);
  EXPECT_EQ(fetches, 1);
  const json device = statusDevice();
  EXPECT_EQ(labels(device), (std::vector<std::string>{"CAN", "Buffer 1"}));
  EXPECT_EQ(device["labelsResolved"], false);
}

// 3106 is the last version before 3107, the one the tests above get port names from. The callback
// runs once and fails without sending a request, and that failure is final even 20 seconds later.
TEST_F(PortLabelTest, AVersionBeforePortNamesIsNeverAsked) {
  setSoftwareVersion("1.000,3.106");
  openPort();
  ASSERT_TRUE(tickUntil([&] {
    auto gatewayDevice = findSerialDeviceById(runtimeManager, kGatewayId);
    return gatewayDevice && gatewayDevice->getProductInfo().getFirmwareVersion() == 3106;
  }));
  report();
  timers.advance(std::chrono::milliseconds(20000));
  report();
  EXPECT_EQ(fetches, 1) << "given up after the first";
  EXPECT_EQ(gateway.requestCount(kPortInventory), 0u);
}

TEST_F(PortLabelTest, AnUnknownVersionIsTriedAgainTenSecondsLaterAcrossTheWrap) {
  openPort();  // the simulated gateway's version text has no second number
  // The first report comes 4 s before the milliseconds wrap.
  timers.advance(std::chrono::milliseconds((uint64_t{1} << 32) - 4000 - low32(timers)));
  report();
  EXPECT_EQ(fetches, 1);
  // The 32-bit clock has now wrapped and reads 5999, far below the 4294963296 of the first try. A
  // plain comparison of the two readings would go wrong here; the unsigned difference is still
  // 9999.
  timers.advance(std::chrono::milliseconds(9999));
  report();
  EXPECT_EQ(fetches, 1) << "9999 ms later: not yet";
  // The clock reads 6000, and 6000 - 4294963296 modulo 2^32 is exactly 10000, so the wait ends on
  // this millisecond and not after it.
  timers.advance(std::chrono::milliseconds(1));
  report();
  EXPECT_EQ(fetches, 2) << "10000 ms later, past the wrap";
  EXPECT_EQ(gateway.requestCount(kPortInventory), 0u);
}

// All five members work on the one store: the refresher lists devices in it, the fetcher fills in
// their channels, the MDT observer brings in readings and waves, and the armer looks up there what
// a browser's choice requires. The bridge reads the same store for its documents.
class AnalogueStreamTest : public Testing::BridgeFixture {
 protected:
  void SetUp() override {
    BridgeFixture::SetUp();
    Simulator::GatewayState state = gateway.state();
    // Channel 3 is the one that is not acquired, so it must appear in the inventory but be left
    // out of arming and readings. Channels 4 and 5 form the gauge that the per-channel test arms
    // as a pair.
    state.channels = {{.id = 1,
                       .unitType = 0,
                       .flags = 0x01,
                       .exponent = 0,
                       .rangeMax = 4096,
                       .name = "Oil pressure"},
                      {.id = 2, .unitType = 1, .flags = 0x01, .name = "Feed"},
                      {.id = 3, .unitType = 0, .flags = 0x11, .name = "Spare"},
                      // A gauge: sender voltage on 4, its current on 5.
                      {.id = 4, .unitType = 0, .flags = 0x09, .paired = 5, .name = "Fuel"},
                      {.id = 5, .unitType = 1, .flags = 0x01, .name = "Fuel feed"}};
    gateway.setState(state);
    Simulator::AnalogueSamples samples;
    // Each sample equals its own index, so the first and last values of a thinned wave show which
    // samples were kept.
    for (uint16_t i = 0; i < 1000; ++i) samples.raw.push_back(i);
    samples.rangeMaximum = 4096;  // 12 bits: a sample's value is its raw count
    samples.samplePeriodNs = 250000;
    gateway.withStore(
        [&](Simulator::ProgramStore& store) { store.setAnalogueSamples(1, samples); });
    IRuntime* runtime = runtimeManager->getOrCreateSerialRuntime();
    // Naming the IMDT base selects the addObserver meant here. InstancingTest registers its
    // observer through the INMEA2k base of the same runtime.
    IMDT& mdt = *runtime;
    ASSERT_EQ(mdt.addObserver(&mdtObserver), 0);
    fetcher.start();
    armer.start();
    app().setAnalogueInventory(&analogue);
    bridge->setAnalogueSource(
        &analogue, [this](const AnalogueStreamRequest& request) { armer.submitRequest(request); });
  }
  // The observer is taken off the runtime and both workers are stopped while the runtime manager
  // is still there, since their callbacks use it and this fixture's store.
  void TearDown() override {
    app().setAnalogueInventory(nullptr);
    IMDT& mdt = *runtimeManager->getOrCreateSerialRuntime();
    mdt.removeObserver(&mdtObserver);
    fetcher.stop();
    armer.stop();
    BridgeFixture::TearDown();
  }
  // The gateway listed and its inventory read (with the stream-all probe).
  void discoverInventory() {
    openPort();
    ASSERT_TRUE(
        tickUntil([&] { return findSerialDeviceById(runtimeManager, kGatewayId) != nullptr; }));
    // One tick enters the gateway in the store and sets the fetcher to work; no timer does this in
    // the tests that tick the refresher by hand.
    refresher.onTimer();
    ASSERT_TRUE(waitUntil([&] { return analogue.getStreamAll(kGatewayId) != kStreamAllUnknown; }));
    // The probe's answer may be stored before the fetcher has finished. Waiting for it to be idle
    // keeps a late request from slipping in after a test has taken its base count.
    ASSERT_TRUE(waitUntil([&] { return !fetcher.isBusy(); }));
  }
  // The requests the gateway received from `from` on, once there are `count` of them.
  std::vector<AnalogueRequestSeen> requestsFrom(size_t from, size_t count) {
    // EXPECT is used because ASSERT cannot stand in a function that returns a value. After a
    // timeout the caller still gets what did arrive, and its comparison shows the difference.
    EXPECT_TRUE(gateway.waitForAnalogueRequests(from + count, std::chrono::seconds(20)));
    EXPECT_TRUE(waitUntil([&] { return !armer.isBusy(); }));
    const auto all = gateway.analogueRequests();
    // Returns everything from that point on, not just count entries, so a surplus request makes
    // the caller's comparison fail. The min gives an empty list instead of an iterator past the
    // end when fewer than from requests came in.
    return {all.begin() + static_cast<long>(std::min(from, all.size())), all.end()};
  }

  AnalogueInventoryStore analogue;
  AnalogueInventoryFetcher fetcher{
      &analogue,
      [this](const SystemStatusDeviceId& id, DecodeAnlgChannelInventory_s& reply) {
        return fetchAnalogueInventory(runtimeManager, id, reply);
      },
      [this](const SystemStatusDeviceId& id) { return probeStreamAll(runtimeManager, id); }};
  AnalogueMdtObserver mdtObserver{&analogue};
  // The command runner is handed the MDT observer, which is why the observer is declared first: it
  // exists before the armer and is destroyed after it.
  AnalogueStreamArmer armer{&analogue, [this](const AnalogueStreamCommand& c) {
                              return runAnalogueStreamCommand(runtimeManager, mdtObserver, c);
                            }};
  AnalogueDeviceRefresher refresher{runtimeManager, &analogue, &fetcher};
};

// On and off differ in the last byte alone. The probe sends the off form, so it can find out
// whether the device accepts the command without starting a stream.
const AnalogueRequestSeen kStreamAllOn{0x62, {3, 0, 0xFF}};
const AnalogueRequestSeen kStreamAllOff{0x62, {3, 0, 0}};
const AnalogueRequestSeen kWaveOn{0xA9, {1, 0xFF}};
// The off request has no payload and so names no channel, unlike the on request above.
const AnalogueRequestSeen kWaveOff{0xA9, {}};

TEST_F(AnalogueStreamTest, ABrowserWatchesReadingsAndAWaveUntilItLeaves) {
  discoverInventory();
  EXPECT_EQ(gateway.analogueRequests(), std::vector<AnalogueRequestSeen>{kStreamAllOff})
      << "the probe arms nothing";
  WsTestClient browser;
  connect(browser);
  bridge->pump();
  const auto inventories = payloads(received(browser), "analogue");
  ASSERT_EQ(inventories.size(), 1u);
  const json& device = inventories[0]["devices"][0];
  EXPECT_EQ(device["key"], kGatewayId.text());
  EXPECT_EQ(device["inventoryState"], "resolved");
  EXPECT_EQ(device["streamAll"], true);
  ASSERT_EQ(device["channels"].size(), 5u);
  EXPECT_EQ(device["channels"][0]["name"], "Oil pressure");
  EXPECT_EQ(device["channels"][2]["acquired"], false);

  // Skips the probe's request, so base is 1 here and the comparisons below see arming and
  // disarming only.
  const size_t base = gateway.analogueRequests().size();
  command(browser, {R"({"cmd":"analogueDevice","key":")" + kGatewayId.text() + R"("})",
                    R"({"cmd":"analogueChannel","channelId":1,"graph":true})"});
  EXPECT_EQ(requestsFrom(base, 2), (std::vector<AnalogueRequestSeen>{kStreamAllOn, kWaveOn}));
  // The transfer that answers the request is the first wave.
  ASSERT_TRUE(waitUntil([&] { return !analogue.buildWaveJson(kGatewayId).empty(); }));
  ASSERT_TRUE(gateway.sendAnalogueSamples());
  sync();
  bridge->pump();
  // Taking the frames empties the browser's queue, so they are kept in a variable and searched
  // twice. A second call here would find no wave.
  auto frames = received(browser);
  const auto readings = payloads(frames, "analogueReading");
  ASSERT_EQ(readings.size(), 1u);
  EXPECT_EQ(readings[0]["deviceKey"], kGatewayId.text());
  ASSERT_EQ(readings[0]["readings"].size(), 4u) << "the acquired channels 1, 2, 4 and 5";
  EXPECT_EQ(readings[0]["readings"][1]["channelId"], 2);
  EXPECT_EQ(readings[0]["readings"][1]["ifeedMode"], 0) << "a device streaming all reports it";
  const auto waves = payloads(frames, "analogueWave");
  ASSERT_EQ(waves.size(), 1u);
  EXPECT_EQ(waves[0]["seq"], 1);
  EXPECT_EQ(waves[0]["channelId"], 1);
  EXPECT_EQ(waves[0]["totalSamples"], 1000);
  EXPECT_EQ(waves[0]["samplePeriodNs"], 250000);
  // The 1000 samples are thinned to 512 with both ends kept: the first is sample 0 and the last is
  // sample 999. totalSamples and samplePeriodNs still describe the full wave, 1000 x 250000 ns =
  // 250 ms.
  ASSERT_EQ(waves[0]["samples"].size(), 512u);
  EXPECT_EQ(waves[0]["samples"].front(), 0.0);
  EXPECT_EQ(waves[0]["samples"].back(), 999.0);

  bridge->pump();
  frames = received(browser);
  EXPECT_TRUE(payloads(frames, "analogueReading").empty()) << "unchanged: not sent again";
  EXPECT_TRUE(payloads(frames, "analogueWave").empty());

  // Still armed: the next transfer is the next wave.
  ASSERT_TRUE(gateway.sendArmedTransfers());
  // The document is an empty string until a first wave exists, and json::parse throws on that. The
  // earlier wait for a non-empty document makes parsing possible here.
  ASSERT_TRUE(
      waitUntil([&] { return json::parse(analogue.buildWaveJson(kGatewayId))["seq"] == 2; }));
  bridge->pump();
  EXPECT_EQ(payloads(received(browser), "analogueWave").size(), 1u);

  // The browser leaves: nobody watches, so everything is disarmed, stream all first.
  browser.close();
  // The pump must run after the server has dropped the client; an earlier pump would still count
  // it as watching and hand over no change.
  ASSERT_TRUE(waitUntil([&] { return server.clientCount() == 0; }));
  bridge->pump();
  EXPECT_EQ(requestsFrom(base + 2, 2), (std::vector<AnalogueRequestSeen>{kStreamAllOff, kWaveOff}));
  EXPECT_FALSE(gateway.sendArmedTransfers()) << "no transfer stays armed";
  EXPECT_EQ(armer.armedState(), ArmState{});
}

TEST_F(AnalogueStreamTest, AnotherDeviceIsArmedOnlyAfterTheFirstIsDisarmed) {
  discoverInventory();
  // A second device the gateway cannot reach: its arms fail and stay unarmed.
  const SystemStatusDeviceId other{kGatewayId.modelId, 77};
  // Put into the store by hand, since the gateway does not announce it. With kStreamAllNo it would
  // be armed channel by channel, and channel 5 is its only acquired channel.
  analogue.updateDevice(other, "", 1);
  DecodeAnlgChannelInventory_s reply{};
  reply.received = 1;
  reply.channels[0].channelId = 5;
  reply.channels[0].flags = 0x01;
  ASSERT_TRUE(analogue.applyChannelInventory(other, reply, kStreamAllNo));

  WsTestClient browser;
  connect(browser);
  const size_t base = gateway.analogueRequests().size();
  command(browser, {R"({"cmd":"analogueDevice","key":")" + kGatewayId.text() + R"("})",
                    R"({"cmd":"analogueChannel","channelId":1,"graph":true})"});
  EXPECT_EQ(requestsFrom(base, 2), (std::vector<AnalogueRequestSeen>{kStreamAllOn, kWaveOn}));
  command(browser, {R"({"cmd":"analogueDevice","key":")" + other.text() + R"("})"});
  // The exact match also shows that the failed attempt on the second device reached the gateway as
  // no request at all.
  EXPECT_EQ(requestsFrom(base + 2, 2), (std::vector<AnalogueRequestSeen>{kStreamAllOff, kWaveOff}));
  const ArmState armed = armer.armedState();
  // The armer has moved on to the chosen device although nothing could be armed there, so device
  // and channels have to be checked separately.
  EXPECT_EQ(armed.device, other);
  EXPECT_TRUE(armed.channels.empty()) << "channel 5 of a device out of reach is not armed";

  // The serial runtime does not list the second device: the next tick drops it.
  refresher.onTimer();
  EXPECT_TRUE(analogue.copyDevice(kGatewayId).has_value());
  EXPECT_FALSE(analogue.copyDevice(other).has_value());
}

TEST_F(AnalogueStreamTest, ADeviceThatRefusesStreamAllIsArmedChannelByChannel) {
  // Set before discovery, because the probe during discovery is what settles stream-all for the
  // device.
  gateway.refuseStreamAll(true);
  discoverInventory();
  EXPECT_EQ(analogue.getStreamAll(kGatewayId), kStreamAllNo);
  WsTestClient browser;
  connect(browser);
  const size_t base = gateway.analogueRequests().size();
  command(browser, {R"({"cmd":"analogueDevice","key":")" + kGatewayId.text() + R"("})"});
  // One request for each acquired channel in inventory order; channel 3 is passed over.
  EXPECT_EQ(
      requestsFrom(base, 4),
      (std::vector<AnalogueRequestSeen>{
          {0x62, {0, 1, 0xFF}}, {0x62, {0, 2, 0xFF}}, {0x62, {0, 4, 0xFF}}, {0x62, {0, 5, 0xFF}}}));
  ASSERT_TRUE(gateway.sendAnalogueSamples());
  sync();
  bridge->pump();
  auto readings = payloads(received(browser), "analogueReading");
  ASSERT_EQ(readings.size(), 1u);
  EXPECT_EQ(readings[0]["readings"].size(), 4u);
  // Null rather than 0: the mode is reported when the device streams all, as in the first stream
  // test, and not when channels are armed singly.
  EXPECT_EQ(readings[0]["readings"][0]["ifeedMode"], nullptr);

  // Choosing a gauge's channel arms the gauge as a pair in place of its two channels.
  command(browser, {R"({"cmd":"analogueChannel","channelId":5})"});
  // Both single channels are switched off before the pair is switched on. Channels 1 and 2 stay
  // armed, so no request mentions them.
  EXPECT_EQ(requestsFrom(base + 4, 3),
            (std::vector<AnalogueRequestSeen>{
                {0x62, {0, 4, 0}}, {0x62, {0, 5, 0}}, {0x62, {2, 1, 0xFF}}}));
  ASSERT_TRUE(gateway.sendAnalogueSamples());
  sync();
  bridge->pump();
  // The command's own pump sent the readings again too (a new choice resends them).
  readings = payloads(received(browser), "analogueReading");
  ASSERT_EQ(readings.size(), 2u);
  std::vector<std::pair<int, int>> pairReadings;  // (channel, ifeed) of the gauge's readings
  // The last document is the one sent after the new samples; the earlier one was sent by the
  // command's pump before they came.
  for (const json& r : readings.back()["readings"]) {
    if (r["gaugePair"] == true) pairReadings.emplace_back(r["channelId"], r["ifeed"]);
  }
  EXPECT_EQ(pairReadings, (std::vector<std::pair<int, int>>{{4, 1}, {5, 1}}));
}

// Has no armer: the callback just records what the bridge hands over, so these tests see the
// bridge's choice logic without any device traffic.
class AnalogueChoiceTest : public Testing::BridgeFixture {
 protected:
  void SetUp() override {
    BridgeFixture::SetUp();
    bridge->setAnalogueSource(&analogue,
                              [this](const AnalogueStreamRequest& r) { handed.push_back(r); });
  }
  AnalogueInventoryStore analogue;
  std::vector<AnalogueStreamRequest> handed;
};

// The newest browser choice is handed to the device side, once per change.
TEST_F(AnalogueChoiceTest, TheNewestChoiceWinsAndALeavingBrowserHandsBack) {
  WsTestClient first;
  WsTestClient second;
  connect(first);
  connect(second);
  const SystemStatusDeviceId a{1, 2};
  const SystemStatusDeviceId b{3, 4};
  // One row of a sequence. The browsers' choices carry over from row to row, so a row's
  // expectation depends on all rows before it and the order cannot be changed freely.
  struct Step {
    const char* what;
    WsTestClient* browser;  // null: the second browser leaves
    std::string command;
    std::vector<AnalogueStreamRequest> handed;
  };
  // Expected fields are device, active, perChannel, channel and graph, with 255 for no channel. An
  // empty list means that the request did not change and nothing was handed over. Channel 300
  // shows this: it must become 255 and not 44, its low byte, so the request equals the one before.
  // When the second browser leaves, the first one's A returns with 255, because the channel 2 it
  // sent before choosing a device was not kept.
  const Step steps[] = {
      {"a channel before any device", &first, R"({"cmd":"analogueChannel","channelId":2})", {}},
      {"first chooses A",
       &first,
       R"({"cmd":"analogueDevice","key":"1-2"})",
       {{a, true, false, 255, false}}},
      {"second chooses B",
       &second,
       R"({"cmd":"analogueDevice","key":"3-4"})",
       {{b, true, false, 255, false}}},
      {"a channel out of range clears the graph",
       &second,
       R"({"cmd":"analogueChannel","channelId":300,"graph":true})",
       {}},
      {"a graphed channel",
       &second,
       R"({"cmd":"analogueChannel","channelId":6,"graph":true})",
       {{b, true, false, 6, true}}},
      {"per channel", &second, R"({"cmd":"analogueMode","all":false})", {{b, true, true, 6, true}}},
      {"mode without \"all\" is all",
       &second,
       R"({"cmd":"analogueMode"})",
       {{b, true, false, 6, true}}},
      {"the second leaves", nullptr, "", {{a, true, false, 255, false}}},
      {"the first clears its choice",
       &first,
       R"({"cmd":"analogueDevice","key":""})",
       {AnalogueStreamRequest{}}},
      {"a malformed key is no device", &first, R"({"cmd":"analogueDevice","key":"1-x"})", {}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    // Makes each row compare its own calls only, which is what lets an empty expectation prove
    // that nothing was handed over.
    handed.clear();
    if (step.browser == nullptr) {
      second.close();
      ASSERT_TRUE(waitUntil([&] { return server.clientCount() == 1; }));
      bridge->pump();
    } else {
      command(*step.browser, {step.command});
    }
    // Stops on a different count, so the loop below cannot index past the end of the expected
    // list.
    ASSERT_EQ(handed.size(), step.handed.size());
    for (size_t i = 0; i < handed.size(); ++i) {
      const AnalogueStreamRequest& h = handed[i];
      const AnalogueStreamRequest& e = step.handed[i];
      EXPECT_EQ(std::tie(h.device, h.active, h.perChannel, h.channel, h.graph),
                std::tie(e.device, e.active, e.perChannel, e.channel, e.graph));
    }
  }
}

TEST_F(AnalogueChoiceTest, TheInventoryGoesToAllWhenItChangesAndToARequesterOnSnapshot) {
  WsTestClient first;
  WsTestClient second;
  connect(first);
  connect(second);
  // The first pump sends the inventory although the store is still empty, so a new browser learns
  // that there are no devices.
  bridge->pump();
  EXPECT_EQ(payloads(received(first), "analogue").size(), 1u);
  EXPECT_EQ(payloads(received(second), "analogue").size(), 1u);
  bridge->pump();
  EXPECT_TRUE(payloads(received(first), "analogue").empty()) << "unchanged";
  command(first, {R"({"cmd":"snapshot"})"});
  EXPECT_EQ(payloads(received(first), "analogue").size(), 1u);
  EXPECT_TRUE(payloads(received(second), "analogue").empty());
  analogue.updateDevice({1, 2}, "KDF-1", 0);
  bridge->pump();
  const auto docs = payloads(received(second), "analogue");
  ASSERT_EQ(docs.size(), 1u);
  EXPECT_EQ(docs[0]["devices"][0]["key"], "1-2");
}

class InstancingTest : public Testing::BridgeFixture {
 protected:
  void SetUp() override {
    BridgeFixture::SetUp();
    IRuntime* runtime = runtimeManager->getOrCreateSerialRuntime();
    INMEA2k& traffic = *runtime;
    ASSERT_EQ(traffic.addObserver(&observer), 0);
    // The writer outlives this function inside the bridge. A weak pointer keeps it from extending
    // the route handler's life.
    std::weak_ptr<RouteHandler> weak = routeHandler;
    bridge->setDeviceInstanceWriter(
        [weak](uint64_t name, uint8_t instance, WebDataViewBridge::WriteDone done) {
          return writeDeviceInstanceByName(weak, name, instance, std::move(done));
        });
  }
  void TearDown() override {
    INMEA2k& traffic = *runtimeManager->getOrCreateSerialRuntime();
    traffic.removeObserver(&observer);
    BridgeFixture::TearDown();
  }
  // Conflict key -> severity of the document the browser got after a refresher tick.
  std::map<std::string, std::string> conflicts(WsTestClient& browser) {
    refresher.onTimer();
    bridge->pump();
    const auto docs = payloads(received(browser), "instancing");
    EXPECT_EQ(docs.size(), 1u) << "the document changed";
    std::map<std::string, std::string> out;
    if (docs.empty()) return out;
    for (const json& c : docs.back()["conflicts"]) out[c["key"]] = c["severity"];
    return out;
  }

  InstanceInventoryObserver observer{instances, findPgnInstanceFieldSpec};
  InstancingDeviceRefresher refresher{runtimeManager, &instances};
};

TEST_F(InstancingTest, TwoNodesSharingInstancesConflictUntilOneIsGivenANewOne) {
  addNodes();  // both with device instance 0 and system instance 0
  openPort();
  ASSERT_TRUE(tickUntil([&] {
    auto* map = routeHandler->getUnifiedDeviceMap();
    return map->findSerialDevice(Discovery::testing::kMakerNode) != nullptr &&
           map->findSerialDevice(Discovery::testing::kOtherNode) != nullptr;
  }));
  WsTestClient browser;
  connect(browser);
  // Both nodes send the same two PGNs with the same instance, which is what creates the overlap.
  // The severity then depends on the PGN: 130311 gives a warning and 129025 only an info.
  for (uint8_t address : {35, 36}) {
    ASSERT_TRUE(gateway.sendInstancedPgn(address, 130311, 0));
    ASSERT_TRUE(gateway.sendInstancedPgn(address, 129025, 0));
  }
  sync();
  EXPECT_EQ(conflicts(browser), (std::map<std::string, std::string>{{"dev-130311-0-0", "warning"},
                                                                    {"dev-129025-0-0", "info"}}));

  // The NAME is sent as 16 hex digits because it has 64 bits, and a JavaScript number is exact
  // only up to 2^53.
  const std::string node = fmt::format("{:016X}", Discovery::testing::kMakerNode);
  command(browser, {R"({"cmd":"setDeviceInstance","nameKey":")" + node + R"(","instance":9})"});
  const auto results = payloads(received(browser), "commandResult");
  ASSERT_EQ(results.size(), 1u);
  // Success here means that the write was sent. The conflict goes away later, when the node claims
  // its address with the changed NAME.
  EXPECT_EQ(results[0]["ok"], true);
  EXPECT_EQ(
      results[0]["message"],
      "Device Instance 9 sent to the device - the conflict clears once it re-announces itself");
  drainScheduler();
  // The device instance is the byte at bits 32 to 39 of the NAME: the mask clears it and 9 << 32
  // puts in the new value. The uint64_t operands are needed, as shifting a 32-bit int by 32 is
  // undefined.
  const uint64_t renamed = (Discovery::testing::kMakerNode & ~(uint64_t{0xFF} << 32)) | uint64_t{9}
                                                                                            << 32;
  ASSERT_TRUE(tickUntil([&] {
    return routeHandler->getUnifiedDeviceMap()->findSerialDevice(renamed) != nullptr;
  })) << "the node claims its address again with the new NAME";
  // The node now has instance 9 and the other still has 0, so they no longer overlap.
  EXPECT_EQ(conflicts(browser), (std::map<std::string, std::string>{}));
}

// The application's wiring on the controllers' stepped clock: once a browser is there the refresh
// timer lists the gateway, the browser's choice arms it through the pump, and taking the view down
// disarms it.
TEST_F(AnalogueStreamTest, TheWiredViewDisarmsTheDeviceWhenItIsTakenDown) {
  WebDataViewSettings settings;
  // Port 0 lets the system pick a free port; the viewer reads the real one from the view's server.
  settings.port = 0;
  // Moves the clock by one pump period before each check, so the view's timers run as long as the
  // test is waiting and stand still otherwise.
  const auto stepUntil = [&](const std::function<bool()>& done) {
    return waitUntil([&] {
      timers.advance(std::chrono::milliseconds(WebDataViewBridge::kPumpPeriodMs));
      return done();
    });
  };
  size_t base = 0;
  {
    WebDataView view(settings, routeHandler, &timers);
    ASSERT_TRUE(view.isServing());
    openPort();
    ASSERT_TRUE(
        tickUntil([&] { return findSerialDeviceById(runtimeManager, kGatewayId) != nullptr; }));
    WsTestClient viewer;
    ASSERT_EQ(viewer.connect({"127.0.0.1", view.server().port(), {}}), 101);
    // The view has its own store and armer. The fixture's members of the same kind take no part in
    // what is checked here.
    AnalogueInventoryStore& store = *view.analogueInventoryStore();
    ASSERT_TRUE(stepUntil([&] { return store.getStreamAll(kGatewayId) == kStreamAllYes; }))
        << "listed by the \"AnalogueDeviceRefresh\" timer, then read";
    // Taken after the probe, so its stream-all off is not mistaken for the disarming at the end.
    base = gateway.analogueRequests().size();
    viewer.sendText(R"({"cmd":"analogueDevice","key":")" + kGatewayId.text() + R"("})");
    ASSERT_TRUE(stepUntil([&] { return gateway.analogueRequests().size() > base; }));
    // Lets the arming finish before the scope ends, so that there is something armed for the view
    // to undo.
    ASSERT_TRUE(waitUntil([&] { return !view.analogueStreamArmer()->isBusy(); }));
  }
  // The clock is not stepped after the viewer is gone, so the off request comes from taking the
  // view down and not from a pump that noticed the browser leaving. No graph was chosen, hence no
  // wave requests.
  EXPECT_EQ(requestsFrom(base, 2), (std::vector<AnalogueRequestSeen>{kStreamAllOn, kStreamAllOff}));
}

}  // namespace
}  // namespace Pelorvane::Quayset
