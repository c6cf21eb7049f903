// The bridge between the real web server and the controllers over the simulated gateway: browsers
// are our own WebSocket clients, reports and bus traffic come through the serial port, and the
// test runs each pump itself on the controllers' stepped clock.
#include "webview/WebDataViewBridge.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <latch>
#include <nlohmann/json.hpp>

#include "commands/IRuntime.h"
#include "controllers/DeviceDataController.h"
#include "controllers/testing/ControllerFixture.h"
#include "discovery/DiscoveryTaskScheduler.h"
#include "foundation/HexDisplayFlag.h"
#include "foundation/testing/SteppedWaitClock.h"
#include "foundation/testing/TraceCapture.h"
#include "nmea/nmea2000/testing/N2kFrames.h"
#include "nmea/nmea2000/ProductModel.h"
#include "webview/InstanceInventoryObserver.h"
#include "webview/InstanceInventoryStore.h"
#include "webview/SystemStatusStore.h"
#include "webview/WebDataView.h"
#include "webview/testing/BridgeFixture.h"
#include "webview/testing/WebTestClient.h"

namespace Pelorvane::Quayset {
namespace {

using nlohmann::json;
using Pelorvane::testing::waitUntil;
using Pelorvane::testing::WsTestClient;

class BridgeTest : public Testing::BridgeFixture {};

TEST_F(BridgeTest, SystemStatusAndInstancingDocuments) {
  WsTestClient browser;
  connect(browser);
  openPort();
  app().setPortInventory(&status, nullptr);
  for (uint8_t load : {10, 40, 20}) ASSERT_TRUE(gateway.sendSystemStatus({load, 0, 0, 0, 0, 0}, 2));
  sync();
  bridge->pump();
  auto docs = payloads(received(browser), "systemStatus");
  ASSERT_EQ(docs.size(), 1u);
  const json device = docs[0]["devices"][0];
  EXPECT_EQ(device["key"], "14-1000001");
  EXPECT_EQ(device["model"], ProductModel(Discovery::testing::kGatewayModel).getModelName());
  EXPECT_EQ(device["ports"][0]["live"]["rxBandwidth"], 20);
  EXPECT_EQ(device["ports"][0]["peak"]["rxBandwidth"], 40);
  EXPECT_EQ(device["stale"], false);
  const int token = docs[0]["resetToken"];

  command(browser, {R"({"cmd":"resetPeaks"})"});
  docs = payloads(received(browser), "systemStatus");
  ASSERT_EQ(docs.size(), 1u) << "posted on the pump that reset the peaks";
  EXPECT_EQ(docs[0]["devices"][0]["ports"][0]["peak"]["rxBandwidth"], 20);
  EXPECT_EQ(docs[0]["resetToken"], token + 1);

  // Silent for 3.5 s is not yet stale; a millisecond more is, and it is posted once.
  timers.advance(std::chrono::milliseconds(SystemStatusStore::kStaleAfterMs));
  bridge->pump();
  EXPECT_TRUE(payloads(received(browser), "systemStatus").empty());
  timers.advance(std::chrono::milliseconds(1));
  bridge->pump();
  docs = payloads(received(browser), "systemStatus");
  ASSERT_EQ(docs.size(), 1u);
  EXPECT_EQ(docs[0]["devices"][0]["stale"], true);
  bridge->pump();
  EXPECT_TRUE(payloads(received(browser), "systemStatus").empty());

  // Two tanks of one fluid and instance on devices of one system instance, from the bus.
  InstanceInventoryObserver observer(instances, findPgnInstanceFieldSpec);
  INMEA2k& traffic = *runtimeManager->getOrCreateSerialRuntime();
  ASSERT_EQ(traffic.addObserver(&observer), 0);
  const std::vector<uint8_t> fuel3 = {0x03, 0x10, 0x27, 0xA0, 0x86, 0x01, 0x00, 0xFF};
  ASSERT_TRUE(gateway.sendBusFrames({{6, 127505, 255, 21, 0, fuel3}, {6, 127505, 255, 22, 0, fuel3}}));
  sync();
  traffic.removeObserver(&observer);
  InstancingDeviceEntry tank1, tank2;
  tank1.sourceAddress = 21;
  tank1.name = 0x100;
  tank1.systemInstance = 2;
  tank2 = tank1;
  tank2.sourceAddress = 22;
  tank2.name = 0x200;
  tank2.deviceInstance = 1;
  instances.updateDevices({tank1, tank2});
  bridge->pump();
  docs = payloads(received(browser), "instancing");
  ASSERT_EQ(docs.size(), 1u);
  ASSERT_EQ(docs[0]["conflicts"].size(), 1u) << docs[0].dump();
  EXPECT_EQ(docs[0]["conflicts"][0]["key"], "data-127505-2-3-r0");
  EXPECT_EQ(docs[0]["conflicts"][0]["severity"], "high");
  EXPECT_EQ(docs[0]["truncated"], false);

  // One more source with keys up to the cap and one past it; alone, it conflicts with nobody.
  for (uint32_t k = 2; k < InstanceInventoryStore::kMaxKeys + 1; ++k) {
    instances.recordObservation(130312, 50,
                                InstanceKey{static_cast<uint8_t>(k % 256), static_cast<uint8_t>(k / 256)},
                                0);
  }
  bridge->pump();
  docs = payloads(received(browser), "instancing");
  ASSERT_EQ(docs.size(), 1u);
  EXPECT_EQ(docs[0]["truncated"], true) << "the key past the cap";
  command(browser, {R"({"cmd":"resetInstancing"})"});
  docs = payloads(received(browser), "instancing");
  ASSERT_EQ(docs.size(), 1u);
  EXPECT_EQ(docs[0]["truncated"], false);
  EXPECT_TRUE(docs[0]["conflicts"].empty());
}

TEST_F(BridgeTest, SnapshotsSelectionStatesAndHexAddresses) {
  routeHandler->getDeviceDataController()->start();
  openPort();
  ASSERT_TRUE(gateway.sendBusFrames({{2, 127250, 255, 10, 0, {1, 2, 3, 4, 5, 6, 7, 8}},
                                     {2, 130306, 255, 11, 0, {1, 2, 3, 4, 5, 6, 7, 8}}}));
  sync();
  WsTestClient a, b;
  connect(a);
  connect(b);
  container->flush();  // the first notification is a snapshot
  bridge->pump();
  for (WsTestClient* browser : {&a, &b}) {
    const auto frames = received(*browser);
    const auto lists = payloads(frames, "list");
    ASSERT_EQ(lists.size(), 1u) << ::testing::PrintToString(frames);
    EXPECT_EQ(lists[0]["type"], "snapshot");
    EXPECT_EQ(lists[0]["tables"][0]["rows"].size(), 2u);
    const auto states = payloads(frames, "state");
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0].dump(), R"({"canWriteDevices":true,"hexAddresses":false,"selectedKey":""})");
  }

