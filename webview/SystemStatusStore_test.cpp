/*
 * Feeds the system status store made-up reports, parses the JSON document it builds and compares
 * the fields. Time is passed in as a plain millisecond number, so staleness and deferred fetches
 * are checked without waiting, also where a 32-bit tick count wraps. The last two tests drive the
 * port-name fetch: a device has to report first, is then handed out for fetching, and after that
 * is labelled, deferred or marked unavailable.
 */
#include "webview/SystemStatusStore.h"

#include <gtest/gtest.h>

#include <cstring>
#include <nlohmann/json.hpp>
#include <vector>

namespace Pelorvane {
namespace {

// The vector's length becomes the reported port count, so an empty vector gives a device without
// ports. The sent bandwidth is half the received one in whole numbers: 10 gives 5.
DecodeSystemStatus_s report(uint32_t model, uint32_t serial, std::vector<uint8_t> rxBandwidths) {
  DecodeSystemStatus_s r{};
  r.ack.header.modelId = model;
  r.ack.header.serialId = serial;
  r.individualCount = static_cast<uint32_t>(rxBandwidths.size());
  for (size_t i = 0; i < rxBandwidths.size(); ++i) {
    r.individual[i] = {rxBandwidths[i], 1, 2, 3, static_cast<uint8_t>(rxBandwidths[i] / 2), 5};
  }
  r.canRxErrorCount = 7;
  r.canTxErrorCount = 8;
  r.canStatus = 9;
  r.operatingMode = 512;
  return r;
}

nlohmann::json doc(const SystemStatusStore& store, uint64_t now) {
  return nlohmann::json::parse(store.buildStatusJson(now));
}

TEST(SystemStatusStore, DocumentTextForOneDevice) {
  SystemStatusStore store;
  store.updateStatus(report(12, 4000000000u, {10, 20}), "KDF-1", 1000);
  // Comparing the whole text also pins the key order and the compact form. The serial number lies
  // above the signed 32-bit range, so it shows that serials are written unsigned.
  EXPECT_EQ(
      store.buildStatusJson(1000),
      R"({"devices":[{"canRxErrors":7,"canStatus":9,"canTxErrors":8,"key":"12-4000000000",)"
      R"("labelsResolved":false,"model":"KDF-1","modelId":12,"operatingMode":512,"ports":[)"
      R"({"label":"CAN","live":{"rxBandwidth":10,"rxDropped":3,"rxFiltered":2,"rxLoading":1,)"
      R"("txBandwidth":5,"txLoading":5},"peak":{"rxBandwidth":10,"rxDropped":3,"rxFiltered":2,)"
      R"("rxLoading":1,"txBandwidth":5,"txLoading":5},"slot":0},{"label":"Buffer 1","live":)"
      R"({"rxBandwidth":20,"rxDropped":3,"rxFiltered":2,"rxLoading":1,"txBandwidth":10,)"
      R"("txLoading":5},"peak":{"rxBandwidth":20,"rxDropped":3,"rxFiltered":2,"rxLoading":1,)"
      R"("txBandwidth":10,"txLoading":5},"slot":1}],"serialId":4000000000,"stale":false}],)"
      R"("resetToken":0,"schemaVersion":1})");
}

TEST(SystemStatusStore, PeaksFollowReportsUntilReset) {
  SystemStatusStore store;
  // The highest value comes in the middle, so the live value (20) and the peak (40) end up
  // different.
  for (uint8_t bandwidth : {10, 40, 20}) store.updateStatus(report(3, 1, {bandwidth}), "", 0);
  auto port = doc(store, 0)["devices"][0]["ports"][0];
  EXPECT_EQ(port["live"]["rxBandwidth"], 20);
  EXPECT_EQ(port["peak"]["rxBandwidth"], 40);
  store.resetPeaks();
  const auto after = doc(store, 0);
  // A reset drops the peak to the present live value, not to zero, and moves the reset token from
  // 0 to 1.
  EXPECT_EQ(after["devices"][0]["ports"][0]["peak"]["rxBandwidth"], 20);
  EXPECT_EQ(after["resetToken"], 1);
}

TEST(SystemStatusStore, PortsFollowTheReportedCount) {
  SystemStatusStore store;
  store.updateStatus(report(3, 1, {50, 50, 50}), "KDF-1", 0);
  // Shrinking to two ports must forget the third with its peak of 50; otherwise the peak of 2
  // expected below, once it is back, would read 50.
  store.updateStatus(report(3, 1, {1, 1}), "", 0);
  EXPECT_EQ(doc(store, 0)["devices"][0]["ports"].size(), 2u);
  store.updateStatus(report(3, 1, {2, 2, 2}), "", 0);
  const auto device = doc(store, 0)["devices"][0];
  EXPECT_EQ(device["ports"][2]["label"], "Buffer 2");
  EXPECT_EQ(device["ports"][2]["peak"]["rxBandwidth"], 2);  // peaks start afresh
  EXPECT_EQ(device["model"], "KDF-1");                       // an empty model keeps the old one

  DecodeSystemStatus_s many = report(3, 2, {});
  many.individualCount = 40;  // cut to 16
  store.updateStatus(many, "", 0);
  // Serial 2 sorts after serial 1 of the same model, hence index 1.
  EXPECT_EQ(doc(store, 0)["devices"][1]["ports"].size(), 16u);
}

TEST(SystemStatusStore, DevicesInModelThenSerialOrder) {
  SystemStatusStore store;
  store.updateStatus(report(12, 1, {}), "", 0);
  store.updateStatus(report(3, 9, {}), "", 0);
  store.updateStatus(report(3, 2, {}), "", 0);
  std::vector<std::string> keys;
  const auto devices = doc(store, 0)["devices"];
  for (const auto& d : devices) keys.push_back(d["key"]);
  // The order is numeric: sorted as text, "12-1" would come before "3-2".
  EXPECT_EQ(keys, (std::vector<std::string>{"3-2", "3-9", "12-1"}));
}

TEST(SystemStatusStore, StaleAfterSilenceAlsoAcrossTheTickWrap) {
  struct Case {
    uint64_t reportedAt;
    uint64_t now;
    bool stale;
  };
  // The limit is 3500 ms and still counts as fresh: 4500 - 1000 = 3500 is not stale, 3501 is.
  // 0xFFFFFF00 lies 256 ms before the wrap, so the two wrapped cases have ages of 3256 and 4256
  // ms.
  const Case cases[] = {
      {1000, 4500, false},
      {1000, 4501, true},
      {0xFFFFFF00ull, 0x100000000ull + 3000, false},  // 3.26 s later, past the wrap
      {0xFFFFFF00ull, 0x100000000ull + 4000, true},
      {5000, 4000, false},  // a clock read before the report
  };
  for (const Case& c : cases) {
    SystemStatusStore store;
    store.updateStatus(report(3, 1, {}), "", c.reportedAt);
    EXPECT_EQ(doc(store, c.now)["devices"][0]["stale"], c.stale) << c.reportedAt << " " << c.now;
  }
}

TEST(SystemStatusStore, InventoryLabelsPortsOnce) {
  SystemStatusStore store;
  const SystemStatusDeviceId id{3, 1};
  DecodePortInventory_s inventory{};
  // Names for a device that has not reported yet are refused.
  EXPECT_FALSE(store.applyPortInventory(id, inventory));
  store.updateStatus(report(3, 1, {0, 0, 0}), "", 0);

  ASSERT_EQ(store.takeNextInventoryFetch(0), id);
  EXPECT_EQ(store.takeNextInventoryFetch(0), std::nullopt);  // in progress

  inventory.total = 4;
  auto name = [&](size_t i, uint8_t port, const char* text) {
    inventory.ports[i].portIndex = port;
    std::strncpy(inventory.ports[i].name, text, kPortNameSize);
  };
  // The byte E9 is "é" in Latin-1; the document has to be UTF-8, so the label is expected as the
  // two bytes C3 A9.
  name(0, 1, "NMEA\xE9");
  name(1, 5, "Far");     // no such port
  name(2, 0xFF, "None");
  name(3, 2, "");        // empty: keeps the default
  EXPECT_TRUE(store.applyPortInventory(id, inventory));
  const auto device = doc(store, 0)["devices"][0];
  EXPECT_EQ(device["ports"][0]["label"], "CAN");
  EXPECT_EQ(device["ports"][1]["label"], "NMEA\xC3\xA9");
  EXPECT_EQ(device["ports"][2]["label"], "Buffer 2");
  EXPECT_EQ(device["labelsResolved"], true);
  // Once the names are applied, the device is not handed out again.
  EXPECT_EQ(store.takeNextInventoryFetch(0), std::nullopt);
}

TEST(SystemStatusStore, DeferredFetchWaitsForItsTimeAcrossTheWrap) {
  SystemStatusStore store;
  const SystemStatusDeviceId id{3, 1};
  store.updateStatus(report(3, 1, {}), "", 0);
  const uint64_t start = 0xFFFFF000ull;  // 4096 ms before the 32-bit wrap
  ASSERT_EQ(store.takeNextInventoryFetch(start), id);
  store.deferInventoryFetch(id, start + 5000);
  // The due time, start + 5000, lies 904 ms past the wrap. One millisecond earlier nothing may be
  // handed out.
  EXPECT_EQ(store.takeNextInventoryFetch(start + 4999), std::nullopt);
  EXPECT_EQ(store.takeNextInventoryFetch(start + 5000), id);
  store.markInventoryUnavailable(id);
  store.deferInventoryFetch(id, 0);  // only a fetch in progress can be deferred
  // Marking the device unavailable ended the fetch, so the deferral to time 0 must not bring it
  // back, however late the clock.
  EXPECT_EQ(store.takeNextInventoryFetch(start + 99999), std::nullopt);
}

}  // namespace
}  // namespace Pelorvane
