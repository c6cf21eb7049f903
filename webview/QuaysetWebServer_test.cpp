#include "webview/QuaysetWebServer.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <latch>
#include <map>
#include <nlohmann/json.hpp>
#include <thread>

#include "foundation/testing/SteppedWaitClock.h"
#include "webview/testing/ClientFolder.h"
#include "webview/testing/WebTestClient.h"

namespace Pelorvane {
namespace {

namespace fs = std::filesystem;
using testing::Endpoint;
using testing::httpRequest;
using testing::waitUntil;
using testing::WsTestClient;

// A deployed browser client: index.html, a script, a folder without index, a link out of it.
class DeployedClient : public testing::ClientFolder {
 public:
  DeployedClient() {
    write("app.js", "let a = 1;");
    write("sub/inner.txt", "inner");
    std::ofstream(outside() / "secret.txt") << "secret";
    fs::create_symlink(outside() / "secret.txt", root() / "leak.txt");
  }
};

class WebServerTest : public ::testing::Test {
 protected:
  static WebServerConfig config(std::string root = {}) {
    WebServerConfig c;
    c.version = "1.2.3";
    c.documentRoot = std::move(root);
    return c;
  }
  static Endpoint at(const QuaysetWebServer& server) { return {"127.0.0.1", server.port(), {}}; }
};

// A server without a deployed client and one with.
class WebServerPairTest : public WebServerTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(bare.start("127.0.0.1", 0));
    ASSERT_TRUE(withClient.start("127.0.0.1", 0));
  }
  DeployedClient deployed;
  QuaysetWebServer bare{config()};
  QuaysetWebServer withClient{config(deployed.root().string())};
};

TEST_F(WebServerPairTest, Routes) {
  WsTestClient a, b;
  ASSERT_EQ(a.connect(at(bare)), 101);
  ASSERT_EQ(b.connect(at(bare)), 101);
  ASSERT_TRUE(waitUntil([&] { return bare.clientCount() == 2; }));

  const std::string status =
      R"({"app":"Pelorvane Quayset","clients":2,"lanEnabled":false,"port":)" +
      std::to_string(bare.port()) + R"(,"version":"1.2.3"})";
  const std::string notFound = R"({"error":"not found"})";
  const std::string notAllowed = R"({"error":"method not allowed"})";
  struct Case {
    bool deployed;
    const char* method;
    const char* target;
    int status;
    const char* type;
    std::string body;
  };
  const Case cases[] = {
      {false, "GET", "/", 200, "text/html", WebApiRoutes::kBuiltInPage},
      {false, "GET", "/index.html", 200, "text/html", WebApiRoutes::kBuiltInPage},
      {false, "GET", "/api/status", 200, "application/json", status},
      {false, "GET", "/api/status?x=1", 200, "application/json", status},
      {false, "POST", "/api/status", 405, "application/json", notAllowed},
      {false, "POST", "/", 405, "application/json", notAllowed},
      {false, "GET", "/API/status", 404, "application/json", notFound},
      {false, "GET", "/api/other", 404, "application/json", notFound},
      {false, "GET", "/anything", 404, "application/json", notFound},
      {false, "GET", "/ws/", 404, "application/json", notFound},
      {true, "GET", "/api/other", 404, "application/json", notFound},
      {true, "POST", "/api/status", 405, "application/json", notAllowed},
      {true, "GET", "/", 200, "text/html", "<p>client</p>"},
      {true, "GET", "/app.js", 200, "application/javascript", "let a = 1;"},
      {true, "HEAD", "/app.js", 200, "application/javascript", ""},
      {true, "POST", "/app.js", 405, "application/json", notAllowed},
      {true, "GET", "/missing.js", 404, "application/json", notFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.deployed ? "deployed " : "bare ") + c.method + " " + c.target);
    const auto reply = httpRequest(at(c.deployed ? withClient : bare), c.method, c.target);
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.body, c.body);
    EXPECT_EQ(reply.header("Content-Type"), std::vector<std::string>{c.type});
  }
  // "/ws/" is not the upgrade path, whatever the request asks for.
  WsTestClient slash;
  EXPECT_EQ(slash.connect(at(bare), "/ws/"), 404);
  // The status counts browsers as they come and go.
  a.close();
  ASSERT_TRUE(waitUntil([&] { return bare.clientCount() == 1; }));
  EXPECT_EQ(nlohmann::json::parse(httpRequest(at(bare), "GET", "/api/status").body)["clients"], 1);
}

TEST_F(WebServerTest, StartAndStop) {
  QuaysetWebServer first(config());
  EXPECT_EQ(first.port(), 0);
  EXPECT_FALSE(first.isRunning());
  ASSERT_TRUE(first.start("127.0.0.1", 0));
  EXPECT_TRUE(first.isRunning());
  const uint16_t port = first.port();
  EXPECT_FALSE(first.start("127.0.0.1", 0));  // the running server is left alone
  EXPECT_EQ(first.port(), port);
  EXPECT_EQ(httpRequest(at(first), "GET", "/").status, 200);

  QuaysetWebServer second(config());
  EXPECT_FALSE(second.start("127.0.0.1", port));  // in use
  EXPECT_EQ(second.port(), 0);
  EXPECT_FALSE(second.isRunning());

  first.stop();
  first.stop();
  EXPECT_FALSE(first.isRunning());
  EXPECT_FALSE(testing::canConnect(at(first)));

  // Started again, the server hands posted frames to its browsers as before, several times over.
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(first.start("127.0.0.1", 0));
    WsTestClient browser;
    ASSERT_EQ(browser.connect(at(first)), 101);
    ASSERT_TRUE(waitUntil([&] { return first.clientCount() == 1; }));
    first.post("again", false);
    EXPECT_EQ(browser.readText(), "again") << "round " << round;
    first.stop();
  }
  EXPECT_EQ(webServerBindHost(false), "127.0.0.1");
  EXPECT_EQ(webServerBindHost(true), "0.0.0.0");
  EXPECT_EQ(makeDataViewUrl(8765), "http://127.0.0.1:8765/");
}