  // A selects a row: only A gets its detail and a new state.
  const std::string key = container->getRowKey(0);
  command(a, {json{{"cmd", "select"}, {"key", key}}.dump()});
  auto framesA = received(a);
  ASSERT_EQ(payloads(framesA, "detail").size(), 1u);
  EXPECT_EQ(payloads(framesA, "state").at(0)["selectedKey"], key);
  EXPECT_TRUE(received(b).empty());

  // Two snapshots from A and nothing from B in one pump: one broadcast, the rest to A alone.
  command(a, {R"({"cmd":"snapshot"})", R"({"cmd":"snapshot"})"});
  framesA = received(a);
  auto framesB = received(b);
  ASSERT_EQ(payloads(framesA, "list").size(), 1u);
  ASSERT_EQ(payloads(framesB, "list").size(), 1u);
  const uint64_t seq = payloads(framesB, "list")[0]["seq"];
  EXPECT_EQ(payloads(framesA, "list")[0]["seq"], seq);
  EXPECT_EQ(payloads(framesA, "detail").size(), 1u);
  EXPECT_EQ(payloads(framesA, "systemStatus").size(), 1u);
  EXPECT_EQ(payloads(framesA, "instancing").size(), 1u);
  for (const char* stream : {"detail", "systemStatus", "instancing"}) {
    EXPECT_TRUE(payloads(framesB, stream).empty()) << stream;
  }

