// LAN access is tested inside a private network namespace (loopback plus one other address), so
// the machine's real interfaces are never opened. The test runs itself again under `unshare -rn`.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "datamodel/MessageContainer.h"
#include "foundation/HexDisplayFlag.h"
#include "nmea/nmea2000/N2KMsg.h"
#include "webview/InstanceInventoryStore.h"
#include "webview/QuaysetWebServer.h"
#include "webview/SystemStatusStore.h"
#include "webview/WebDataViewBridge.h"
#include "webview/testing/WebTestClient.h"

namespace Pelorvane {
namespace {

using testing::Endpoint;
using testing::waitUntil;
using testing::WsTestClient;

// Only the presence of this variable counts, not its value. The command built at the end of the
// test sets it for the child, which then runs the checks instead of launching yet another child.
constexpr const char* kInsideVariable = "QUAYSET_TEST_IN_NETNS";
constexpr const char* kLanAddress = "10.77.0.1";

// A dummy interface where the kernel has them, else the address on loopback: either way the
// peer address is not a loopback one.
bool setUpNamespace() {
  if (std::system("ip link set lo up") != 0) return false;
  // The steps are chained with &&, so a failure in any of them gives a non-zero status and leads
  // to the loopback fallback below.
  const std::string dummy = std::string("ip link add qs0 type dummy 2>/dev/null && ip addr add ") +
                            kLanAddress + "/24 dev qs0 && ip link set qs0 up";
  if (std::system(dummy.c_str()) == 0) return true;
  return std::system((std::string("ip addr add ") + kLanAddress + "/24 dev lo").c_str()) == 0;
}

// Returns void because the ASSERT macros leave the function with a plain return. The caller
// returns straight afterwards, so a failed assertion here ends the test.
void checkInsideNamespace() {
  ASSERT_TRUE(setUpNamespace());

  // By default only loopback is served.
  {
    // The inner scope destroys this server before the LAN one is built. Port 0 lets the system
    // pick a free port, so later lines ask server.port() for it.
    QuaysetWebServer server(WebServerConfig{});
    ASSERT_TRUE(server.start(webServerBindHost(false), 0));
    EXPECT_TRUE(testing::canConnect({"127.0.0.1", server.port(), {}}));
    EXPECT_FALSE(testing::canConnect({kLanAddress, server.port(), {}}));
    // The connection itself goes to loopback, which is reachable, so the 421 is down to the host
    // name in the request and not to the address dialled.
    Endpoint namedByLan{"127.0.0.1", server.port()};
    namedByLan.host = std::string(kLanAddress) + ":" + std::to_string(server.port());
    EXPECT_EQ(testing::httpRequest(namedByLan, "GET", "/api/status").status, 421);
  }

  WebServerConfig config;
  config.lanEnabled = true;
  QuaysetWebServer server(config);
  ASSERT_TRUE(server.start(webServerBindHost(true), 0));
  const std::string port = std::to_string(server.port());
  const Endpoint fromLan{kLanAddress, server.port(), kLanAddress};
  EXPECT_EQ(nlohmann::json::parse(testing::httpRequest(fromLan, "GET", "/api/status").body)["lanEnabled"],
            true);
  // Only this machine's own addresses name it.
  for (const std::string& host : {"10.77.0.9:" + port, "quayset.example:" + port}) {
    Endpoint misnamed = fromLan;
    misnamed.host = host;
    EXPECT_EQ(testing::httpRequest(misnamed, "GET", "/api/status").status, 421) << host;
  }

  WsTestClient local, remote, foreign;
  ASSERT_EQ(local.connect({"127.0.0.1", server.port(), {}}), 101);
  // Waiting for the first client to be counted before the second connects fixes the order that
  // ids[0] (local) and ids[1] (remote) rely on below.
  ASSERT_TRUE(waitUntil([&] { return server.clientCount() == 1; }));
  // The page as served on the LAN address carries that origin.
  ASSERT_EQ(remote.connect(fromLan, "/ws", "http://" + std::string(kLanAddress) + ":" + port), 101);
  ASSERT_TRUE(waitUntil([&] { return server.clientCount() == 2; }));
  // Address and port are those of the accepted client; only the origin differs. The refused
  // handshake must not add a client, hence exactly two ids next.
  EXPECT_EQ(foreign.connect(fromLan, "/ws", "http://10.77.0.9:" + port), 403);
  const auto ids = server.clients();
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_TRUE(server.isLocalClient(ids[0]));
  EXPECT_FALSE(server.isLocalClient(ids[1]));

  // The browser on the LAN may look but change nothing.
  auto container = std::make_shared<MessageContainer>("Device Data", "Device Data", 100);
  // The two messages differ only in source, 10 and 11, and give the two rows that must still be
  // there after the refused "clear".
  for (uint8_t source : {10, 11}) {
    N2KMsg_s message{};
    message.pgn = 127250;
    message.priority = 2;
    message.source = source;
    message.destination = 255;
    message.length = 8;
    container->onMessage(std::make_shared<N2KMsg>(message));
  }
  container->flush();
  SystemStatusStore status;
  InstanceInventoryStore instances;
  int writes = 0;
  Quayset::WebDataViewBridge bridge(server, container);
  bridge.setSystemStatusStore(&status);
  bridge.setInstanceInventoryStore(&instances);
  // Counts calls and reports success, so a request that wrongly got through would show up in
  // writes.
  bridge.setDeviceInstanceWriter([&](uint64_t, uint8_t, Quayset::WebDataViewBridge::WriteDone) {
    ++writes;
    return Quayset::WebDataViewBridge::kWriteSent;
  });
  // State is captured before any command is sent, so the checks at the end compare with it and
  // need not know the defaults.
  const std::string sortBefore = container->getSortColumn();
  const uint32_t tokenBefore = status.resetToken();
  const std::string instancingBefore = instances.buildInstancingJson();
  // setDeviceInstance has to stay last: its commandResult is the marker that the earlier commands
  // have been handled.
  for (const char* command :
       {R"({"cmd":"clear"})", R"({"cmd":"sort","column":"Src","ascending":false})",
        R"({"cmd":"hexAddresses","enabled":true})", R"({"cmd":"resetPeaks"})",
        R"({"cmd":"resetInstancing"})",
        R"({"cmd":"setDeviceInstance","nameKey":"00000000000000AB","instance":3})"}) {
    remote.sendText(command);
  }
  // Commands are handled in order: the answer to the last means all were.
  std::string result;
  std::string state;
  // Each round pumps the bridge on this thread, then drains frames until a read comes back empty.
  // Later frames overwrite earlier ones, so the newest state and result are compared, and the wait
  // ends only once both have arrived.
  ASSERT_TRUE(waitUntil([&] {
    bridge.pump();
    for (std::string text = remote.readText(std::chrono::milliseconds(50)); !text.empty();
         text = remote.readText(std::chrono::milliseconds(50))) {
      const auto frame = nlohmann::json::parse(text);
      if (frame["stream"] == "commandResult") result = frame["payload"].dump();
      if (frame["stream"] == "state") state = frame["payload"].dump();
    }
    return !result.empty() && !state.empty();
  }));
  // dump() writes compact JSON with keys in alphabetical order, so exact text can be compared
  // whatever order the sender used. canWriteDevices is false here even though a writer is
  // installed.
  EXPECT_EQ(state, R"({"canWriteDevices":false,"hexAddresses":false,"selectedKey":""})");
  EXPECT_EQ(result,
            R"({"cmd":"setDeviceInstance","instance":3,"message":"Refused: a Device Instance can )"
            R"(only be changed from the computer running the Quayset","nameKey":"00000000000000AB",)"
            R"("ok":false})");
  EXPECT_EQ(writes, 0);
  EXPECT_EQ(container->getRowCount(), 2u) << "not cleared";
  EXPECT_EQ(container->getSortColumn(), sortBefore) << "not sorted";
  // Unlike its neighbours this compares with a fixed false, so the flag must already be off when
  // the test starts.
  EXPECT_FALSE(loadBoolFlag(hexDisplayFlag()));
  EXPECT_EQ(status.resetToken(), tokenBefore);
  EXPECT_EQ(instances.buildInstancingJson(), instancingBefore);
}

TEST(WebServerLan, OnlyLoopbackPeersAreLocal) {
  if (std::getenv(kInsideVariable) != nullptr) {
    checkInsideNamespace();
    return;
  }
  // A harmless trial run first, so that a machine which forbids namespaces skips the test instead
  // of failing it.
  if (std::system("unshare -rn true >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "private network namespaces (unshare -rn) are not allowed here";
  }
  char self[4096] = {};
  // readlink adds no terminating zero; the zeroed buffer and the size less one guarantee it.
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
  // The filter limits the child to this one test.
  const std::string command = std::string("unshare -rn env ") + kInsideVariable + "=1 " + self +
                              " --gtest_filter=WebServerLan.OnlyLoopbackPeersAreLocal";
  // A gtest binary exits non-zero when a test fails, which is how failures inside the namespace
  // reach this process.
  EXPECT_EQ(std::system(command.c_str()), 0);
}

}  // namespace
}  // namespace Pelorvane