TEST_F(WebServerTest, UpgradesFromOtherSitesAreRefused) {
  QuaysetWebServer server(config());
  ASSERT_TRUE(server.start("127.0.0.1", 0));
  const std::string port = std::to_string(server.port());
  struct Case {
    std::optional<std::string> origin;
    int status;
  };
  const Case cases[] = {
      {std::nullopt, 101},  // not a browser
      {"http://127.0.0.1:" + port, 101},
      {"http://localhost:" + port, 101},
      {"http://127.1.2.3:" + port, 101},
      {"http://attacker.invalid", 403},
      {"http://rebind.invalid:" + port, 403},  // a name that resolves to us is still another site
      {"http://127.0.0.1:1", 403},              // another program on this computer
      {"https://127.0.0.1:" + port, 403},
      {"null", 403},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.origin.value_or("(none)"));
    WsTestClient client;
    EXPECT_EQ(client.connect(at(server), "/ws", c.origin), c.status);
  }
  EXPECT_TRUE(waitUntil([&] { return server.clientCount() == 0; }));
}

// A page whose own name was made to resolve to 127.0.0.1 (DNS rebinding) still sends that name.
TEST_F(WebServerPairTest, OnlyRequestsNamingThisServerAreAnswered) {
  constexpr int kAnswered = 200;
  struct Case {
    std::string host;  // "{port}" stands for the server's port; "" for no Host at all
    int refusal;       // kAnswered: none
  };
  const Case cases[] = {
      {"127.0.0.1:{port}", kAnswered},
      {"localhost:{port}", kAnswered},
      {"LocalHost:{port}", kAnswered},
      {"127.1.2.3:{port}", kAnswered},
      {"[::1]:{port}", kAnswered},
      {"evil.example", 421},
      {"evil.example:{port}", 421},
      {"127.0.0.1", 421},
      {"127.0.0.1:1", 421},
      {"127.0.0.1:{port}0", 421},
      {"10.1.2.3:{port}", 421},
      {"localhost.:{port}", 421},
      // Not a Host at all: a user part, a path; none given in HTTP/1.1.
      {"127.0.0.1:{port}@evil.example", 400},
      {"127.0.0.1:{port}/x", 400},
      {"", 400},
  };
  const std::map<int, std::string> refusals = {{400, R"({"error":"bad request"})"},
                                               {421, R"({"error":"misdirected request"})"}};
  for (const Case& c : cases) {
    for (QuaysetWebServer* server : {&bare, &withClient}) {
      std::string host = c.host;
      if (const size_t at = host.find("{port}"); at != std::string::npos) {
        host.replace(at, 6, std::to_string(server->port()));
      }
      SCOPED_TRACE((host.empty() ? "(no Host)" : host) + (server == &bare ? " bare" : " deployed"));
      Endpoint to = at(*server);
      to.host = host;
      // Answered, each is what the path gives; the client's script exists only where deployed.
      const std::pair<const char*, int> answers[] = {
          {"/api/status", 200}, {"/", 200}, {"/app.js", server == &bare ? 404 : 200}};
      for (const auto& [target, answer] : answers) {
        const auto reply = httpRequest(to, "GET", target);
        if (c.refusal == kAnswered) {
          EXPECT_EQ(reply.status, answer) << target;
        } else {
          EXPECT_EQ(reply.status, c.refusal) << target;
          EXPECT_EQ(reply.body, refusals.at(c.refusal)) << target;
        }
      }
      WsTestClient browser;
      EXPECT_EQ(browser.connect(to), c.refusal == kAnswered ? 101 : c.refusal);
    }
  }
}

// A request names this server once: a second Host header, whichever comes first, is refused, and
// a target in absolute form names its host as Host does.
TEST_F(WebServerPairTest, ARequestNamesThisServerOnceAndInItsTargetToo) {
  for (QuaysetWebServer* server : {&bare, &withClient}) {
    const std::string port = std::to_string(server->port());
    const std::string own = "127.0.0.1:" + port;
    struct Case {
      std::string target;
      std::optional<std::string> host;  // none: the endpoint's own
      std::vector<std::string> extra;
      int status;
    };
    const Case cases[] = {
        {"/api/status", std::nullopt, {"Host: evil.example"}, 400},
        {"/api/status", "evil.example", {"Host: " + own}, 400},
        {"/api/status", std::nullopt, {"host: " + own}, 400},
        {"http://mydomain.com:" + port + "/api/status", std::nullopt, {}, 421},
        {"http://evil.example:" + port + "/", std::nullopt, {}, 421},
        {"ws://evil.example:" + port + "/api/status", std::nullopt, {}, 421},
        {"http://127.0.0.1/api/status", std::nullopt, {}, 421},  // port 80
        // Naming this server, it is served as its path.
        {"http://" + own + "/api/status", std::nullopt, {}, 200},
        {"http://localhost:" + port + "/api/status?x=1", std::nullopt, {}, 200},
        {"http://" + own, std::nullopt, {}, 200},
    };
    const std::map<int, std::string> bodies = {{400, R"({"error":"bad request"})"},
                                               {421, R"({"error":"misdirected request"})"}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.target + " " + c.host.value_or(own) + (server == &bare ? " bare" : " deployed"));
      Endpoint to = at(*server);
      to.host = c.host;
      const auto reply = httpRequest(to, "GET", c.target, c.extra);
      EXPECT_EQ(reply.status, c.status);
      if (bodies.contains(c.status)) {
        EXPECT_EQ(reply.body, bodies.at(c.status));
      }
    }
    const struct {
      std::string target;
      std::vector<std::string> extra;
      int status;
    } upgrades[] = {
        {"http://mydomain.com:" + port + "/ws", {}, 421},
        {"ws://evil.example:" + port + "/ws", {}, 421},
        {"/ws", {"Host: evil.example"}, 400},
        {"/ws", {"Host: " + own}, 400},
    };
    for (const auto& u : upgrades) {
      SCOPED_TRACE(u.target);
      testing::UpgradeRequest request;
      request.target = u.target;
      request.extraHeaders = u.extra;
      WsTestClient browser;
      EXPECT_EQ(browser.connect(at(*server), request), u.status);
    }
    EXPECT_EQ(server->clientCount(), 0u);
  }
}