  // Within a second A waits; its request is served once the second has passed.
  command(a, {R"({"cmd":"snapshot"})"});
  EXPECT_TRUE(payloads(received(a), "list").empty());
  timers.advance(std::chrono::milliseconds(WebDataViewBridge::kSnapshotIntervalMs));
  bridge->pump();
  framesA = received(a);
  ASSERT_EQ(payloads(framesA, "list").size(), 1u);
  EXPECT_EQ(payloads(framesA, "list")[0]["seq"], seq + 1);

  // Hex addresses from B: both states change on that pump.
  command(b, {R"({"cmd":"hexAddresses","enabled":true})"});
  for (WsTestClient* browser : {&a, &b}) {
    const auto states = payloads(received(*browser), "state");
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0]["hexAddresses"], true);
  }
  routeHandler->getDeviceDataController()->stop();
}

// However many browsers show a row, a pump builds its detail once: they all get the same document.
TEST_F(BridgeTest, BrowsersShowingTheSameRowShareOneDetail) {
  routeHandler->getDeviceDataController()->start();
  openPort();
  ASSERT_TRUE(gateway.sendBusFrames({{2, 127250, 255, 10, 0, {1, 2, 3, 4, 5, 6, 7, 8}}}));
  sync();
  container->flush();
  WsTestClient browsers[3];
  for (WsTestClient& browser : browsers) connect(browser);
  const std::string key = container->getRowKey(0);
  for (WsTestClient& browser : browsers) {
    command(browser, {json{{"cmd", "select"}, {"key", key}}.dump()});
  }
  for (WsTestClient& browser : browsers) received(browser);

  ASSERT_TRUE(gateway.sendBusFrames({{2, 127250, 255, 10, 0, {9, 2, 3, 4, 5, 6, 7, 8}}}));
  sync();
  container->flush();  // a new message object under the selected key
  bridge->pump();
  std::vector<json> details;
  for (WsTestClient& browser : browsers) {
    const auto mine = payloads(received(browser), "detail");
    ASSERT_EQ(mine.size(), 1u);
    details.push_back(mine[0]);
  }
  EXPECT_EQ(details[1], details[0]);
  EXPECT_EQ(details[2], details[0]);
  routeHandler->getDeviceDataController()->stop();
}

// A browser that comes while the list is quiet starts from the list as the others hold it, not from
// the last snapshot: with no change to come, no delta would show it how far behind that was.
TEST_F(BridgeTest, ABrowserThatComesLaterStartsFromTheListAsItNowStands) {
  // Straight into the container, which the test flushes: no pump of the controller's own.
  DeviceDataController& data = *routeHandler->getDeviceDataController();
  const auto receive = [&](uint8_t source, uint8_t round) {
    data.onMessage(Pelorvane::testing::FrameBuilder(127488, source, 255, 2)
                       .u8(0)
                       .u8(round)
                       .hex("10 FF 7F FF FF FF")
                       .record());
  };
  WsTestClient a;
  connect(a);
  receive(10, 1);
  container->flush();
  for (uint8_t source : {11, 12, 10}) receive(source, 2);
  container->flush();
  const auto listsA = payloads(received(a), "list");
  ASSERT_EQ(listsA.size(), 2u);
  EXPECT_EQ(listsA[0]["tables"][0]["rows"].size(), 1u);
  ASSERT_EQ(listsA[1]["type"], "delta");
  const uint64_t seq = listsA[1]["seq"];

  WsTestClient b;
  connect(b);
  const auto listsB = payloads(received(b), "list");
  ASSERT_EQ(listsB.size(), 1u);
  EXPECT_EQ(listsB[0]["type"], "snapshot");
  EXPECT_EQ(listsB[0]["seq"], seq);
  EXPECT_EQ(listsB[0]["tables"][0]["rows"].size(), 3u);

  receive(11, 3);
  container->flush();
  for (WsTestClient* browser : {&a, &b}) {
    const auto lists = payloads(received(*browser), "list");
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0]["type"], "delta");
    EXPECT_EQ(lists[0]["baseSeq"], seq) << "both follow it";
  }
}

