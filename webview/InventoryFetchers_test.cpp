// What the analogue inventory fetcher leaves in the store for each answer of the device, with the
// fetch and probe functions standing in for the device and a clock just before the wrap.
#include "webview/InventoryFetchers.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>

#include "webview/AnalogueInventoryStore.h"
#include "webview/testing/WebTestClient.h"

namespace Pelorvane::Quayset {
namespace {

using nlohmann::json;
using Pelorvane::testing::waitUntil;

constexpr SystemStatusDeviceId kDevice{14, 1000001};
// 4096 ms before the 32-bit wrap, so the retry time kNow + 10000 comes out as 0x1710, a smaller
// number than kNow.
constexpr uint32_t kNow = 0xFFFFF000u;

TEST(AnalogueInventoryFetcher, EachAnswerLeavesTheDeviceInItsState) {
  struct Case {
    const char* what;
    std::optional<InventoryFetchResult> fetch;  // none: no fetch function
    uint32_t replySerial;
    StreamAllProbeResult probe;
    const char* state;
    json streamAll;
    bool retried;  // taken again 10000 ms later
  };
  // The probe would accept in the last four cases, yet streamAll is never true there: the fetcher
  // returns before it probes.
  const Case cases[] = {
      {"read, streams all", InventoryFetchResult::kRead, kDevice.serialId,
       StreamAllProbeResult::kAccepted, "resolved", true, false},
      {"read, cannot stream all", InventoryFetchResult::kRead, kDevice.serialId,
       StreamAllProbeResult::kRefused, "resolved", false, false},
      {"read, probe unanswered", InventoryFetchResult::kRead, kDevice.serialId,
       StreamAllProbeResult::kNoAnswer, "unknown", nullptr, true},
      {"another device answered", InventoryFetchResult::kRead, kDevice.serialId + 1,
       StreamAllProbeResult::kAccepted, "unavailable", nullptr, false},
      {"not offered", InventoryFetchResult::kUnavailable, kDevice.serialId,
       StreamAllProbeResult::kAccepted, "unavailable", false, false},
      {"not now", InventoryFetchResult::kRetryLater, kDevice.serialId,
       StreamAllProbeResult::kAccepted, "unknown", nullptr, true},
      {"no fetch function", std::nullopt, kDevice.serialId, StreamAllProbeResult::kAccepted,
       "unavailable", nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AnalogueInventoryStore store;
    // Makes the device known to the store, so that it is due for a fetch at kNow.
    store.updateDevice(kDevice, "KDF-1", kNow);
    AnalogueInventoryFetcher::FetchFunction fetch;
    // Without a fetch function the std::function stays empty, which the fetcher must report as
    // unavailable rather than call.
    if (c.fetch) {
      fetch = [&](const SystemStatusDeviceId&, DecodeAnlgChannelInventory_s& reply) {
        reply.ack.header.modelId = kDevice.modelId;
        reply.ack.header.serialId = c.replySerial;
        reply.received = 1;
        reply.channels[0].channelId = 1;
        return *c.fetch;
      };
    }
    // Declared after the store, so it is destroyed first: its destructor joins the thread before
    // the store and the captured case go away.
    AnalogueInventoryFetcher fetcher(
        &store, fetch, [&](const SystemStatusDeviceId&) { return c.probe; }, [] { return kNow; });
    // This refusal must not use up the device's turn, or the call after start would find nothing
    // to take.
    EXPECT_FALSE(fetcher.scheduleFetch(kNow)) << "not started";
    fetcher.start();
    ASSERT_TRUE(fetcher.scheduleFetch(kNow));
    EXPECT_FALSE(fetcher.scheduleFetch(kNow)) << "one fetch at a time";
    // The outcome is written on the group's thread, so the document is read only once no fetch is
    // queued or running.
    ASSERT_TRUE(waitUntil([&] { return !fetcher.isBusy(); }));
    const json device = json::parse(store.buildAnalogueJson())["devices"][0];
    EXPECT_EQ(device["inventoryState"], c.state);
    EXPECT_EQ(device["streamAll"], c.streamAll);
    // One millisecond early, nothing may be due, in the retried cases as in the others.
    EXPECT_EQ(store.takeNextInventoryFetch(kNow + 9999), std::nullopt);
    // The due time lies past the wrap, so a plain "now >= due" on the raw ticks would already have
    // been true at kNow.
    EXPECT_EQ(store.takeNextInventoryFetch(kNow + 10000).has_value(), c.retried);
  }
}

}  // namespace
}  // namespace Pelorvane::Quayset