TEST_F(WebServerTest, StaticFilesStayInsideTheClientFolder) {
  DeployedClient deployed;
  QuaysetWebServer server(config(deployed.root().string()));
  ASSERT_TRUE(server.start("127.0.0.1", 0));
  // Leaving the folder is refused; a link, a name it does not hold or a folder without an
  // index is nothing there.
  const std::pair<const char*, int> refused[] = {{"/../secret.txt", 403},
                                                 {"/%2e%2e/secret.txt", 403},
                                                 {"/sub/%2E%2E/../secret.txt", 403},
                                                 {"//etc/passwd", 404},
                                                 {"/leak.txt", 404},
                                                 {"/sub/", 404},
                                                 {"/sub", 404}};
  for (const auto& [target, status] : refused) {
    SCOPED_TRACE(target);
    const auto reply = httpRequest(at(server), "GET", target);
    EXPECT_EQ(reply.status, status);
    EXPECT_EQ(reply.body.find("secret"), std::string::npos);
    EXPECT_EQ(reply.body.find("inner"), std::string::npos);  // no listing
    EXPECT_EQ(reply.body.find("root:"), std::string::npos);
  }
  EXPECT_EQ(httpRequest(at(server), "GET", "/sub/inner.txt").body, "inner");
}

TEST(LoopbackAddress, Table) {
  struct Case {
    const char* text;
    bool local;
  };
  const Case cases[] = {{"127.0.0.1", true},         {"127.1.2.3", true},
                       {"::1", true},               {"::ffff:127.0.0.1", true},
                       {"::ffff:192.168.1.5", false}, {"192.168.1.5", false},
                       {"10.0.0.1", false},         {"::2", false},
                       {"fe80::1", false},          {"not an address", false}};
  for (const Case& c : cases) EXPECT_EQ(isLoopbackAddressText(c.text), c.local) << c.text;
}

TEST_F(WebServerTest, ANewBrowserGetsTheRetainedFrameFirst) {
  QuaysetWebServer server(config());
  ASSERT_TRUE(server.start("127.0.0.1", 0));
  WsTestClient early;
  ASSERT_EQ(early.connect(at(server)), 101);
  ASSERT_TRUE(waitUntil([&] { return server.clientCount() == 1; }));
  server.post("not kept", false);
  server.post("kept", true);
  server.post("after", false);
  EXPECT_EQ(early.readText(), "not kept");
  EXPECT_EQ(early.readText(), "kept");
  EXPECT_EQ(early.readText(), "after");

  WsTestClient late;
  ASSERT_EQ(late.connect(at(server)), 101);
  EXPECT_EQ(late.readText(), "kept");
  ASSERT_TRUE(waitUntil([&] { return server.clientCount() == 2; }));
  const std::vector<uint64_t> ids = server.clients();
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_NE(ids[0], 0u);
  EXPECT_LT(ids[0], ids[1]);
  EXPECT_TRUE(server.isLocalClient(ids[1]));
  EXPECT_FALSE(server.isLocalClient(ids[1] + 100));

  server.sendTo(ids[1], "only late");
  server.sendTo(0, "nobody");
  server.post("both", false);
  EXPECT_EQ(late.readText(), "only late");
  EXPECT_EQ(late.readText(), "both");
  EXPECT_EQ(early.readText(), "both");
}

// A browser that connects while frames wait for their hand-over gets those its retained text
// already holds only once, and the others as they come.
TEST_F(WebServerTest, QueuedFramesTheRetainedTextHoldsAreNotSentAgain) {
  Testing::SteppedWaitClock clock;
  WebServerConfig c = config();
  c.clock = &clock;
  QuaysetWebServer server(c);
  ASSERT_TRUE(server.start("127.0.0.1", 0));
  WsTestClient early;
  ASSERT_EQ(early.connect(at(server)), 101);
  ASSERT_TRUE(waitUntil([&] { return server.clientCount() == 1; }));
  server.post("first", false);
  EXPECT_EQ(early.readText(), "first") << "handed over at once: no interval was under way";

  server.postRetaining("delta 2", "list 2");
  server.post("status", false);
  server.post("list 3", true);
  // Their hand-over waits for the clock, which has not moved since the first.
  WsTestClient late;
  ASSERT_EQ(late.connect(at(server)), 101);
  EXPECT_EQ(late.readText(), "list 3");
  ASSERT_TRUE(waitUntil([&] { return server.clientCount() == 2; }));
  clock.advance(std::chrono::milliseconds(c.pollIntervalMs));
  for (const char* text : {"delta 2", "status", "list 3"}) EXPECT_EQ(early.readText(), text);
  EXPECT_EQ(late.readText(), "status") << "not in the retained text";

  server.post("end", false);
  clock.advance(std::chrono::milliseconds(c.pollIntervalMs));
  EXPECT_EQ(late.readText(), "end");
  EXPECT_EQ(early.readText(), "end");
}

TEST_F(WebServerTest, BrowserMessagesAreQueuedInArrivalOrder) {
  QuaysetWebServer server(config());
  ASSERT_TRUE(server.start("127.0.0.1", 0));
  WsTestClient client;
  ASSERT_EQ(client.connect(at(server)), 101);
  ASSERT_TRUE(waitUntil([&] { return server.clientCount() == 1; }));
  const uint64_t id = server.clients().at(0);
  client.sendText(R"({"cmd":"snapshot"})");
  client.sendFrame(2, "binary");  // not passed on
  client.sendFrame(1, R"({"cmd":"sel)", false);
  client.sendFrame(9, "ping between fragments");
  client.sendFrame(0, R"(ect","key":"a"})");
  std::vector<InboundMessage> taken;
  ASSERT_TRUE(waitUntil([&] {
    for (auto& m : server.takeInbound()) taken.push_back(std::move(m));
    return taken.size() >= 2;
  }));
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_EQ(taken[0].clientId, id);
  EXPECT_EQ(taken[0].text, R"({"cmd":"snapshot"})");
  EXPECT_EQ(taken[1].text, R"({"cmd":"select","key":"a"})");
  EXPECT_TRUE(server.takeInbound().empty());
  // The pong was queued before anything posted after the ping arrived.
  server.post("after", false);
  EXPECT_EQ(client.readText(), "after");
  EXPECT_EQ(client.pongs(), std::vector<std::string>{"ping between fragments"});
  // A browser's close is answered with its own code, and its place is given back.
  client.sendFrame(8, "\x03\xE8");
  EXPECT_EQ(client.read(), std::nullopt);
  EXPECT_EQ(client.closeCode(), 1000);
  EXPECT_TRUE(client.waitClosed());
  EXPECT_TRUE(waitUntil([&] { return server.clientCount() == 0; }));
}