TEST_F(BridgeTest, DeviceInstanceWritesAndTheirRefusals) {
  addNodes();
  openPort();
  // The writer looks among the identified serial-side devices of the unified map.
  ASSERT_TRUE(tickUntil([&] {
    return routeHandler->getUnifiedDeviceMap()->findSerialDevice(Discovery::testing::kMakerNode) !=
           nullptr;
  }));
  std::weak_ptr<RouteHandler> weak = routeHandler;
  bridge->setDeviceInstanceWriter([weak](uint64_t name, uint8_t instance, WebDataViewBridge::WriteDone done) {
    return writeDeviceInstanceByName(weak, name, instance, std::move(done));
  });
  WsTestClient browser;
  connect(browser);
  const std::string node = fmt::format("{:016X}", Discovery::testing::kMakerNode);
  struct Case {
    std::string command;
    std::string answer;  // the one commandResult, without the frame
  };
  const Case cases[] = {
      {R"({"cmd":"setDeviceInstance","nameKey":"00000000000000AB0","instance":3})",
       R"({"cmd":"setDeviceInstance","instance":3,"message":"Refused: malformed device key","nameKey":"00000000000000AB0","ok":false})"},
      {R"({"cmd":"setDeviceInstance","nameKey":"0000000000000000","instance":3})",
       R"({"cmd":"setDeviceInstance","instance":3,"message":"Refused: malformed device key","nameKey":"0000000000000000","ok":false})"},
      {R"({"cmd":"setDeviceInstance","nameKey":")" + node + R"(","instance":256})",
       R"({"cmd":"setDeviceInstance","instance":256,"message":"Refused: Device Instance must be 0 to 255","nameKey":")" +
           node + R"(","ok":false})"},
      {R"({"cmd":"setDeviceInstance","nameKey":")" + node + R"(","instance":"3"})",
       R"({"cmd":"setDeviceInstance","instance":-1,"message":"Refused: Device Instance must be 0 to 255","nameKey":")" +
           node + R"(","ok":false})"},
      {R"({"cmd":"setDeviceInstance","nameKey":"00000000000000ab","instance":3})",
       R"({"cmd":"setDeviceInstance","instance":3,"message":"Refused: that device is no longer on the network","nameKey":"00000000000000ab","ok":false})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    command(browser, {c.command});
    const auto results = payloads(received(browser), "commandResult");
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].dump(), c.answer);
  }

  // The node refuses the write: "sent" at once, then the device's answer (on the same pump when
  // the write was quick, else on a later one).
  auto answersTo = [&](const std::string& text) {
    command(browser, {text});
    auto results = payloads(received(browser), "commandResult");
    drainScheduler();
    bridge->pump();
    for (json& r : payloads(received(browser), "commandResult")) results.push_back(std::move(r));
    return results;
  };
  gateway.setInstanceAnswer(35, Simulator::InstanceAnswer::kErrorAcknowledge);
  auto results = answersTo(R"({"cmd":"setDeviceInstance","nameKey":")" + node + R"(","instance":7})");
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0]["ok"], true);
  EXPECT_EQ(results[0]["message"],
            "Device Instance 7 sent to the device - the conflict clears once it re-announces itself");
  const std::string failed =
      R"({"cmd":"setDeviceInstance","code":-999,"instance":7,"message":"Failed: the device did )"
      R"x(not take Device Instance 7 (error -999)","nameKey":")x" +
      node + R"(","ok":false})";
  EXPECT_EQ(results[1].dump(), failed);

  // An accepted write gets no second answer.
  gateway.setInstanceAnswer(35, Simulator::InstanceAnswer::kAcknowledge);
  results = answersTo(R"({"cmd":"setDeviceInstance","nameKey":")" + node + R"(","instance":8})");
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0]["ok"], true);
}

