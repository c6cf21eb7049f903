// The web server at the edges of HTTP and WebSocket, tried as raw bytes over real sockets: how a
// request's body is framed, what a head alone decides, the answers the RFCs require, writes to a
// client that stops reading, protocol errors of a browser, a handler that throws, and what the
// static files may be.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "foundation/TraceLogFile.h"
#include "foundation/testing/Latch.h"
#include "foundation/testing/SteppedWaitClock.h"
#include "foundation/testing/TraceCapture.h"
#include "webview/QuaysetWebServer.h"
#include "webview/testing/ClientFolder.h"
#include "webview/testing/WebTestClient.h"

namespace Pelorvane {
namespace web_server_edges_test {

namespace fs = std::filesystem;
using testing::ClientFolder;
using testing::Endpoint;
using testing::httpReplies;
using testing::HttpReply;
using testing::httpRequest;
using testing::TcpTestConnection;
using testing::waitUntil;
using testing::WsTestClient;

Endpoint at(const QuaysetWebServer& server) { return {"127.0.0.1", server.port(), {}}; }

std::string hostLine(const QuaysetWebServer& server) {
  return "Host: 127.0.0.1:" + std::to_string(server.port()) + "\r\n";
}

WebServerConfig configFor(const ClientFolder* client, WaitClock* clock = nullptr) {
  WebServerConfig config;
  config.version = "1.2.3";
  if (client != nullptr) config.documentRoot = client->root().string();
  config.clock = clock;
  return config;
}

std::vector<int> statusesOf(const std::vector<HttpReply>& replies) {
  std::vector<int> statuses;
  for (const HttpReply& reply : replies) statuses.push_back(reply.status);
  return statuses;
}

// A request's body is framed by Content-Length or by chunked alone, and the rest of what comes
// is the next request. A framing that leaves the body's end unknown is refused and the
// connection closed, so nothing after it is taken for a request of its own; a chunked body's
// trailer changes nothing of what its head decided.
TEST(WebServerFraming, ARequestIsWhatItsHeadSays) {
  QuaysetWebServer server(configFor(nullptr));
  ASSERT_TRUE(server.start("127.0.0.1", 0));
  const std::string host = hostLine(server);
  const std::string post = "POST /api/status HTTP/1.1\r\n" + host;
  const std::string hidden = "GET /api/status HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n";
  const std::string chunks = "5\r\nabcde\r\n0\r\n\r\n";
  const std::string key = "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n";
  const struct {
    const char* name;
    std::string bytes;
    std::vector<int> answers;
  } cases[] = {
      {"ChunkedIsOneRequest",
       post + "Transfer-Encoding: chunked\r\n\r\n" + chunks + hidden,
       {405, 200}},
      {"LengthIsOneRequest", post + "Content-Length: 5\r\n\r\nabcde" + hidden, {405, 200}},
      {"XchunkedBesideALength",
       post + "Transfer-Encoding: xchunked\r\nContent-Length: 5\r\n\r\nabcde" + hidden,
       {400}},
      {"IdentityBesideALength",
       post + "Transfer-Encoding: identity\r\nContent-Length: 5\r\n\r\nabcde" + hidden,
       {400}},
      {"IdentityAlone", post + "Transfer-Encoding: identity\r\n\r\n" + hidden, {400}},
      {"GzipAlone",
       post + "Transfer-Encoding: gzip\r\nContent-Length: 5\r\n\r\nabcde" + hidden,
       {400}},
      {"EmptyCoding",
       post + "Transfer-Encoding: \r\nContent-Length: 5\r\n\r\nabcde" + hidden,
       {400}},
      {"ChunkedThenIdentity",
       post + "Transfer-Encoding: chunked, identity\r\n\r\n" + chunks + hidden,
       {400}},
      {"ChunkedTwice",
       post + "Transfer-Encoding: chunked, chunked\r\n\r\n" + chunks + hidden,
       {400}},
      {"ChunkedBesideALength",
       post + "Transfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n" + chunks + hidden,
       {400}},
      {"ChunkedInHttp10",
       "POST /api/status HTTP/1.0\r\n" + host + "Transfer-Encoding: chunked\r\n\r\n" + chunks +
           hidden,
       {400}},
      {"GzipThenChunked",
       post + "Transfer-Encoding: gzip, chunked\r\n\r\n" + chunks + hidden,
       {501}},
      {"GzipThenChunkedOnTwoLines",
       post + "Transfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n" + chunks + hidden,
       {501}},
      {"ConnectionCloseOnlyInTheTrailer",
       post + "Transfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\nConnection: close\r\n\r\n" +
           hidden,
       {405, 200}},
      {"UpgradeOnlyInTheTrailer",
       "GET /ws HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\n0\r\n" +
           "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n" + key +
           "\r\n",
       {400}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TcpTestConnection connection(at(server));
    ASSERT_TRUE(connection.send(c.bytes));
    const auto received = connection.readUntilClosed();
    EXPECT_TRUE(received.closed);
    EXPECT_EQ(statusesOf(httpReplies(received.bytes)), c.answers) << received.bytes.substr(0, 200);
  }
  EXPECT_EQ(server.clientCount(), 0u);
}

// A client that asks before it sends a body hears "100 Continue" once the head is accepted, and
// the refusal at once when it is not; the body's time never has to pass.
TEST(WebServerFraming, AHundredContinueComesOnceTheHeadIsAccepted) {
  Testing::SteppedWaitClock clock;  // never moved: no time-out can answer for the server
  QuaysetWebServer server(configFor(nullptr, &clock));
  ASSERT_TRUE(server.start("127.0.0.1", 0));
  const std::string expect =
      "Expect: 100-continue\r\nContent-Length: 5\r\nConnection: close\r\n\r\n";

  TcpTestConnection accepted(at(server));
  ASSERT_TRUE(accepted.send("POST /api/status HTTP/1.1\r\n" + hostLine(server) + expect));
  const auto interim = accepted.readUntil("\r\n\r\n");
  EXPECT_EQ(interim.bytes, "HTTP/1.1 100 Continue\r\n\r\n");
  ASSERT_TRUE(accepted.send("abcde"));
  const auto final = accepted.readUntilClosed();
  EXPECT_TRUE(final.closed);
  EXPECT_EQ(statusesOf(httpReplies(final.bytes)), std::vector<int>{405});

  TcpTestConnection refused(at(server));
  ASSERT_TRUE(refused.send("POST /api/status HTTP/1.1\r\nHost: evil.example\r\n" + expect));
  const auto refusal = refused.readUntilClosed();
  EXPECT_TRUE(refusal.closed);
  EXPECT_EQ(statusesOf(httpReplies(refusal.bytes)), std::vector<int>{421});
}

// Whether a connection stays open after its answer is told by every Connection line of the
// request: a "close" in any of them ends it after the answer, which says so; HTTP/1.0 stays only
// for a "keep-alive". A second request sent behind the first is answered only when it stays.
TEST(WebServerFraming, ACloseInAnyConnectionLineEndsTheConnection) {
  QuaysetWebServer server(configFor(nullptr));
  ASSERT_TRUE(server.start("127.0.0.1", 0));
  const std::string host = hostLine(server);
  const std::string behind = "GET /api/status HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n";
  const struct {
    const char* name;
    const char* version;
    const char* lines;
    bool closes;
  } cases[] = {
      {"KeepAliveThenCloseOnTwoLines", "1.1", "Connection: keep-alive\r\nConnection: close\r\n",
       true},
      {"CloseThenKeepAliveOnTwoLines", "1.1", "Connection: close\r\nConnection: keep-alive\r\n",
       true},
      {"KeepAliveAndCloseOnOneLine", "1.1", "Connection: keep-alive, close\r\n", true},
      {"CloseInCapitalsAmongOthers", "1.1", "Connection: TE\r\nConnection: x-a, CLOSE ,x-b\r\n",
       true},
      {"OtherOptionsOnTwoLines", "1.1", "Connection: keep-alive\r\nConnection: x-close\r\n", false},
      {"NoConnectionLine", "1.1", "", false},
      {"Http10KeepAliveOnTheSecondLine", "1.0", "Connection: TE\r\nConnection: keep-alive\r\n",
       false},
      {"Http10KeepAliveThenClose", "1.0", "Connection: keep-alive\r\nConnection: close\r\n", true},
      {"Http10KeepAliveAndCloseOnOneLine", "1.0", "Connection: keep-alive, close\r\n", true},
      {"Http10WithoutKeepAlive", "1.0", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TcpTestConnection connection(at(server));
    ASSERT_TRUE(connection.send(std::string("GET /api/status HTTP/") + c.version + "\r\n" + host +
                                c.lines + "\r\n" + behind));
    const auto received = connection.readUntilClosed();
    EXPECT_TRUE(received.closed);
    const std::vector<HttpReply> replies = httpReplies(received.bytes);
    EXPECT_EQ(replies.size(), c.closes ? 1u : 2u) << received.bytes.substr(0, 400);
    if (replies.empty()) continue;
    EXPECT_EQ(replies[0].status, 200);
    EXPECT_EQ(replies[0].header("Connection"),
              c.closes ? std::vector<std::string>{"close"} : std::vector<std::string>{});
  }
}

// HEAD is answered wherever GET is, with GET's head and no body; every 405 names what is allowed.
TEST(WebServerAnswers, HeadIsGetWithoutItsBodyAndEvery405SaysWhatIsAllowed) {
  ClientFolder client;
  client.write("app.js", "let a = 1;");
  QuaysetWebServer bare(configFor(nullptr));
  QuaysetWebServer deployed(configFor(&client));
  ASSERT_TRUE(bare.start("127.0.0.1", 0));
  ASSERT_TRUE(deployed.start("127.0.0.1", 0));
  const std::pair<QuaysetWebServer*, const char*> gets[] = {
      {&bare, "/"},           {&bare, "/index.html"},     {&bare, "/api/status"},
      {&bare, "/api/other"},  {&bare, "/anything"},       {&deployed, "/api/status"},
      {&deployed, "/app.js"}, {&deployed, "/missing.js"}, {&deployed, "/"},
  };
  for (const auto& [server, target] : gets) {
    SCOPED_TRACE(std::string(server == &bare ? "bare " : "deployed ") + target);
    const HttpReply get = httpRequest(at(*server), "GET", target);
    TcpTestConnection connection(at(*server));
    ASSERT_TRUE(connection.send(std::string("HEAD ") + target + " HTTP/1.1\r\n" +
                                hostLine(*server) + "Connection: close\r\n\r\n"));
    const auto received = connection.readUntilClosed();
    EXPECT_TRUE(received.closed);
    const size_t headEnd = received.bytes.find("\r\n\r\n");
    ASSERT_NE(headEnd, std::string::npos);
    EXPECT_EQ(received.bytes.size(), headEnd + 4) << "a body followed the head";
    const std::vector<HttpReply> head = httpReplies(received.bytes, true);
    ASSERT_EQ(head.size(), 1u);
    EXPECT_EQ(head[0].status, get.status);
    EXPECT_EQ(head[0].header("Content-Type"), get.header("Content-Type"));
    EXPECT_EQ(head[0].header("Content-Length"), std::vector{std::to_string(get.body.size())});
  }
  // "*" and CONNECT's authority are well formed and name no resource: the method is refused.
  const std::string bareAuthority = "127.0.0.1:" + std::to_string(bare.port());
  const std::string deployedAuthority = "127.0.0.1:" + std::to_string(deployed.port());
  const struct {
    QuaysetWebServer* server;
    const char* method;
    std::string target;
  } notAllowed[] = {
      {&bare, "POST", "/"},
      {&bare, "POST", "/api/status"},
      {&bare, "DELETE", "/nothing"},
      {&deployed, "PUT", "/api/status"},
      {&deployed, "POST", "/app.js"},
      {&deployed, "OPTIONS", "/"},
      {&bare, "OPTIONS", "*"},
      {&deployed, "OPTIONS", "*"},
      {&bare, "CONNECT", bareAuthority},
      {&deployed, "CONNECT", deployedAuthority},
      {&bare, "CONNECT", "[::1]:" + std::to_string(bare.port())},
  };
  for (const auto& c : notAllowed) {
    SCOPED_TRACE(std::string(c.method) + " " + c.target);
    const HttpReply reply = httpRequest(at(*c.server), c.method, c.target);
    EXPECT_EQ(reply.status, 405);
    EXPECT_EQ(reply.header("Allow"), std::vector<std::string>{"GET, HEAD"});
  }
  // "/ws" opens a WebSocket with GET alone: any other method is told so, HEAD with no body.
  for (QuaysetWebServer* server : {&bare, &deployed}) {
    for (const std::string method : {"HEAD", "POST", "PUT", "DELETE", "OPTIONS", "PATCH"}) {
      SCOPED_TRACE(method + (server == &bare ? " /ws bare" : " /ws deployed"));
      TcpTestConnection connection(at(*server));
      ASSERT_TRUE(connection.send(method + " /ws HTTP/1.1\r\n" + hostLine(*server) +
                                  "Content-Length: 0\r\nConnection: close\r\n\r\n"));
      const auto received = connection.readUntilClosed();
      EXPECT_TRUE(received.closed);
      const std::vector<HttpReply> replies = httpReplies(received.bytes, method == "HEAD");
      ASSERT_EQ(replies.size(), 1u) << received.bytes;
      EXPECT_EQ(replies[0].status, 405);
      EXPECT_EQ(replies[0].header("Allow"), std::vector<std::string>{"GET"});
      if (method == "HEAD") {
        EXPECT_EQ(received.bytes.size(), received.bytes.find("\r\n\r\n") + 4)
            << "a body followed the head";
      } else {
        EXPECT_EQ(replies[0].body, R"({"error":"method not allowed"})");
      }
    }
  }
}

// What a request must be for the RFCs: a Host in HTTP/1.1, an absolute target of this server's
// own scheme, one WebSocket key of 16 bytes. And the server names itself, not its library.
TEST(WebServerAnswers, RequestsTheRfcsRefuseAreRefused) {
  QuaysetWebServer server(configFor(nullptr));
  ASSERT_TRUE(server.start("127.0.0.1", 0));
  const std::string port = std::to_string(server.port());
  const std::string host = hostLine(server);
  const auto upgrade = [&](const std::string& keyLines) {
    return "GET /ws HTTP/1.1\r\n" + host +
           "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n" + keyLines +
           "\r\n";
  };
  const struct {
    const char* name;
    std::string bytes;
    int status;
  } cases[] = {
      {"NoHostInHttp11", "GET /api/status HTTP/1.1\r\nConnection: close\r\n\r\n", 400},
      {"HostWithAUserPart",
       "GET /api/status HTTP/1.1\r\nHost: 127.0.0.1:" + port + "@evil.example\r\n\r\n", 400},
      {"HostWithBlanks", "GET /api/status HTTP/1.1\r\nHost: 127.0.0.1 :" + port + "\r\n\r\n", 400},
      {"FtpTarget", "GET ftp://127.0.0.1:" + port + "/api/status HTTP/1.1\r\n" + host + "\r\n",
       400},
      {"HttpsTarget", "GET https://127.0.0.1:" + port + "/api/status HTTP/1.1\r\n" + host + "\r\n",
       400},
      {"HttpTargetInCapitals",
       "GET HTTP://127.0.0.1:" + port + "/api/status HTTP/1.1\r\n" + host +
           "Connection: close\r\n\r\n",
       200},
      // The authority of a target of absolute form names the server; the Host is ignored.
      {"AbsoluteFormNamingUsWithAForeignHost",
       "GET http://127.0.0.1:" + port +
           "/api/status HTTP/1.1\r\nHost: evil.example\r\nConnection: close\r\n\r\n",
       200},
      {"AbsoluteFormNamingUsWithoutAHostInHttp10",
       "GET http://localhost:" + port + "/api/status HTTP/1.0\r\n\r\n", 200},
      {"AbsoluteFormNamingAnotherWithOurHost",
       "GET http://evil.example/api/status HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n", 421},
      {"AbsoluteFormWithAnInvalidHost",
       "GET http://127.0.0.1:" + port + "/api/status HTTP/1.1\r\nHost: a b\r\n\r\n", 400},
      {"AsteriskForGet", "GET * HTTP/1.1\r\n" + host + "\r\n", 400},
      {"OptionsAsteriskForAnotherHost", "OPTIONS * HTTP/1.1\r\nHost: evil.example\r\n\r\n", 421},
      {"ConnectWithoutAPort", "CONNECT 127.0.0.1 HTTP/1.1\r\n" + host + "\r\n", 400},
      {"ConnectToAnIpv6LiteralWithoutAPort", "CONNECT [::1] HTTP/1.1\r\n" + host + "\r\n", 400},
      {"ConnectWithAnEmptyHost", "CONNECT :443 HTTP/1.1\r\n" + host + "\r\n", 400},
      {"ConnectWithAnEmptyPort", "CONNECT [::1]: HTTP/1.1\r\n" + host + "\r\n", 400},
      {"KeyTooShort", upgrade("Sec-WebSocket-Key: abc\r\n"), 400},
      {"KeyNotBase64", upgrade("Sec-WebSocket-Key: !!!!!!!!!!!!!!!!!!!!!!==\r\n"), 400},
      {"KeyOf15Bytes", upgrade("Sec-WebSocket-Key: AAAAAAAAAAAAAAAAAAAA\r\n"), 400},
      {"KeyOf17Bytes", upgrade("Sec-WebSocket-Key: AAAAAAAAAAAAAAAAAAAAAAA=\r\n"), 400},
      {"TwoKeys",
       upgrade("Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Key: "
               "AAAAAAAAAAAAAAAAAAAAAA==\r\n"),
       400},
      {"AKeyOf16Bytes", upgrade("Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"), 101},
      // A list field's lines together are its list.
      {"UpgradeOnTheSecondLinesOfItsLists",
       "GET /ws HTTP/1.1\r\n" + host +
           "Connection: keep-alive\r\nConnection: Upgrade\r\nUpgrade: x-other\r\n"
           "Upgrade: websocket\r\nSec-WebSocket-Version: 13\r\n"
           "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n",
       101},
      {"WebSocketVersion12",
       "GET /ws HTTP/1.1\r\n" + host +
           "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 12\r\n"
           "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n",
       426},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TcpTestConnection connection(at(server));
    ASSERT_TRUE(connection.send(c.bytes));
    const auto received =
        c.status == 101 ? connection.readUntil("\r\n\r\n") : connection.readUntilClosed();
    const std::vector<HttpReply> replies = httpReplies(received.bytes);
    ASSERT_EQ(replies.size(), 1u) << received.bytes.substr(0, 200);
    EXPECT_EQ(replies[0].status, c.status);
    const std::vector<std::string> server = replies[0].header("Server");
    EXPECT_TRUE(server.empty() || server == std::vector<std::string>{"Pelorvane Quayset"})
        << server.front();
  }
}

// Each step of writing an answer must make progress within its time, measured on the clock the
// test moves: a client that asks and never reads is let go, one that reads just in time is
// answered whole.
TEST(WebServerWrites, AnAnswerItsClientDoesNotReadEndsOnTheClock) {
  constexpr auto kBound = std::chrono::milliseconds(QuaysetWebServer::kAnswerWriteTimeoutMs);
  ClientFolder client;
  // More than the socket buffers between the two can hold, in one answer and in many.
  const size_t large = 2 * testing::largestSendBuffer();
  client.write("large.bin", std::string(large, 'L'));
  constexpr size_t kPart = 65536;
  client.write("part.txt", std::string(kPart, 'p'));
  Testing::SteppedWaitClock clock;
  QuaysetWebServer server(configFor(&client, &clock));
  ASSERT_TRUE(server.start("127.0.0.1", 0));
  const std::string host = hostLine(server);
  std::string pipelined;
  const size_t parts = large / kPart + 1;
  for (size_t i = 0; i < parts; ++i) pipelined += "GET /part.txt HTTP/1.1\r\n" + host + "\r\n";
  pipelined += "GET /part.txt HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n";
  const struct {
    const char* name;
    std::string bytes;
    size_t answers;
    size_t bodyBytes;
  } cases[] = {
      {"OneLargeFile", "GET /large.bin HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n", 1,
       large},
      {"PipelinedRequests", pipelined, parts + 1, (parts + 1) * kPart},
  };
  for (const auto& c : cases) {
    for (const bool reads : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (reads ? " read just in time" : " never read"));
      TcpTestConnection connection(at(server), 4096);
      ASSERT_TRUE(connection.connected());
      // Sent beside, as the server takes requests only as fast as its answers go.
      std::jthread sender([&] { connection.send(c.bytes); });
      const int fd = connection.fd();
      // The write has stalled once what the server holds unsent stops changing.
      ASSERT_TRUE(waitUntil([&] {
        const size_t unsent = testing::serverUnsent(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return unsent > 0 && testing::serverUnsent(fd) == unsent;
      }));
      if (reads) {
        clock.advance(kBound - std::chrono::milliseconds(1));
        const auto received = connection.readUntilClosed(std::chrono::seconds(60));
        EXPECT_TRUE(received.closed);
        const std::vector<HttpReply> replies = httpReplies(received.bytes);
        size_t body = 0;
        for (const HttpReply& reply : replies) body += reply.body.size();
        EXPECT_EQ(replies.size(), c.answers);
        EXPECT_EQ(body, c.bodyBytes);
      } else {
        // A step taken while the server could still write only moves its bound on; once it has
        // stalled, one step past the bound lets the client go.
        EXPECT_TRUE(waitUntil(
            [&] {
              clock.advance(kBound);
              return waitUntil([&] { return testing::serverHasClosed(fd); },
                               std::chrono::milliseconds(200));
            },
            std::chrono::seconds(30)));
      }
      connection.finishSending();
    }
  }
  EXPECT_EQ(testing::httpRequest(at(server), "GET", "/api/status").status, 200);
}

// Answers their client leaves unread end its connection once it has taken nothing of them for
// their bound, measured on the clock the test moves, however often it asks meanwhile and though
// the kernel has room for all of them and more; one that reads just in time is answered whole.
TEST(WebServerWrites, AnswersTheKernelHoldsUnreadEndTheConnectionOnTheClock) {
  constexpr auto kBound = std::chrono::milliseconds(QuaysetWebServer::kAnswerWriteTimeoutMs);
  Testing::SteppedWaitClock clock;
  QuaysetWebServer server(configFor(nullptr, &clock));
  ASSERT_TRUE(server.start("127.0.0.1", 0));
  const std::string request = "GET /api/status HTTP/1.1\r\n" + hostLine(server) + "\r\n";
  // Answers of about 200 bytes: far more than the client's window, far less than the kernel
  // takes for it.
  constexpr size_t kAsked = 200;
  std::string asked;
  for (size_t i = 0; i < kAsked; ++i) asked += request;
  for (const bool reads : {false, true}) {
    SCOPED_TRACE(reads ? "read just in time" : "never read");
    TcpTestConnection connection(at(server), 4096);
    ASSERT_TRUE(connection.send(asked));
    const int fd = connection.fd();
    // Every request is answered, and the answers have stopped going out.
    ASSERT_TRUE(waitUntil([&] {
      const size_t unsent = testing::serverUnsent(fd);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      return unsent > 0 && testing::serverUnread(fd) == 0 && testing::serverUnsent(fd) == unsent;
    }));
    if (reads) {
      clock.advance(kBound - std::chrono::milliseconds(1));
      ASSERT_TRUE(connection.send("GET /api/status HTTP/1.1\r\n" + hostLine(server) +
                                  "Connection: close\r\n\r\n"));
      const auto received = connection.readUntilClosed();
      EXPECT_TRUE(received.closed);
      EXPECT_EQ(statusesOf(httpReplies(received.bytes)), std::vector<int>(kAsked + 1, 200));
    } else {
      // It asks every second of the clock, so its head's time never runs out, and each request
      // is answered. The answers it left were written at one time, so the second it is let go
      // at is the bound's.
      const size_t boundSeconds = kBound / std::chrono::seconds(1);
      for (size_t second = 1; second < boundSeconds; ++second) {
        clock.advance(std::chrono::seconds(1));
        ASSERT_TRUE(connection.send(request));
        ASSERT_TRUE(connection.waitTaken()) << second;
        ASSERT_FALSE(testing::serverHasClosed(fd)) << second;
      }
      clock.advance(std::chrono::seconds(1));
      EXPECT_TRUE(waitUntil([&] { return testing::serverHasClosed(fd); }));
    }
  }
  EXPECT_EQ(testing::httpRequest(at(server), "GET", "/api/status").status, 200);
}

// A browser that reads nothing is let go once it has taken nothing of its frames for the
// answers' bound, measured on the clock the test moves, however often it speaks meanwhile: as
// much when the frame being written stalls as when every frame was written and the kernel holds
// them, with room for more. One that reads just in time gets every frame and stays.
TEST(WebServerWrites, ABrowserThatReadsNothingIsLetGoOnTheClock) {
  constexpr auto kBound = std::chrono::milliseconds(QuaysetWebServer::kAnswerWriteTimeoutMs);
  Testing::SteppedWaitClock clock;
  WebServerConfig config = configFor(nullptr, &clock);
  config.maxPendingSendBytes = size_t{256} << 20;  // never the cap first
  QuaysetWebServer server(config);
  ASSERT_TRUE(server.start("127.0.0.1", 0));
  const struct {
    const char* name;
    size_t frames;
    size_t frameBytes;
    bool pastTheKernel;  // the frame being written waits for the kernel
  } cases[] = {
      {"MoreThanTheSocketBuffersHold", 2 * testing::largestSendBuffer() / 65536 + 1, 65536, true},
      {"FarLessThanTheKernelTakes", 16, 8192, false},
  };
  for (const auto& c : cases) {
    for (const bool reads : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (reads ? " read just in time" : " never read"));
      WsTestClient browser;
      ASSERT_EQ(browser.connect(at(server), "/ws", std::nullopt, 4096), 101);
      ASSERT_TRUE(waitUntil([&] { return server.clientCount() == 1; }));
      const uint64_t id = server.clients().front();
      // With the interval passed, a first frame is handed over at once; the rest wait for the
      // next interval, so every write to the browser begins at the time the clock is moved to.
      clock.advance(std::chrono::milliseconds(config.pollIntervalMs));
      server.post("first", false);
      ASSERT_EQ(browser.readText(), "first");
      for (size_t i = 0; i < c.frames; ++i) server.post(std::string(c.frameBytes, 'x'), false);
      clock.advance(std::chrono::milliseconds(config.pollIntervalMs));  // handed over
      const int fd = browser.fd();
      // The frames have stopped going out once what the server holds unsent stops changing.
      ASSERT_TRUE(waitUntil([&] {
        const size_t unsent = testing::serverUnsent(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return unsent > 0 && testing::serverUnsent(fd) == unsent &&
               (server.pendingSendBytes(id) > 0) == c.pastTheKernel;
      }));
      if (reads) {
        clock.advance(kBound - std::chrono::milliseconds(1));
        for (size_t i = 0; i < c.frames; ++i) {
          ASSERT_EQ(browser.readText(std::chrono::seconds(60)).size(), c.frameBytes) << i;
        }
        EXPECT_EQ(server.clientCount(), 1u);
        server.post("after", false);
        clock.advance(std::chrono::milliseconds(config.pollIntervalMs));
        EXPECT_EQ(browser.readText(), "after");
      } else {
        // It speaks every second of the clock, and the server reads it. Its frames were written
        // at one time, so the second it is let go at is the bound's: it still speaks at the one
        // before, and is let go at the bound with no more from the clock or from it.
        const size_t boundSeconds = kBound / std::chrono::seconds(1);
        for (size_t second = 0; second < boundSeconds; ++second) {
          if (second > 0) clock.advance(std::chrono::seconds(1));
          browser.sendText(R"({"cmd":"ping"})");
          ASSERT_TRUE(waitUntil([&] { return !server.takeInbound().empty(); })) << second;
        }
        EXPECT_EQ(server.clientCount(), 1u);
        clock.advance(std::chrono::seconds(1));
        EXPECT_TRUE(waitUntil([&] { return server.clientCount() == 0; }));
        EXPECT_TRUE(waitUntil([&] { return testing::serverHasClosed(fd); }));
      }
    }
  }
}

// Frames wait for the loop no longer than a browser could take them: past the cap, new ones are
// dropped for every browser, and what was queued before goes out when the loop hands it over.
TEST(WebServerWrites, FramesWaitingForTheLoopAreCapped) {
  Testing::SteppedWaitClock clock;
  WebServerConfig config = configFor(nullptr, &clock);
  config.maxPendingSendBytes = size_t{1} << 20;
  QuaysetWebServer server(config);
  ASSERT_TRUE(server.start("127.0.0.1", 0));
  WsTestClient browser;
  ASSERT_EQ(browser.connect(at(server)), 101);
  ASSERT_TRUE(waitUntil([&] { return server.clientCount() == 1; }));
  server.post("first", false);
  ASSERT_EQ(browser.readText(), "first");  // handed over at once: no interval was under way
  // The clock stands, so these wait for the next hand-over: twice what the cap holds.
  constexpr size_t kFrame = 65536;
  const size_t fit = config.maxPendingSendBytes / kFrame;
  for (size_t i = 0; i < 2 * fit; ++i)
    server.post(std::to_string(i) + std::string(kFrame - 8, 'f'), false);
  clock.advance(std::chrono::milliseconds(config.pollIntervalMs));
  for (size_t i = 0; i < fit; ++i) {
    const std::string text = browser.readText();
    ASSERT_EQ(text.size(), kFrame - 8 + std::to_string(i).size()) << i;
    EXPECT_TRUE(text.starts_with(std::to_string(i) + "f")) << i;
  }
  server.post("after", false);
  clock.advance(std::chrono::milliseconds(config.pollIntervalMs));
  EXPECT_EQ(browser.readText(), "after");
  EXPECT_EQ(server.clientCount(), 1u);
}

// A browser's protocol error is answered with 1002 (1009 for a length past any message) and
// ends its connection, as RFC 6455 has it.
TEST(WebServerProtocol, ABrowsersProtocolErrorsEndItsConnection) {
  QuaysetWebServer server(configFor(nullptr));
  ASSERT_TRUE(server.start("127.0.0.1", 0));
  const auto withFirstByte = [](std::string frame, uint8_t first) {
    frame[0] = static_cast<char>(first);
    return frame;
  };
  struct Case {
    std::string name;
    std::string bytes;
    std::vector<int> codes;  // any of these
  };
  std::vector<Case> cases = {
      {"Unmasked", std::string("\x81\x05hello", 7), {1002}},
      {"Rsv1", withFirstByte(testing::maskedFrame(1, "x"), 0xC1), {1002}},
      {"Rsv2", withFirstByte(testing::maskedFrame(1, "x"), 0xA1), {1002}},
      {"Rsv3", withFirstByte(testing::maskedFrame(1, "x"), 0x91), {1002}},
      {"ContinuationOfNothing", testing::maskedFrame(0, "x"), {1002}},
      {"NewMessageInsideAFragmentedOne",
       testing::maskedFrame(1, "a", false) + testing::maskedFrame(1, "b"),
       {1002}},
      {"FragmentedPing", testing::maskedFrame(9, "p", false), {1002}},
      {"PingOf126Bytes", testing::maskedFrame(9, std::string(126, 'p')), {1002}},
      {"CloseOf126Bytes", testing::maskedFrame(8, "\x03\xE8" + std::string(124, 'c')), {1002}},
      {"LengthWithTheTopBitSet", testing::maskedFrameHeader(1, uint64_t{1} << 63), {1002, 1009}},
  };
  for (int opcode : {3, 4, 5, 6, 7, 11, 12, 13, 14, 15}) {
    cases.push_back(
        {"ReservedOpcode" + std::to_string(opcode), testing::maskedFrame(opcode, "x"), {1002}});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WsTestClient browser;
    ASSERT_EQ(browser.connect(at(server)), 101);
    ASSERT_TRUE(waitUntil([&] { return server.clientCount() == 1; }));
    browser.sendBytes(c.bytes);
    EXPECT_EQ(browser.read(), std::nullopt);
    ASSERT_TRUE(browser.closeCode().has_value());
    EXPECT_NE(std::find(c.codes.begin(), c.codes.end(), *browser.closeCode()), c.codes.end())
        << *browser.closeCode();
    EXPECT_TRUE(browser.waitClosed());
    EXPECT_TRUE(waitUntil([&] { return server.clientCount() == 0; }));
  }
  EXPECT_TRUE(server.takeInbound().empty());
}

// Whether the server reset the connection of `fd` (its end closed with bytes it never read), as
// against ending it in order, which leaves this end waiting for its own close.
bool resetByTheServer(int fd) {
  tcp_info info{};
  socklen_t length = sizeof info;
  return ::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) == 0 &&
         info.tcpi_state == TCP_CLOSE;
}

// What a browser sends after its close is dropped only up to a bound (64 KiB): one that sent well
// past it is cut off, its bytes left unread (a reset, not an orderly end), and the loop serves
// everyone else. The loop is held busy (a second browser's arrival, its watcher waiting) until the
// first browser's close and what follows all wait at the server, so that reading them outruns
// nothing.
TEST(WebServerProtocol, ABrowserThatGoesOnSendingAfterItsCloseIsCutOff) {
  constexpr size_t kPastTheBound = 100 * 1024;
  QuaysetWebServer server(configFor(nullptr));
  ASSERT_TRUE(server.start("127.0.0.1", 0));
  WsTestClient browser;
  ASSERT_EQ(browser.connect(at(server)), 101);
  ASSERT_TRUE(waitUntil([&] { return server.clientCount() == 1; }));
  Pelorvane::Testing::Latch held, release;
  std::atomic<bool> hold{true};
  server.setClientWatcher([&] {
    if (!hold.exchange(false)) return;
    held.countUp();
    release.wait();
  });
  WsTestClient second;
  ASSERT_EQ(second.connect(at(server)), 101);
  ASSERT_TRUE(held.wait());

  const std::string close = testing::maskedFrame(8, "\x03\xE8");
  ASSERT_TRUE(browser.sendBytes(close));
  ASSERT_TRUE(browser.sendBytes(std::string(kPastTheBound, 'j')));
  ASSERT_TRUE(waitUntil([&] {
    return testing::serverUnread(browser.fd()) == close.size() + kPastTheBound;
  })) << testing::serverUnread(browser.fd());
  release.countUp();
  EXPECT_TRUE(waitUntil([&] { return resetByTheServer(browser.fd()); }));
  EXPECT_EQ(httpRequest(at(server), "GET", "/api/status").status, 200);
  EXPECT_TRUE(waitUntil([&] { return server.clientCount() == 1; }));
  server.post("still served", false);
  EXPECT_EQ(second.readText(), "still served");
  server.setClientWatcher({});
}

// What a handler throws ends the browser it served, is logged, and leaves the loop and the
// program running: here the client watcher, once for one browser, then at every call.
TEST(WebServerContainment, AThrowingClientWatcherEndsOnlyItsBrowser) {
  Testing::TraceCapture trace(TraceLogFile::kError);
  QuaysetWebServer server(configFor(nullptr));
  ASSERT_TRUE(server.start("127.0.0.1", 0));
  std::atomic<int> throws{1};
  server.setClientWatcher([&] {
    if (throws.fetch_sub(1) > 0) throw std::runtime_error("watcher out of order");
  });
  WsTestClient first;
  ASSERT_EQ(first.connect(at(server)), 101);
  EXPECT_EQ(first.read(), std::nullopt);
  EXPECT_TRUE(first.ended());
  EXPECT_NE(trace.text().find("watcher out of order"), std::string::npos);

  WsTestClient second;
  ASSERT_EQ(second.connect(at(server)), 101);
  ASSERT_TRUE(waitUntil([&] { return server.clientCount() == 1; }));
  // Throwing at every call, also while the failed browser is let go.
  throws.store(1000);
  WsTestClient third;
  ASSERT_EQ(third.connect(at(server)), 101);
  EXPECT_EQ(third.read(), std::nullopt);
  EXPECT_TRUE(third.ended());
  server.post("still served", false);
  EXPECT_EQ(second.readText(), "still served");
  EXPECT_EQ(httpRequest(at(server), "GET", "/api/status").status, 200);
  EXPECT_EQ(server.clients().size(), 1u);
  server.setClientWatcher({});
}

// What throws as a connection is accepted ends that connection alone: the server goes on
// accepting, and the next one is served.
TEST(WebServerContainment, AThrowOnTheAcceptPathLeavesTheServerAccepting) {
  Testing::TraceCapture trace(TraceLogFile::kError);
  std::atomic<int> throws{1};
  WebServerConfig config = configFor(nullptr);
  config.onAccepted = [&] {
    if (throws.fetch_sub(1) > 0) throw std::runtime_error("accept path out of order");
  };
  QuaysetWebServer server(config);
  ASSERT_TRUE(server.start("127.0.0.1", 0));
  TcpTestConnection first(at(server));
  ASSERT_TRUE(first.connected());
  EXPECT_TRUE(first.waitClosed()) << "the connection being accepted is dropped";
  EXPECT_EQ(httpRequest(at(server), "GET", "/api/status").status, 200);
  WsTestClient browser;
  EXPECT_EQ(browser.connect(at(server)), 101);
  EXPECT_NE(trace.text().find("accept path out of order"), std::string::npos);
}

// Nothing but a regular file is ever opened, not even to be looked at: a device (opening a
// serial line can change its control lines) or a FIFO, as a file, a folder's index or on the way
// to a name. The file system tells every open of the FIFOs here.
TEST(WebServerStaticFiles, NothingButARegularFileIsOpened) {
  ClientFolder client;
  client.write("app.js", "let a = 1;");
  fs::create_directories(client.root() / "sub");
  const fs::path fifos[] = {client.root() / "fifo", client.root() / "sub" / "index.html"};
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  for (const fs::path& fifo : fifos) {
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_GE(::inotify_add_watch(watch, fifo.c_str(), IN_OPEN), 0);
  }
  const auto opens = [&] {
    alignas(inotify_event) char events[4096];
    size_t count = 0;
    for (ssize_t n; (n = ::read(watch, events, sizeof events)) > 0;) {
      for (ssize_t at = 0; at < n;) {
        at += static_cast<ssize_t>(sizeof(inotify_event) +
                                   reinterpret_cast<const inotify_event*>(events + at)->len);
        ++count;
      }
    }
    return count;
  };
  QuaysetWebServer server(configFor(&client));
  ASSERT_TRUE(server.start("127.0.0.1", 0));
  for (const char* target : {"/fifo", "/fifo/", "/fifo/app.js", "/sub/", "/sub/index.html"}) {
    SCOPED_TRACE(target);
    EXPECT_EQ(httpRequest(at(server), "GET", target).status, 404);
    EXPECT_EQ(opens(), 0u) << "opened";
  }
  EXPECT_EQ(httpRequest(at(server), "GET", "/app.js").status, 200);
  // The watch sees an open when there is one.
  const int reader = ::open(fifos[0].c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  ::close(reader);
  EXPECT_EQ(opens(), 1u);
  ::close(watch);
}

// Only regular files beneath the client's folder, each opened as itself: no link (even one to a
// file inside), no hidden name, nothing that is not a file; found at once.
TEST(WebServerStaticFiles, OnlyRegularFilesBeneathTheRootAreServed) {
  ClientFolder client;
  client.write("app.js", "let a = 1;");
  client.write("sub/inner.txt", "inner");
  client.write("sub/pct.txt", "pct");
  client.write(".env", "secret");
  fs::create_directories(client.root() / ".git");
  client.write(".git/config", "secret");
  client.write("sub/.hidden", "secret");
  fs::create_symlink(client.root() / "app.js", client.root() / "linked.js");
  fs::create_directory_symlink(client.root() / "sub", client.root() / "linkedsub");
  std::ofstream(client.outside() / "outside.txt") << "secret";
  fs::create_symlink(client.outside(), client.root() / "out");
  ASSERT_EQ(::mkfifo((client.root() / "fifo").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((client.root() / "sub" / "index.html").c_str(), 0600), 0);
  QuaysetWebServer server(configFor(&client));
  ASSERT_TRUE(server.start("127.0.0.1", 0));
  const struct {
    const char* target;
    int status;
    const char* body;
  } cases[] = {
      {"/", 200, "<p>client</p>"},
      {"/app.js", 200, "let a = 1;"},
      {"/sub/inner.txt", 200, "inner"},
      {"/linked.js", 404, nullptr},
      {"/linkedsub/inner.txt", 404, nullptr},
      {"/out/outside.txt", 404, nullptr},
      {"/.env", 404, nullptr},
      {"/.git/config", 404, nullptr},
      {"/sub/.hidden", 404, nullptr},
      {"/%2eenv", 404, nullptr},
      {"/fifo", 404, nullptr},
      {"/sub/", 404, nullptr},
      {"/app.js/", 404, nullptr},
      // An encoded slash is part of a name, not a separator; other escapes are their letters.
      {"/sub/p%63t.txt", 200, "pct"},
      {"/sub%2fpct.txt", 404, nullptr},
      {"/sub%2Fpct.txt", 404, nullptr},
      {"/%2fsub/pct.txt", 404, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    const HttpReply reply = httpRequest(at(server), "GET", c.target);
    EXPECT_EQ(reply.status, c.status);
    if (c.body != nullptr) {
      EXPECT_EQ(reply.body, c.body);
    } else {
      EXPECT_EQ(reply.body.find("secret"), std::string::npos);
    }
  }
}

}  // namespace web_server_edges_test
}  // namespace Pelorvane