// What a browser announces never decides what the server holds: a message over the limit closes
// it (1009) as soon as the frame header says so, whatever of the payload comes.
TEST_F(WebServerTest, AMessageOverTheLimitClosesItsBrowserBeforeItsPayloadIsRead) {
  QuaysetWebServer server(config());
  ASSERT_TRUE(server.start("127.0.0.1", 0));
  constexpr size_t kLimit = QuaysetWebServer::kMaxInboundMessageBytes;
  struct Case {
    const char* name;
    std::function<void(WsTestClient&)> send;
  };
  const Case cases[] = {
      {"QuarterGigabyte", [](WsTestClient& c) { c.sendHeader(1, uint64_t{256} << 20); }},
      {"OneOverTheLimit", [](WsTestClient& c) { c.sendHeader(1, kLimit + 1); }},
      {"BinaryOverTheLimit", [](WsTestClient& c) { c.sendHeader(2, kLimit + 1); }},
      {"FragmentsTogetherOver",
       [](WsTestClient& c) {
         c.sendFrame(1, std::string(kLimit / 2, 'a'), false);
         c.sendHeader(0, kLimit / 2 + 1);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WsTestClient browser;
    ASSERT_EQ(browser.connect(at(server)), 101);
    browser.sendText("before");
    c.send(browser);
    EXPECT_EQ(browser.read(), std::nullopt);
    EXPECT_EQ(browser.closeCode(), 1009);
    EXPECT_TRUE(browser.waitClosed());
    EXPECT_TRUE(waitUntil([&] { return server.clientCount() == 0; }));
    const auto taken = server.takeInbound();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].text, "before");
  }
  WsTestClient atTheLimit;
  ASSERT_EQ(atTheLimit.connect(at(server)), 101);
  atTheLimit.sendText(std::string(kLimit, 'x'));
  std::vector<InboundMessage> taken;
  ASSERT_TRUE(waitUntil([&] {
    taken = server.takeInbound();
    return !taken.empty();
  }));
  EXPECT_EQ(taken[0].text.size(), kLimit);
}

// A browser may send frames only once its upgrade is answered (RFC 6455): bytes that come with the
// request are refused before the upgrade is made, however few they are or whatever they announce.
TEST_F(WebServerTest, AnUpgradeWithBytesAfterItsRequestIsRefused) {
  QuaysetWebServer server(config());
  ASSERT_TRUE(server.start("127.0.0.1", 0));
  const std::pair<const char*, std::string> cases[] = {
      {"OneByte", "x"},
      {"TextMessage", testing::maskedFrame(1, R"({"cmd":"snapshot"})")},
      {"TwoGigabytesAnnounced", testing::maskedFrameHeader(2, uint64_t{2} << 30)},
      {"CloseFrame", testing::maskedFrame(8, "\x03\xE8")},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    testing::UpgradeRequest request;
    request.sentWithRequest = bytes;
    WsTestClient browser;
    EXPECT_EQ(browser.connect(at(server), request), 400);
  }
  EXPECT_EQ(server.clientCount(), 0u);
  EXPECT_TRUE(server.takeInbound().empty());
  // Sent once the upgrade is answered, the same message goes through.
  WsTestClient browser;
  ASSERT_EQ(browser.connect(at(server)), 101);
  browser.sendText(R"({"cmd":"snapshot"})");
  std::vector<InboundMessage> taken;
  ASSERT_TRUE(waitUntil([&] {
    taken = server.takeInbound();
    return !taken.empty();
  }));
  EXPECT_EQ(taken[0].text, R"({"cmd":"snapshot"})");
}

// RFC 6455's close rules: a close is answered with its own code when that code may be sent, with
// 1000 when it carries none; a code that may not be sent, a one-byte close or a close whose reason
// is not UTF-8 is a protocol error (1002), and one past every defined range fails the connection
// (0: closed without a close frame); a text message that is not UTF-8 is 1007. The message is not
// passed on.
TEST_F(WebServerTest, ABrowserCloseIsAnsweredAsTheProtocolSays) {
  QuaysetWebServer server(config());
  ASSERT_TRUE(server.start("127.0.0.1", 0));
  const auto close = [](int code, const std::string& reason = {}) {
    return testing::maskedFrame(8, std::string{static_cast<char>(code >> 8),
                                               static_cast<char>(code & 0xFF)} + reason);
  };
  const struct {
    const char* name;
    std::string bytes;
    int answer;
  } cases[] = {
      {"Normal", close(1000), 1000},
      {"GoingAway", close(1001, "tab closed"), 1001},
      {"Application", close(4999), 4999},
      {"Private", close(3000, "caf\xC3\xA9"), 3000},
      {"NoCode", testing::maskedFrame(8, ""), 1000},
      {"OneByte", testing::maskedFrame(8, "\x03"), 1002},
      {"Code999", close(999), 1002},
      {"Code1005", close(1005), 1002},
      {"Code1006", close(1006), 1002},
      {"Code1004", close(1004), 1002},
      {"Code2999", close(2999), 1002},
      {"Code5000", close(5000), 0},  // past every range: failed without a close frame
      {"ReasonNotUtf8", close(1000, "\xC3\x28"), 1002},
      {"TextNotUtf8", testing::maskedFrame(1, "ok \xED\xA0\x80"), 1007},
      {"FragmentsNotUtf8",
       testing::maskedFrame(1, "\xF0\x9F", false) + testing::maskedFrame(0, "\x98"), 1007},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WsTestClient browser;
    ASSERT_EQ(browser.connect(at(server)), 101);
    ASSERT_TRUE(waitUntil([&] { return server.clientCount() == 1; }));
    browser.sendFrame(1, "caf\xC3\xA9 \xF0\x9F", false);  // a character split across fragments
    browser.sendFrame(0, "\x98\x80");
    browser.sendBytes(c.bytes);
    EXPECT_EQ(browser.read(), std::nullopt);
    EXPECT_EQ(browser.closeCode(), c.answer == 0 ? std::nullopt : std::optional<int>(c.answer));
    EXPECT_TRUE(browser.waitClosed());
    EXPECT_TRUE(waitUntil([&] { return server.clientCount() == 0; }));
    std::vector<std::string> texts;
    for (auto& m : server.takeInbound()) texts.push_back(m.text);
    EXPECT_EQ(texts, std::vector<std::string>{"caf\xC3\xA9 \xF0\x9F\x98\x80"});
  }
}

