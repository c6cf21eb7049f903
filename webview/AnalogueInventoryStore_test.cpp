// The analogue store's rules on fixture inventories and sample messages, with times chosen to
// cross the 32-bit wrap; and its documents as texts.
#include "webview/AnalogueInventoryStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <nlohmann/json.hpp>

namespace Pelorvane {
namespace {

using nlohmann::json;

constexpr SystemStatusDeviceId kDevice{4, 123456};
// Adding 4096 or more passes zero: kNearWrap + 5000 is 904 as a 32-bit number, so a plain
// comparison of two such times would take the later one for the earlier.
constexpr uint32_t kNearWrap = 0xFFFFF000u;  // 4096 ms before the wrap

struct ChannelSpec {
  uint8_t id;
  uint8_t unit;
  uint8_t flags;
  uint8_t paired = 255;
};

DecodeAnlgChannelInventory_s inventory(const std::vector<ChannelSpec>& channels) {
  DecodeAnlgChannelInventory_s reply{};
  reply.ack.header.modelId = kDevice.modelId;
  reply.ack.header.serialId = kDevice.serialId;
  // A reply holds at most 48 records whatever count it claims.
  reply.total = reply.received = static_cast<uint8_t>(channels.size());
  // Sixty specs give a claimed count of 60 but only 48 filled records; without the bound the loop
  // would write past the reply's array.
  for (size_t i = 0; i < std::min<size_t>(channels.size(), kAnlgChannelInventoryMax); ++i) {
    AnlgChannelEntry_s& e = reply.channels[i];
    e.channelId = channels[i].id;
    e.unitType = channels[i].unit;
    e.flags = channels[i].flags;
    e.pairedChannelId = channels[i].paired;
    e.adcId = 255;
    std::snprintf(e.name, sizeof e.name, "Input %u", channels[i].id);
  }
  return reply;
}

// Only the voltage block is filled: 100 / 8 gives 12.5 counts. The current divisor stays 0 from
// the value initialisation, so a reading made from this sample must show null current counts
// instead of the result of a division by zero.
DecodeAnalogueSampleReport_s sample(uint8_t gaugeId, uint8_t ifeed, uint8_t flags) {
  DecodeAnalogueSampleReport_s s{};
  s.gaugeId = gaugeId;
  s.currentFeedLevel = ifeed;
  s.validityFlags = flags;
  s.voltageAdcSum = 100;
  s.voltageDivisor = 8;
  s.senderMilliohms = 1234;
  return s;
}

// Readings as (channel, ifeed) pairs of the document, in order.
std::vector<std::pair<json, int>> readingKeys(const AnalogueInventoryStore& store, uint32_t now) {
  std::vector<std::pair<json, int>> keys;
  const std::string text = store.buildReadingsJson(kDevice, now);
  if (text.empty()) return keys;
  const json doc = json::parse(text);
  // The channel stays a json value because a reading kept under 255 is written as null, which does
  // not convert to a number.
  for (const json& r : doc["readings"]) keys.emplace_back(r["channelId"], r["ifeed"]);
  return keys;
}

// Each test gets a fresh store that already knows kDevice, with its inventory still unknown.
// Without that record samples are refused, as the last check of the gauge pair test shows for
// another device.
class AnalogueStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { store.updateDevice(kDevice, "JQA-1", kNearWrap); }
  // Gauges 3 (with 4) and 7 (with 8); 4 and 8 measure current; 5 plain; 9 not acquired.
  void gaugeInventory() {
    // Channel 3 leads gauge 1 and channel 7 leads gauge 2. A failed assertion here ends only this
    // helper, not the calling test.
    ASSERT_TRUE(store.applyChannelInventory(kDevice,
                                            inventory({{3, 0, 0x09, 4},
                                                       {4, 1, 0x01},
                                                       {5, 0, 0x01},
                                                       {7, 0, 0x09, 8},
                                                       {8, 1, 0x01},
                                                       {9, 0, 0x11}}),
                                            kStreamAllNo));
  }
  AnalogueInventoryStore store;
};

// Both limits are tried from each side: ten digits pass and eleven fail, 4294967295 passes and
// 4294967296 fails. Leading zeros are accepted, so 0000000004-7 is read as {4, 7}, which
// formatDeviceKey would write as 4-7.
TEST(DeviceKey, ParsesOnlyTwoDecimalPartsThatFitThirtyTwoBits) {
  struct Case {
    const char* text;
    std::optional<SystemStatusDeviceId> id;
  };
  const Case cases[] = {
      {"1-2", SystemStatusDeviceId{1, 2}},
      {"4294967295-0", SystemStatusDeviceId{4294967295u, 0}},
      {"0000000004-7", SystemStatusDeviceId{4, 7}},
      {"-1", std::nullopt},
      {"1-", std::nullopt},
      {"1-x", std::nullopt},
      {"4294967296-1", std::nullopt},
      {"1", std::nullopt},
      {"12345678901-1", std::nullopt},
      {"1-2-3", std::nullopt},
      {"", std::nullopt},
      {"+1-2", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parseDeviceKey(c.text), c.id) << c.text;
  EXPECT_EQ(formatDeviceKey({4, 123456}), "4-123456");
}

TEST_F(AnalogueStoreTest, InventoryKeepsFortyEightChannelsAndReadsItsFlags) {
  std::vector<ChannelSpec> sixty;
  for (uint8_t i = 0; i < 60; ++i) sixty.push_back({i, 0, static_cast<uint8_t>(i == 1 ? 0x1F : 0)});
  ASSERT_TRUE(store.applyChannelInventory(kDevice, inventory(sixty), kStreamAllYes));
  const json doc = json::parse(store.buildAnalogueJson());
  const json& device = doc["devices"][0];
  EXPECT_EQ(doc["schemaVersion"], 4);
  EXPECT_EQ(device["key"], "4-123456");
  EXPECT_EQ(device["inventoryState"], "resolved");
  EXPECT_EQ(device["streamAll"], true);
  ASSERT_EQ(device["channels"].size(), 48u);
  const json& flagged = device["channels"][1];
  EXPECT_EQ(flagged["configured"], true);
  EXPECT_EQ(flagged["hasCalibration"], true);
  EXPECT_EQ(flagged["calibrated"], true);
  EXPECT_EQ(flagged["paired"], true);
  EXPECT_EQ(flagged["acquired"], false) << "bit 4 set: not acquired";
  EXPECT_EQ(flagged["pairedChannelId"], nullptr) << "paired with 255";
  EXPECT_EQ(device["channels"][0]["acquired"], true);
  EXPECT_EQ(flagged["name"], "Input 1");
}

TEST_F(AnalogueStoreTest, GaugeIndexesCountPairedChannelsOfUnitZero) {
  gaugeInventory();
  struct Case {
    uint8_t channel;
    uint8_t gauge;
  };
  // Channel 4 gets its number through channel 3, which names it as partner. Channel 5 has unit 0
  // but no partner, and 255 is no channel, so both give 0.
  for (const Case& c : {Case{3, 1}, Case{4, 1}, Case{7, 2}, Case{8, 2}, Case{5, 0}, Case{255, 0}}) {
    EXPECT_EQ(store.gaugeIndexOf(kDevice, c.channel), c.gauge) << int(c.channel);
  }
  EXPECT_EQ(store.gaugeIndexOf({9, 9}, 3), 0) << "unknown device";
}

TEST_F(AnalogueStoreTest, GaugePairReadingsSitUnderBothChannelsByFeedAndAgeOut) {
  gaugeInventory();
  // Neither a gauge nor a channel: kept under 255 until a placed reading comes.
  ASSERT_TRUE(store.applyChannelStatus(kDevice, sample(6, 0, 0x08), kNearWrap));
  EXPECT_EQ(readingKeys(store, kNearWrap), (std::vector<std::pair<json, int>>{{nullptr, 0}}));

  // Gauge 2 is channel 7 with current channel 8; stamped just before the wrap.
  const uint32_t t0 = kNearWrap + 2000;
  ASSERT_TRUE(store.applyChannelStatus(kDevice, sample(2, 1, 0x0F), t0));
  const json first = json::parse(store.buildReadingsJson(kDevice, t0))["readings"][0];
  EXPECT_EQ(first["voltageChannelId"], 7);
  EXPECT_EQ(first["currentChannelId"], 8);
  EXPECT_EQ(first["resistanceMilliOhms"], 1234);
  EXPECT_EQ(first["voltage"]["counts"], 12.5);
  EXPECT_EQ(first["current"]["counts"], nullptr) << "divisor 0";
  EXPECT_EQ(first["ifeedMode"], nullptr) << "only devices streaming all report it";

  // Ifeed 2 three seconds later (across the wrap): both feeds stay while the older is 3000 ms.
  const uint32_t t1 = t0 + 3000;
  // t1 is 904 as a number while t0 is close to the maximum, yet the unsigned difference is 3000.
  // That equals the prune limit, and an entry goes only when its age exceeds it.
  ASSERT_TRUE(store.applyChannelStatus(kDevice, sample(2, 2, 0x0F), t1));
  EXPECT_EQ(readingKeys(store, t1),
            (std::vector<std::pair<json, int>>{{7, 1}, {7, 2}, {8, 1}, {8, 2}}));
  // One more millisecond and a new ifeed-2 reading prunes the ifeed-1 entries.
  ASSERT_TRUE(store.applyChannelStatus(kDevice, sample(2, 2, 0x0F), t1 + 1));
  // A reading replaces the one with the same channel and feed, so feed 2 is fresh again while feed
  // 1 is now 3001 ms old.
  EXPECT_EQ(readingKeys(store, t1 + 1), (std::vector<std::pair<json, int>>{{7, 2}, {8, 2}}));

  // A plain reading goes under its gauge id with no current channel.
  ASSERT_TRUE(store.applyChannelStatus(kDevice, sample(5, 3, 0x07), t1 + 2));
  // Channel 5 sorts before 7 and 8, so index 0 is the new plain reading even while the gauge's
  // entries remain.
  const json plain = json::parse(store.buildReadingsJson(kDevice, t1 + 2))["readings"][0];
  EXPECT_EQ(plain["channelId"], 5);
  EXPECT_EQ(plain["ifeed"], 3);
  EXPECT_EQ(plain["currentChannelId"], nullptr);
  EXPECT_FALSE(store.applyChannelStatus({1, 1}, sample(5, 0, 0), t1)) << "unknown device";
}

TEST_F(AnalogueStoreTest, ReadingsGoStaleAfterThreeSecondsAcrossTheWrap) {
  gaugeInventory();
  const uint32_t t = kNearWrap + 4000;  // 96 ms before the wrap
  ASSERT_TRUE(store.applyChannelStatus(kDevice, sample(5, 0, 0x01), t));
  auto stale = [&](uint32_t now) {
    return json::parse(store.buildReadingsJson(kDevice, now))["readings"][0]["stale"].get<bool>();
  };
  EXPECT_FALSE(stale(t + 3000));
  EXPECT_TRUE(stale(t + 3001)) << "3001 ms after, on the far side of the wrap";
  // The unsigned difference here is 4294967291, which taken as an age would make a brand-new
  // reading look weeks old.
  EXPECT_FALSE(stale(t - 5)) << "a time before the reading is age 0";
}

TEST_F(AnalogueStoreTest, InventoryRetriesFallDueAcrossTheWrap) {
  const SystemStatusDeviceId second{4, 999999};
  store.updateDevice(second, "", kNearWrap);
  // Taking an inventory marks it pending, which is why the same call at the same time moves on to
  // the second device and then finds none.
  EXPECT_EQ(store.takeNextInventoryFetch(kNearWrap), kDevice) << "first in id order";
  EXPECT_EQ(store.takeNextInventoryFetch(kNearWrap), second);
  EXPECT_EQ(store.takeNextInventoryFetch(kNearWrap), std::nullopt) << "both pending";
  const uint32_t retry = kNearWrap + 10000;  // past the wrap
  // The retry time is 5904 as a number, so compared plainly it would already look past at
  // kNearWrap. The deferral also turns pending back into unknown, without which the device would
  // not be offered again.
  store.deferInventoryFetch(kDevice, retry);
  EXPECT_EQ(store.takeNextInventoryFetch(kNearWrap + 9999), std::nullopt);
  EXPECT_EQ(store.takeNextInventoryFetch(retry), kDevice);
  store.markInventoryUnavailable(second);
  store.deferInventoryFetch({1, 1}, 0);  // unknown: nothing
  // The first device is pending since the last take and the second is out for good, so waiting
  // longer brings nothing.
  EXPECT_EQ(store.takeNextInventoryFetch(retry + 100000), std::nullopt) << "unavailable is final";
}

TEST_F(AnalogueStoreTest, WavesAreDecimatedToFiveHundredTwelveKeepingBothEnds) {
  ASSERT_TRUE(store.applyChannelInventory(kDevice, inventory({{3, 0, 0x01}}), kStreamAllNo));
  struct Case {
    size_t total;
    size_t sent;
  };
  uint32_t seq = 0;
  for (const Case& c : {Case{1000, 512}, Case{512, 512}, Case{513, 512}, Case{3, 3}}) {
    std::vector<double> samples(c.total);
    // Each sample holds its own index, so the values sent tell which source samples were kept.
    for (size_t i = 0; i < c.total; ++i) samples[i] = static_cast<double>(i);
    ASSERT_TRUE(store.applyMdtReadings(kDevice, 2, 1000, samples, kNearWrap));
    const json wave = json::parse(store.buildWaveJson(kDevice));
    EXPECT_EQ(wave["seq"], ++seq) << "the first wave has seq 1";
    EXPECT_EQ(wave["totalSamples"], c.total);
    ASSERT_EQ(wave["samples"].size(), c.sent) << c.total;
    EXPECT_EQ(wave["samples"].front(), 0.0);
    EXPECT_EQ(wave["samples"].back(), static_cast<double>(c.total - 1));
    if (c.total == 1000) {
      // 512 kept samples span 511 steps, so step 1 falls at 999 / 511, about 1.95, and is cut down
      // to index 1 instead of rounded to 2.
      EXPECT_EQ(wave["samples"][1], 1.0) << "1 x 999 / 511";
    }
    EXPECT_EQ(wave["rangeMin"], 0.0) << "no such channel: the samples' range";
    EXPECT_EQ(wave["rangeMax"], static_cast<double>(c.total - 1));
  }
}

TEST_F(AnalogueStoreTest, WaveRangeComesFromTheChannelInItsUnit) {
  DecodeAnlgChannelInventory_s reply = inventory({{3, 0, 0x01}});
  reply.channels[0].rangeMin = 0;
  reply.channels[0].rangeMax = 500;
  // 500 with exponent -1 is 500 x 0.1 = 50, although the samples reach only 2; the channel's range
  // wins when the channel is known.
  reply.channels[0].unitExponent = -1;
  ASSERT_TRUE(store.applyChannelInventory(kDevice, reply, kStreamAllNo));
  ASSERT_TRUE(store.applyMdtReadings(kDevice, 3, 250, {1.0, 2.0}, kNearWrap));
  // The whole text is compared: nlohmann::json writes object keys in alphabetical order and keeps
  // the .0 of whole doubles.
  EXPECT_EQ(store.buildWaveJson(kDevice),
            R"({"channelId":3,"deviceKey":"4-123456","rangeMax":50.0,"rangeMin":0.0,)"
            R"("samplePeriodNs":250,"samples":[1.0,2.0],"seq":1,"totalSamples":2})");
}

TEST_F(AnalogueStoreTest, ARecordThatLeavesStartsAgainFromDefaults) {
  gaugeInventory();
  ASSERT_TRUE(store.applyMdtReadings(kDevice, 3, 250, {1.0}, kNearWrap));
  EXPECT_EQ(store.removeDevicesNotIn({}), 1u);
  EXPECT_EQ(store.buildAnalogueJson(), R"({"devices":[],"schemaVersion":4})");
  // The same id comes back as a new record, so the wave, the six channels and the earlier answer
  // about streaming all must be gone.
  store.updateDevice(kDevice, "", kNearWrap);
  EXPECT_EQ(store.buildWaveJson(kDevice), "");
  EXPECT_EQ(store.buildAnalogueJson(),
            R"({"devices":[{"channels":[],"inventoryState":"unknown","key":"4-123456",)"
            R"("model":"","modelId":4,"serialId":123456,"streamAll":null}],"schemaVersion":4})");
}

}  // namespace
}  // namespace Pelorvane
