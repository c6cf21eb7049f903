// The bridge over the real web server and the controllers over the simulated gateway: browsers
// are our own WebSocket clients, reports and bus traffic come through the serial port, and the
// test runs each pump itself on the controllers' stepped clock.
#pragma once

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <latch>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "controllers/testing/ControllerFixture.h"
#include "discovery/DiscoveryTaskScheduler.h"
#include "foundation/HexDisplayFlag.h"
#include "webview/InstanceInventoryStore.h"
#include "webview/QuaysetWebServer.h"
#include "webview/SystemStatusStore.h"
#include "webview/WebDataViewBridge.h"
#include "webview/testing/WebTestClient.h"

namespace Pelorvane::Quayset::Testing {

using nlohmann::json;
using Pelorvane::testing::waitUntil;
using Pelorvane::testing::WsTestClient;

// The server, except that a pump's takeInbound first waits for the commands the test sent, so a
// test knows which pump handles them.
class GatedChannel : public IDataViewChannel {
 public:
  explicit GatedChannel(QuaysetWebServer& server) : server_(server) {}
  void expect(size_t count) { expected_ = count; }
  void post(std::string text, bool retain) override { server_.post(std::move(text), retain); }
  void postRetaining(std::string text, std::string retained) override {
    server_.postRetaining(std::move(text), std::move(retained));
  }
  void sendTo(uint64_t id, std::string text) override { server_.sendTo(id, std::move(text)); }
  std::vector<InboundMessage> takeInbound() override {
    std::vector<InboundMessage> taken;
    waitUntil([&] {
      for (InboundMessage& m : server_.takeInbound()) taken.push_back(std::move(m));
      return taken.size() >= expected_;
    });
    expected_ = 0;
    return taken;
  }
  std::vector<uint64_t> clients() override { return server_.clients(); }
  uint64_t clientCount() override { return server_.clientCount(); }
  bool isLocalClient(uint64_t id) override { return server_.isLocalClient(id); }

 private:
  QuaysetWebServer& server_;
  size_t expected_ = 0;
};

class BridgeFixture : public ControllerFixture {
 protected:
  void SetUp() override {
    ControllerFixture::SetUp();
    ASSERT_TRUE(server.start("127.0.0.1", 0));
    container = routeHandler->getDeviceDataController()->getDataGrid();
    bridge = std::make_unique<WebDataViewBridge>(channel, container, &timers);
    bridge->setSystemStatusStore(&status);
    bridge->setInstanceInventoryStore(&instances);
    routeHandler->getDeviceDataController()->addGridObserver(bridge->listObserver());
  }
  void TearDown() override {
    routeHandler->getAppDataController()->setPortInventory(nullptr, nullptr);
    routeHandler->getDeviceDataController()->removeGridObserver(bridge->listObserver());
    bridge.reset();
    server.stop();
    hexDisplayFlag().store(false);
    ControllerFixture::TearDown();
  }

  void connect(WsTestClient& client) {
    const uint64_t before = server.clientCount();
    ASSERT_EQ(client.connect({"127.0.0.1", server.port(), {}}), 101);
    ASSERT_TRUE(waitUntil([&] { return server.clientCount() == before + 1; }));
  }
  // Sends the commands and runs the pump that takes all of them.
  void command(WsTestClient& client, const std::vector<std::string>& texts) {
    for (const std::string& text : texts) client.sendText(text);
    channel.expect(texts.size());
    bridge->pump();
  }
  // The frames a browser received since the last call: a marker posted now closes the list.
  std::vector<json> received(WsTestClient& client) {
    const int n = ++markers;
    server.post(fmt::format(R"({{"stream":"marker","payload":{}}})", n), false);
    std::vector<json> frames;
    for (;;) {
      const std::string text = client.readText();
      if (text.empty()) {
        ADD_FAILURE() << "no marker " << n;
        return frames;
      }
      json frame = json::parse(text);
      if (frame["stream"] == "marker") {
        if (frame["payload"] == n) return frames;
        continue;  // an earlier marker this browser was not asked for
      }
      frames.push_back(std::move(frame));
    }
  }
  static std::vector<json> payloads(const std::vector<json>& frames, const char* stream) {
    std::vector<json> found;
    for (const json& f : frames) {
      if (f["stream"] == stream) found.push_back(f["payload"]);
    }
    return found;
  }
  AppDataController& app() { return *routeHandler->getAppDataController(); }
  void drainScheduler() {
    std::latch ran(1);
    ASSERT_TRUE(serial().getScheduler()->enqueue([&] { ran.count_down(); }));
    ran.wait();
  }

  QuaysetWebServer server{WebServerConfig{}};
  GatedChannel channel{server};
  SystemStatusStore status;
  InstanceInventoryStore instances;
  std::shared_ptr<MessageContainer> container;
  std::unique_ptr<WebDataViewBridge> bridge;
  int markers = 0;
};

}  // namespace Pelorvane::Quayset::Testing