// The close frame follows the frame being written, whole. A browser that stopped reading while a
// long frame was under way sends its close, an invalid message or one over the limit; once the
// server has let it go, the browser reads that frame to its end and then the close.
TEST_F(WebServerTest, TheCloseFrameFollowsTheFrameInFlight) {
  WebServerConfig c = config();
  c.maxPendingSendBytes = size_t{64} << 20;
  QuaysetWebServer server(c);
  ASSERT_TRUE(server.start("127.0.0.1", 0));
  // More than the socket buffers between the two can hold.
  const std::string big(2 * testing::largestSendBuffer(), 'b');
  const struct {
    const char* name;
    std::function<void(WsTestClient&)> send;
    int code;
  } cases[] = {
      {"BrowserCloses", [](WsTestClient& b) { b.sendFrame(8, "\x03\xE8"); }, 1000},
      {"OverTheLimit",
       [](WsTestClient& b) { b.sendHeader(1, QuaysetWebServer::kMaxInboundMessageBytes + 1); },
       1009},
      {"NotUtf8", [](WsTestClient& b) { b.sendFrame(1, "\xC3\x28"); }, 1007},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    WsTestClient browser;
    ASSERT_EQ(browser.connect(at(server), "/ws", std::nullopt, 4096), 101);
    ASSERT_TRUE(waitUntil([&] { return server.clientCount() == 1; }));
    const uint64_t id = server.clients().at(0);
    server.post(big, false);
    // Its first bytes are here and the rest cannot follow until the browser reads: it is in flight.
    ASSERT_TRUE(browser.waitReadable());
    ASSERT_EQ(server.pendingSendBytes(id), big.size());
    k.send(browser);
    ASSERT_TRUE(browser.waitTaken()) << "the server has read the browser's word";
    const auto frame = browser.read(std::chrono::seconds(60));
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(frame->payload.size(), big.size());
    EXPECT_EQ(browser.read(), std::nullopt);
    EXPECT_EQ(browser.closeCode(), k.code);
    EXPECT_TRUE(browser.waitClosed());
  }
}

TEST_F(WebServerTest, FramesFromSeveralThreadsKeepTheirOrderPerBrowser) {
  QuaysetWebServer server(config());
  ASSERT_TRUE(server.start("127.0.0.1", 0));
  WsTestClient a, b;
  ASSERT_EQ(a.connect(at(server)), 101);
  ASSERT_EQ(b.connect(at(server)), 101);
  ASSERT_TRUE(waitUntil([&] { return server.clientCount() == 2; }));
  constexpr int kThreads = 4;
  constexpr int kFrames = 200;
  {
    std::vector<std::jthread> posters;
    for (int t = 0; t < kThreads; ++t) {
      posters.emplace_back([&, t] {
        for (int i = 0; i < kFrames; ++i) server.post(std::to_string(t) + ":" + std::to_string(i), false);
      });
    }
  }
  for (WsTestClient* client : {&a, &b}) {
    std::vector<int> next(kThreads, 0);
    for (int n = 0; n < kThreads * kFrames; ++n) {
      const std::string text = client->readText();
      ASSERT_FALSE(text.empty());
      const int thread = std::stoi(text.substr(0, text.find(':')));
      EXPECT_EQ(std::stoi(text.substr(text.find(':') + 1)), next[thread]++);
    }
  }
}

// Browsers still arriving while the server stops: stop returns, and every browser it upgraded is
// closed. (One whose connection was still waiting to be accepted is never answered, hence the
// short handshake limit.)
TEST_F(WebServerTest, StoppingWhileBrowsersArriveEndsEveryConnection) {
  QuaysetWebServer server(config());
  ASSERT_TRUE(server.start("127.0.0.1", 0));
  const Endpoint to = at(server);
  constexpr int kArrivals = 6;
  std::atomic<int> upgraded{0};
  std::atomic<bool> stopping{false};
  std::vector<std::jthread> arrivals;
  for (int i = 0; i < kArrivals; ++i) {
    arrivals.emplace_back([&, to] {
      while (!stopping.load()) {
        WsTestClient browser;
        if (browser.connect(to, "/ws", std::nullopt, 0, std::chrono::seconds(2)) != 101) continue;
        upgraded.fetch_add(1);
        if (!browser.waitClosed()) ADD_FAILURE() << "a browser outlived the server";
      }
    });
  }
  ASSERT_TRUE(waitUntil([&] { return upgraded.load() >= kArrivals; }));
  stopping.store(true);
  server.stop();
  arrivals.clear();
  EXPECT_EQ(server.clientCount(), 0u);
}

// How often each thread of this process has gone to sleep, by thread id, with its name.
std::map<std::string, std::pair<std::string, long>> sleepsByThread() {
  std::map<std::string, std::pair<std::string, long>> sleeps;
  for (const auto& task : fs::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    std::ifstream status(task.path() / "status");
    for (std::string line; std::getline(status, line);) {
      if (line.starts_with("voluntary_ctxt_switches:")) {
        sleeps[task.path().filename()] = {name, std::stol(line.substr(line.find(':') + 1))};
      }
    }
  }
  return sleeps;
}