TEST_F(BridgeTest, SortAndClearFromThisComputer) {
  routeHandler->getDeviceDataController()->start();
  openPort();
  ASSERT_TRUE(gateway.sendBusFrames({{2, 127250, 255, 10, 0, {1, 2, 3, 4, 5, 6, 7, 8}},
                                     {2, 127250, 255, 11, 0, {1, 2, 3, 4, 5, 6, 7, 8}}}));
  sync();
  container->flush();
  ASSERT_EQ(container->getRowCount(), 2u);
  WsTestClient browser;
  connect(browser);
  container->sortByColumn("PGN", true);
  struct Case {
    const char* command;
    const char* column;  // the sort afterwards
    bool ascending;
  };
  const Case cases[] = {
      {R"({"cmd":"sort","column":"Src","ascending":false})", "Src", false},
      {R"({"cmd":"sort","column":""})", "Src", false},                    // no column: nothing
      {R"({"cmd":"sort","column":"PGN","ascending":"yes"})", "Src", false},  // dropped
      {R"({"cmd":"sort","column":"PGN"})", "PGN", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    command(browser, {c.command});
    EXPECT_EQ(container->getSortColumn(), c.column);
    EXPECT_EQ(container->isSortAscending(), c.ascending);
  }
  received(browser);
  command(browser, {R"({"cmd":"clear"})"});
  EXPECT_EQ(container->getRowCount(), 0u);
  const auto lists = payloads(received(browser), "list");
  ASSERT_FALSE(lists.empty()) << "every browser hears of the clear";
  const json& table = lists.back()["tables"].at(0);
  EXPECT_TRUE(table.at(lists.back()["type"] == "delta" ? "order" : "rows").empty())
      << lists.back().dump();
  routeHandler->getDeviceDataController()->stop();
}

// A browser's message nested as deep as the largest message allows is dropped in words in the
// trace log, wherever the nesting is; a command with nesting a person would write still works.
TEST_F(BridgeTest, ADeeplyNestedCommandIsDroppedInWords) {
  Pelorvane::Testing::TraceCapture trace(TraceLogFile::kError);
  routeHandler->getDeviceDataController()->start();
  openPort();
  ASSERT_TRUE(gateway.sendBusFrames({{2, 127250, 255, 10, 0, {1, 2, 3, 4, 5, 6, 7, 8}}}));
  sync();
  container->flush();
  ASSERT_EQ(container->getRowCount(), 1u);
  WsTestClient browser;
  connect(browser);
  container->sortByColumn("PGN", true);
  const size_t depth = QuaysetWebServer::kMaxInboundMessageBytes / 2 - 64;
  const std::string deep = std::string(depth, '[') + std::string(depth, ']');
  const std::string refused =
      "command dropped: its arrays and objects nest deeper than 256 levels (at byte ";
  struct Case {
    const char* what;
    std::string command;
    std::string traced;  // a part of the trace's text; empty: the sort is done
    const char* column;  // the sort afterwards
  } cases[] = {
      {"nesting alone", deep, refused + "257)", "PGN"},
      {"a command nested deep", R"({"cmd":)" + deep + "}", refused + "263)", "PGN"},
      {"a column nested deep", R"({"cmd":"sort","column":)" + deep + "}", refused, "PGN"},
      {"an unread key nested deep", R"({"cmd":"sort","column":"Src","x":)" + deep + "}", refused,
       "PGN"},
      {"an unread key nested as a person would",
       R"({"cmd":"sort","column":"Src","x":[[{"a":[1]}]]})", "", "Src"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t before = trace.text().size();
    command(browser, {c.command});
    const std::string traced = trace.text().substr(before);
    if (c.traced.empty()) {
      EXPECT_EQ(traced, "");
    } else {
      EXPECT_NE(traced.find(c.traced), std::string::npos) << traced;
    }
    EXPECT_EQ(container->getSortColumn(), c.column);
  }
  routeHandler->getDeviceDataController()->stop();
}

TEST_F(BridgeTest, CommandsPastThePerPumpLimitAreDropped) {
  openPort();
  WsTestClient browser;
  connect(browser);
  std::vector<std::string> texts(WebDataViewBridge::kMaxCommandsPerClientPerPump,
                                 R"({"cmd":"select","key":""})");
  texts.push_back(R"({"cmd":"setDeviceInstance","nameKey":"x","instance":1})");
  command(browser, texts);
  EXPECT_TRUE(payloads(received(browser), "commandResult").empty()) << "the 17th was dropped";
  command(browser, {texts.back()});
  EXPECT_EQ(payloads(received(browser), "commandResult").size(), 1u) << "the next pump takes more";
}

TEST_F(BridgeTest, TheWiringServesOnlyWhenItBoundItsPort) {
  WebDataViewSettings settings;
  settings.port = 0;
  settings.version = "9.9";
  {
    WebDataView view(settings, routeHandler, &timers);
    ASSERT_TRUE(view.isServing());
    ASSERT_NE(view.bridge(), nullptr);
    openPort();
    ASSERT_TRUE(gateway.sendSystemStatus({5, 0, 0, 0, 0, 0}, 2));
    sync();
    EXPECT_NE(view.systemStatusStore()->buildStatusJson(0).find("\"key\":\"14-1000001\""),
              std::string::npos)
        << "the application data controller feeds the store";

    // The "WebCmd_pump" runs on the clock it was given: a browser's state comes once it moves.
    WsTestClient browser;
    ASSERT_EQ(browser.connect({"127.0.0.1", view.server().port(), {}}), 101);
    std::string state;
    for (int i = 0; i < 100 && state.empty(); ++i) {
      timers.advance(std::chrono::milliseconds(WebDataViewBridge::kPumpPeriodMs));
      for (std::string text = browser.readText(std::chrono::milliseconds(100)); !text.empty();
           text = browser.readText(std::chrono::milliseconds(10))) {
        if (json::parse(text)["stream"] == "state") state = json::parse(text)["payload"].dump();
      }
    }
    EXPECT_EQ(state, R"({"canWriteDevices":true,"hexAddresses":false,"selectedKey":""})");

    settings.port = view.server().port();
    WebDataView second(settings, routeHandler, &timers);
    EXPECT_FALSE(second.isServing()) << "the port is taken";
    EXPECT_EQ(second.bridge(), nullptr);
  }
  // Torn down: reports reach no store any more.
  ASSERT_TRUE(gateway.sendSystemStatus({6, 0, 0, 0, 0, 0}, 2));
  sync();
}

// On a clock of their own, the view's timers begin no wait while no browser is connected, however
// far the clock moves: a browser wakes them at once, and once the last has gone they rest again.
TEST_F(BridgeTest, TheWiredViewRestsWhileNoBrowserIsConnected) {
  using namespace std::chrono_literals;
  using Pelorvane::Testing::SteppedWaitClock;
  SteppedWaitClock clock;
  WebDataViewSettings settings;
  settings.port = 0;
  WebDataView view(settings, routeHandler, &clock);
  ASSERT_TRUE(view.isServing());
  const SteppedWaitClock::TimePoint t0 = SteppedWaitClock::start();
  // The pump looks once, after its first period, and finds nobody; the refreshers never start.
  EXPECT_EQ(clock.waitsBegun(1), (std::vector<SteppedWaitClock::TimePoint>{t0 + 200ms}));
  clock.advance(200ms);
  ASSERT_TRUE(waitUntil([&] { return !view.bridge()->wantsPump(); }));
  clock.advance(1h);
  EXPECT_EQ(clock.waitCount(), 1u);

  WsTestClient browser;
  ASSERT_EQ(browser.connect({"127.0.0.1", view.server().port(), {}}), 101);
  std::string state;
  while (state.empty()) {
    const std::string text = browser.readText();
    ASSERT_FALSE(text.empty()) << "no state with the clock standing";
    if (json::parse(text)["stream"] == "state") state = text;
  }
  const SteppedWaitClock::TimePoint woken = t0 + 200ms + 1h;
  std::vector<SteppedWaitClock::TimePoint> waits = clock.waitsBegun(4);
  std::sort(waits.begin() + 1, waits.end());
  EXPECT_EQ(waits, (std::vector<SteppedWaitClock::TimePoint>{t0 + 200ms, woken + 200ms,
                                                              woken + 2000ms, woken + 2000ms}))
      << "the pump and both refreshers ran at once, then began their periods";

  browser.close();
  ASSERT_TRUE(waitUntil([&] { return view.server().clientCount() == 0; }));
  clock.advance(2000ms);  // the periods under way end in one last call each
  ASSERT_TRUE(waitUntil([&] { return !view.bridge()->wantsPump(); }));
  clock.advance(1h);
  EXPECT_EQ(clock.waitCount(), 4u);
}

}  // namespace
}  // namespace Pelorvane::Quayset
