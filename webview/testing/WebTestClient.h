// An HTTP and WebSocket client over plain POSIX sockets for the web server's tests and benchmarks:
// written apart from the server's library, so a framing or handshake fault there is not mirrored
// here. Blocking calls with generous time limits that only guard against a hang.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Pelorvane::testing {

struct HttpReply {
  int status = 0;  // 0: no answer
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // Every header with this name (case-insensitive).
  std::vector<std::string> header(const std::string& name) const;
};

struct Endpoint {
  Endpoint() = default;
  Endpoint(std::string address, uint16_t port, std::string bindAddress = {})
      : address(std::move(address)), port(port), bindAddress(std::move(bindAddress)) {}

  std::string address = "127.0.0.1";
  uint16_t port = 0;
  std::string bindAddress;  // the client's own address; empty: any
  // The Host header's value: none gives address:port, an empty text leaves the header out.
  std::optional<std::string> host;
};

// The answers in what a server sent, in order: each head, and the body its Content-Length gives
// (none for 1xx, 204 and 304, nor for answers to HEAD when `toHead`); a last one cut short keeps
// what came of its body.
std::vector<HttpReply> httpReplies(const std::string& bytes, bool toHead = false);

// One request on a fresh connection ("Connection: close"); `extra` are added header lines.
HttpReply httpRequest(const Endpoint& to, const std::string& method, const std::string& target,
                      const std::vector<std::string>& extra = {});

// True when a TCP connection to the endpoint is accepted.
bool canConnect(const Endpoint& to);

// A TCP connection that sends what a test gives it and nothing else (a request that never ends,
// a socket that never speaks).
class TcpTestConnection {
 public:
  // A small `receiveBuffer` makes a client that stops reading stall quickly.
  explicit TcpTestConnection(const Endpoint& to, int receiveBuffer = 0);
  ~TcpTestConnection();
  TcpTestConnection(const TcpTestConnection&) = delete;
  TcpTestConnection& operator=(const TcpTestConnection&) = delete;
  bool connected() const { return fd_ >= 0; }
  bool send(const std::string& bytes);
  // Half-closes: the server reads the end of the stream, and may still answer.
  void finishSending();
  // True once the server has read every byte sent so far (see serverHasRead).
  bool waitTaken(std::chrono::milliseconds limit = std::chrono::seconds(20));
  struct Received {
    std::string bytes;
    bool closed = false;  // the server ended the stream (or reset it); false: the limit passed
  };
  // Everything the server sends until it closes, or until the limit passes.
  Received readUntilClosed(std::chrono::milliseconds limit = std::chrono::seconds(20));
  // What the server sends until `marker` has come (included), it closes, or the limit passes.
  Received readUntil(std::string_view marker,
                     std::chrono::milliseconds limit = std::chrono::seconds(20));
  // True once the server has closed (or reset) the connection.
  bool waitClosed(std::chrono::milliseconds limit = std::chrono::seconds(20));
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

struct WsFrame {
  int opcode = 0;
  std::string payload;
};

// A frame as a browser sends it (masked); `fin` false leaves its message open.
std::string maskedFrame(int opcode, const std::string& payload, bool fin = true);
// Only its header, announcing `length` payload bytes.
std::string maskedFrameHeader(int opcode, uint64_t length, bool fin = true);

struct UpgradeRequest {
  std::string target = "/ws";
  std::optional<std::string> origin;
  std::vector<std::string> extraHeaders;  // whole header lines, without their line end
  std::string sentWithRequest;            // bytes sent in the same write as the request
};

class WsTestClient {
 public:
  ~WsTestClient();
  // The handshake's status: 101 when upgraded (the accept key checked), else the server's
  // answer, 0 for none within `limit`. A small receive buffer makes a client that stops reading
  // stall quickly.
  int connect(const Endpoint& to, const std::string& path = "/ws",
              std::optional<std::string> origin = std::nullopt, int receiveBuffer = 0,
              std::chrono::milliseconds limit = std::chrono::seconds(10));
  int connect(const Endpoint& to, const UpgradeRequest& request, int receiveBuffer = 0,
              std::chrono::milliseconds limit = std::chrono::seconds(10));
  void sendText(const std::string& text);
  // Bytes as they are, frames already formed; false once the connection is gone.
  bool sendBytes(const std::string& bytes);
  // One masked frame; `fin` false leaves its message open for continuation frames (opcode 0).
  // False once the connection is gone.
  bool sendFrame(int opcode, const std::string& payload, bool fin = true);
  // Only the header of a frame announcing `length` payload bytes; the payload never follows.
  void sendHeader(int opcode, uint64_t length, bool fin = true);
  // The next data frame (pings are answered, pongs skipped); none on a close frame, the end of
  // the stream or time-out (ended() tells the end of the stream). A close frame is answered with
  // one of the same code, as a browser does.
  std::optional<WsFrame> read(std::chrono::milliseconds limit = std::chrono::seconds(10));
  // The next text frame's payload, or "" when none came.
  std::string readText(std::chrono::milliseconds limit = std::chrono::seconds(10));
  // True once bytes the client has not read wait on its socket.
  bool waitReadable(std::chrono::milliseconds limit = std::chrono::seconds(10));
  // True when the server closed the connection (close frame or end of stream).
  bool waitClosed(std::chrono::milliseconds limit = std::chrono::seconds(20));
  // True once the server has read every byte sent so far (see serverHasRead).
  bool waitTaken(std::chrono::milliseconds limit = std::chrono::seconds(20));
  void close();
  int fd() const { return fd_; }
  // True once a read met the end of the stream (or a reset): the server let the connection go.
  bool ended() const { return ended_; }
  // The status code of the close frame the server sent, once read() met one with a code.
  std::optional<int> closeCode() const { return closeCode_; }
  // The payloads of the pongs read() skipped, oldest first.
  const std::vector<std::string>& pongs() const { return pongs_; }

 private:
  bool fill(size_t bytes, std::chrono::steady_clock::time_point until);

  int fd_ = -1;
  std::string buffer_;
  std::optional<int> closeCode_;
  bool closeSent_ = false;
  bool ended_ = false;
  std::vector<std::string> pongs_;
};

// Whether the server, in this network namespace, has read every byte that the connected socket
// `fd` sent: the receive queue of the server's end, as the kernel lists it in /proc/net/tcp, is
// empty. Tells a test that the server has taken what it sent without asking the server.
bool serverHasRead(int fd);
// Whether the server has let the connection of `fd` go: its end is closed (or gone), whatever
// the client has yet to read.
bool serverHasClosed(int fd);
// The bytes the server's end of the connection of `fd` holds that the client has not taken.
size_t serverUnsent(int fd);
// The bytes the client sent that wait at the server's end, not yet read by the server.
size_t serverUnread(int fd);

// Polls until the condition holds; false after the limit (a guard against hangs only).
bool waitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds limit = std::chrono::seconds(20));

}  // namespace Pelorvane::testing