// While nothing is sent, the server's thread sleeps: no poll loop turns with or without a
// browser.
TEST_F(WebServerTest, ItsThreadsSleepWhileNothingIsSent) {
  const auto before = sleepsByThread();
  // Every thread the server starts carries a name of its own; one that still has the program's
  // name belongs to the runtime (a sanitizer's background thread starts when it likes).
  std::string programName;
  std::getline(std::ifstream("/proc/self/comm"), programName);
  QuaysetWebServer server(config());
  ASSERT_TRUE(server.start("127.0.0.1", 0));
  const auto wakeUps = [&] {
    std::map<std::string, long> counted;
    const auto first = sleepsByThread();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // ten turns of a 50 ms loop
    for (const auto& [tid, later] : sleepsByThread()) {
      if (before.contains(tid) || later.first == programName) {
        continue;
      }
      const auto earlier = first.find(tid);
      if (earlier != first.end()) counted[later.first + " " + tid] = later.second - earlier->second.second;
    }
    return counted;
  };
  // Each thread may still be on its way to sleep when counting starts, hence one.
  const auto atMostOnce = [](const std::map<std::string, long>& counted) {
    for (const auto& [thread, n] : counted) EXPECT_LE(n, 1) << thread;
  };
  atMostOnce(wakeUps());
  server.post("with nobody to send it to", false);
  atMostOnce(wakeUps());
  WsTestClient browser;
  ASSERT_EQ(browser.connect(at(server)), 101);
  ASSERT_TRUE(waitUntil([&] { return server.clientCount() == 1; }));
  server.post("hello", false);
  ASSERT_EQ(browser.readText(), "hello");
  atMostOnce(wakeUps());
}

// A browser that stops reading is closed once its backlog passes the cap, whatever else it does:
// one that keeps sending pings it never reads the answers to is no exception.
TEST_F(WebServerTest, ABrowserThatStopsReadingIsClosedAtTheCap) {
  WebServerConfig c = config();
  c.maxPendingSendBytes = 1 << 20;  // the cap scaled down; the rule is the same
  for (const bool pinging : {false, true}) {
    SCOPED_TRACE(pinging ? "PingsAndNeverReads" : "NeverReads");
    QuaysetWebServer server(c);
    ASSERT_TRUE(server.start("127.0.0.1", 0));
    WsTestClient stalled, reader;
    ASSERT_EQ(stalled.connect(at(server), "/ws", std::nullopt, 4096), 101);
    ASSERT_TRUE(waitUntil([&] { return server.clientCount() == 1; }));
    const uint64_t stalledId = server.clients().at(0);
    ASSERT_EQ(reader.connect(at(server)), 101);
    ASSERT_TRUE(waitUntil([&] { return server.clientCount() == 2; }));
    // Pings until the server lets the browser go.
    std::jthread pings;
    if (pinging) {
      pings = std::jthread([&] {
        while (stalled.sendFrame(9, std::string(125, 'p'))) {
        }
      });
    }

    const std::string frame(64 * 1024, 'f');
    size_t posted = 0;
    size_t read = 0;
    size_t highest = 0;
    // Post until the stalled browser is gone; the reader keeps up and receives everything.
    ASSERT_TRUE(waitUntil([&] {
      server.post(frame, false);
      ++posted;
      highest = std::max(highest, server.pendingSendBytes(stalledId));
      while (read < posted && reader.readText() == frame) ++read;
      return server.clientCount() == 1;
    }, std::chrono::seconds(60)));
    pings = {};
    EXPECT_TRUE(stalled.waitClosed());
    EXPECT_LE(highest, c.maxPendingSendBytes + frame.size());
    EXPECT_EQ(read, posted);
    server.post("still here", false);
    EXPECT_EQ(reader.readText(), "still here");
    EXPECT_EQ(server.clients().size(), 1u);
  }
}

// stop sends every browser a close frame ("going away") after the frame being written to it,
// and waits at most a second for those that cannot take it.
TEST_F(WebServerTest, StopSendsEachBrowserACloseFrameAndWaitsAtMostASecond) {
  Testing::SteppedWaitClock clock;
  WebServerConfig c = config();
  c.clock = &clock;
  c.maxPendingSendBytes = size_t{64} << 20;
  QuaysetWebServer server(c);
  ASSERT_TRUE(server.start("127.0.0.1", 0));
  WsTestClient reading, stalled;
  ASSERT_EQ(reading.connect(at(server)), 101);
  ASSERT_TRUE(waitUntil([&] { return server.clientCount() == 1; }));
  ASSERT_EQ(stalled.connect(at(server), "/ws", std::nullopt, 4096), 101);
  ASSERT_TRUE(waitUntil([&] { return server.clientCount() == 2; }));
  const uint64_t stalledId = server.clients().at(1);
  // The first hand-over is at once: no interval is under way.
  const std::string big(2 * testing::largestSendBuffer(), 'b');
  server.sendTo(stalledId, big);
  ASSERT_TRUE(stalled.waitReadable());

  auto stopped = std::async(std::launch::async, [&] { server.stop(); });
  EXPECT_EQ(reading.read(), std::nullopt);
  EXPECT_EQ(reading.closeCode(), 1001);
  EXPECT_TRUE(reading.waitClosed());
  // The stalled browser's close frame waits behind its frame; the wait ends on the clock.
  clock.advance(std::chrono::milliseconds(QuaysetWebServer::kStopCloseWaitMs));
  ASSERT_EQ(stopped.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  // Cut off: what reaches it, read now, ends without a close frame (its frame was cut short).
  while (stalled.read(std::chrono::seconds(60))) {
  }
  EXPECT_TRUE(stalled.ended());
  EXPECT_EQ(stalled.closeCode(), std::nullopt);
  EXPECT_EQ(server.clientCount(), 0u);
  EXPECT_FALSE(server.isRunning());
  EXPECT_EQ(server.port(), 0);
}

// The browsers are served by the server's one thread: a browser costs no thread of its own.
TEST_F(WebServerTest, BrowsersAddNoThread) {
  // Counted as the sleep test counts them: a thread that keeps the program's name belongs to a
  // runtime (a sanitizer's starts when it likes); every thread the server starts has its own.
  std::string programName;
  std::getline(std::ifstream("/proc/self/comm"), programName);
  const auto threads = [&] {
    std::vector<std::string> named;
    for (const auto& [tid, thread] : sleepsByThread()) {
      if (thread.first != programName) named.push_back(thread.first + " " + tid);
    }
    return named;
  };
  QuaysetWebServer server(config());
  ASSERT_TRUE(server.start("127.0.0.1", 0));
  const auto before = threads();
  std::vector<std::unique_ptr<WsTestClient>> browsers;
  for (size_t i = 0; i < QuaysetWebServer::kMaxClients; ++i) {
    browsers.push_back(std::make_unique<WsTestClient>());
    ASSERT_EQ(browsers.back()->connect(at(server)), 101) << i;
  }
  ASSERT_TRUE(waitUntil([&] { return server.clientCount() == QuaysetWebServer::kMaxClients; }));
  server.post("to every browser", false);
  for (const auto& browser : browsers) EXPECT_EQ(browser->readText(), "to every browser");
  EXPECT_EQ(threads(), before);
}

}  // namespace
}  // namespace Pelorvane

namespace Pelorvane {
namespace {

// A request whose head never ends holds nothing a whole one needs: with every browser place taken
// and many stalled sockets, a plain request is answered at once. Beyond the connections that may
// wait, the one that has waited longest is closed.
TEST(WebServerLimits, StalledRequestsLeavePlainRequestsAnswered) {
  QuaysetWebServer server(WebServerConfig{});
  ASSERT_TRUE(server.start("127.0.0.1", 0));
  const testing::Endpoint to{"127.0.0.1", server.port(), {}};
  std::vector<std::unique_ptr<testing::WsTestClient>> browsers;
  for (size_t i = 0; i < QuaysetWebServer::kMaxClients; ++i) {
    browsers.push_back(std::make_unique<testing::WsTestClient>());
    ASSERT_EQ(browsers.back()->connect(to), 101) << i;
  }
  ASSERT_TRUE(testing::waitUntil([&] { return server.clientCount() == QuaysetWebServer::kMaxClients; }));
  // Half say nothing, half stop before the blank line that ends a head.
  constexpr size_t kStalled = QuaysetWebServer::kMaxWaitingConnections + 8;
  std::vector<std::unique_ptr<testing::TcpTestConnection>> stalled;
  for (size_t i = 0; i < kStalled; ++i) {
    stalled.push_back(std::make_unique<testing::TcpTestConnection>(to));
    ASSERT_TRUE(stalled.back()->connected());
    if (i % 2 == 1) {
      ASSERT_TRUE(stalled.back()->send("GET /api/status HTTP/1.1\r\nHost: 127.0.0.1:" +
                                       std::to_string(server.port()) + "\r\n"));
    }
  }
  const auto reply = testing::httpRequest(to, "GET", "/api/status");
  ASSERT_EQ(reply.status, 200);
  EXPECT_EQ(nlohmann::json::parse(reply.body)["clients"], QuaysetWebServer::kMaxClients);
  server.post("still served", false);
  for (const auto& browser : browsers) EXPECT_EQ(browser->readText(), "still served");
  for (size_t i = 0; i < kStalled - QuaysetWebServer::kMaxWaitingConnections; ++i) {
    EXPECT_TRUE(stalled[i]->waitClosed()) << i;
  }
}

// Upgrades that arrive together for the last free places get exactly those places.
TEST(WebServerLimits, UpgradesPastTheClientLimitAreRefusedAndHttpStillAnswers) {
  QuaysetWebServer server(WebServerConfig{});
  ASSERT_TRUE(server.start("127.0.0.1", 0));
  const testing::Endpoint to{"127.0.0.1", server.port(), {}};
  constexpr size_t kFree = 4;
  constexpr size_t kTogether = 12;
  std::vector<std::unique_ptr<testing::WsTestClient>> browsers;
  for (size_t i = 0; i < QuaysetWebServer::kMaxClients - kFree; ++i) {
    browsers.push_back(std::make_unique<testing::WsTestClient>());
    ASSERT_EQ(browsers.back()->connect(to), 101) << i;
  }
  std::vector<std::unique_ptr<testing::WsTestClient>> late(kTogether);
  std::vector<int> answers(kTogether);
  {
    std::latch go(kTogether);
    std::vector<std::jthread> threads;
    for (size_t i = 0; i < kTogether; ++i) {
      late[i] = std::make_unique<testing::WsTestClient>();
      threads.emplace_back([&, i] {
        go.arrive_and_wait();
        answers[i] = late[i]->connect(to);
      });
    }
  }
  EXPECT_EQ(std::count(answers.begin(), answers.end(), 101), kFree);
  EXPECT_EQ(std::count(answers.begin(), answers.end(), 503), kTogether - kFree);
  ASSERT_TRUE(testing::waitUntil([&] { return server.clientCount() == QuaysetWebServer::kMaxClients; }));
  testing::WsTestClient oneTooMany;
  EXPECT_EQ(oneTooMany.connect(to), 503);
  EXPECT_EQ(testing::httpRequest(to, "GET", "/api/status").status, 200);
  EXPECT_EQ(server.clientCount(), QuaysetWebServer::kMaxClients);
  // A place is free again once its browser has gone; refusals held none.
  browsers.front()->close();
  ASSERT_TRUE(testing::waitUntil([&] { return server.clientCount() == QuaysetWebServer::kMaxClients - 1; }));
  EXPECT_EQ(oneTooMany.connect(to), 101);
}

// What a request may be, and the answer to each request beyond it, given as soon as the part of
// the request that breaks the bound has come (the rest is never sent); then the connection closes.
TEST(WebServerLimits, EveryBoundIsRefusedAtOnceWithItsAnswer) {
  QuaysetWebServer server(WebServerConfig{});
  ASSERT_TRUE(server.start("127.0.0.1", 0));
  const testing::Endpoint to{"127.0.0.1", server.port(), {}};
  const std::string own = "127.0.0.1:" + std::to_string(server.port());
  const std::string host = "Host: " + own + "\r\n";
  const auto fields = [](size_t n) {
    std::string lines;
    for (size_t i = 0; i < n; ++i) lines += "X-Field-" + std::to_string(i) + ": value\r\n";
    return lines;
  };
  const std::string upgrade =
      "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n";
  const std::string close = "Connection: close\r\n";
  const struct {
    const char* name;
    std::string bytes;
    int status;  // 0: closed unanswered
  } cases[] = {
      {"Answered", "GET /api/status HTTP/1.1\r\n" + host + close + "\r\n", 200},
      {"HeadOver16KiB",
       "GET /api/status HTTP/1.1\r\n" + host + "X-Fill: " + std::string(17000, 'a') + "\r\n", 431},
      {"HundredFields", "GET /api/status HTTP/1.1\r\n" + host + close + fields(98) + "\r\n", 200},
      {"HundredAndOneFields", "GET /api/status HTTP/1.1\r\n" + host + close + fields(99) + "\r\n",
       431},
      {"SecondHostAfter63Fields",
       "GET /api/status HTTP/1.1\r\n" + host + fields(63) + "Host: evil.example\r\n\r\n", 400},
      {"SecondHostFirst", "GET /api/status HTTP/1.1\r\nHost: evil.example\r\n" + host + "\r\n",
       400},
      {"UpgradeWithForeignOriginAfter100Fields",
       "GET /ws HTTP/1.1\r\n" + host + upgrade + fields(100) +
           "Origin: http://evil.example\r\n\r\n",
       431},
      {"UpgradeWithForeignOriginAfter60Fields",
       "GET /ws HTTP/1.1\r\n" + host + upgrade + fields(60) + "Origin: http://evil.example\r\n\r\n",
       403},
      {"BodyAnnouncedOver64KiB",
       "POST /api/status HTTP/1.1\r\n" + host + "Content-Length: 100000\r\n\r\n0123456789", 413},
      {"ChunkedBodyOver64KiB",
       "POST /api/status HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\n11171\r\n" +
           std::string(70001, 'c'),
       413},
      {"BodyOf64KiB",
       "POST /api/status HTTP/1.1\r\n" + host + close + "Content-Length: 65536\r\n\r\n" +
           std::string(65536, 'b'),
       405},
      {"AbsoluteTargetNamingThisServer",
       "GET http://" + own + "/api/status HTTP/1.1\r\n" + host + close + "\r\n", 200},
      {"AbsoluteTargetNamingAnotherHost",
       "GET http://evil.example:" + std::to_string(server.port()) + "/api/status HTTP/1.1\r\n" +
           host + "\r\n",
       421},
      // HTTP/1.0 needs no Host, but the answer must come from a server it named.
      {"NoHostInHttp10", "GET /api/status HTTP/1.0\r\n\r\n", 421},
      {"NoHostInHttp11", "GET /api/status HTTP/1.1\r\n\r\n", 400},
      {"NotARequest", "HELLO THERE\r\n\r\n", 400},
      {"HalfAHeadThenHalfClosed", "GET /api/status HTTP/1.1\r\n" + host, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TcpTestConnection connection(to);
    ASSERT_TRUE(connection.connected());
    ASSERT_TRUE(connection.send(c.bytes));
    if (c.status == 0) connection.finishSending();
    const auto reply = connection.readUntilClosed();
    EXPECT_TRUE(reply.closed);
    if (c.status == 0) {
      EXPECT_EQ(reply.bytes, "");
    } else {
      EXPECT_TRUE(reply.bytes.starts_with("HTTP/1.1 " + std::to_string(c.status) + " "))
          << reply.bytes.substr(0, 40);
    }
  }
  EXPECT_EQ(server.clientCount(), 0u);
}

// Requests on one connection are answered in the order they came, those sent together too.
TEST(WebServerLimits, PipelinedRequestsAreAnsweredInOrder) {
  QuaysetWebServer server(WebServerConfig{});
  ASSERT_TRUE(server.start("127.0.0.1", 0));
  const testing::Endpoint to{"127.0.0.1", server.port(), {}};
  const std::string host = "Host: 127.0.0.1:" + std::to_string(server.port()) + "\r\n";
  testing::TcpTestConnection connection(to);
  ASSERT_TRUE(connection.send("GET /api/status HTTP/1.1\r\n" + host + "\r\n" +
                              "POST /api/status HTTP/1.1\r\n" + host + "Content-Length: 3\r\n\r\nabc" +
                              "GET /nothing HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n"));
  const auto received = connection.readUntilClosed();
  EXPECT_TRUE(received.closed);
  std::vector<int> statuses;
  for (const auto& reply : testing::httpReplies(received.bytes)) statuses.push_back(reply.status);
  EXPECT_EQ(statuses, (std::vector<int>{200, 405, 404}));
}

// A head must come whole within its time from the connection's arrival, and a body within its
// time from its head; measured on a clock the test moves.
TEST(WebServerLimits, HeadsAndBodiesMustComeWholeInTime) {
  Testing::SteppedWaitClock clock;
  WebServerConfig config;
  config.clock = &clock;
  QuaysetWebServer server(config);
  ASSERT_TRUE(server.start("127.0.0.1", 0));
  const testing::Endpoint to{"127.0.0.1", server.port(), {}};
  const std::string head = "GET /api/status HTTP/1.1\r\nHost: 127.0.0.1:" +
                           std::to_string(server.port()) + "\r\nConnection: close\r\n";
  const std::string post = "POST /api/status HTTP/1.1\r\nHost: 127.0.0.1:" +
                           std::to_string(server.port()) +
                           "\r\nConnection: close\r\nContent-Length: 20\r\n\r\n0123456789";
  using std::chrono::milliseconds;
  const struct {
    const char* name;
    std::string first;
    std::string rest;
    milliseconds wait;
    int status;  // 0: closed unanswered
  } cases[] = {
      {"HeadJustInTime", head, "\r\n", milliseconds(QuaysetWebServer::kHeadTimeoutMs - 1), 200},
      {"HeadLate", head, "\r\n", milliseconds(QuaysetWebServer::kHeadTimeoutMs), 0},
      {"BodyJustInTime", post, "0123456789", milliseconds(QuaysetWebServer::kBodyTimeoutMs - 1), 405},
      {"BodyLate", post, "0123456789", milliseconds(QuaysetWebServer::kBodyTimeoutMs), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TcpTestConnection connection(to);
    ASSERT_TRUE(connection.send(c.first));
    // Taken, so the server has met the connection and its time runs from the clock as it stands.
    ASSERT_TRUE(connection.waitTaken());
    clock.advance(c.wait);
    if (c.status != 0) {
      ASSERT_TRUE(connection.send(c.rest));
    }
    const auto reply = connection.readUntilClosed();
    EXPECT_TRUE(reply.closed);
    if (c.status == 0) {
      EXPECT_EQ(reply.bytes, "");
    } else {
      EXPECT_TRUE(reply.bytes.starts_with("HTTP/1.1 " + std::to_string(c.status) + " "))
          << reply.bytes.substr(0, 40);
    }
  }
}

}  // namespace
}  // namespace Pelorvane
