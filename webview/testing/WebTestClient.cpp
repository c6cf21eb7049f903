/*
 * Talks to a server under test over blocking IPv4 sockets, as a plain HTTP client, as a raw TCP
 * connection and as a WebSocket client. The reads that collect data go through readSome, which
 * takes a fixed end time, so many small arrivals cannot stretch a limit. The WebSocket client
 * gathers bytes in buffer_ and cuts frames from its front, starting with whatever followed the
 * upgrade reply. The functions at the end look up the server's end of a connection in the kernel's
 * table, so they need the server on the same machine.
 */
#include "webview/testing/WebTestClient.h"

#include <arpa/inet.h>
#include <mbedtls/base64.h>
#include <mbedtls/sha1.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <thread>

namespace Pelorvane::testing {

namespace {

using Clock = std::chrono::steady_clock;

// Returns a connected descriptor that the caller must close, or -1 with nothing left open.
int openSocket(const Endpoint& to, int receiveBuffer) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // The size has to be set before connect, because TCP agrees on the window scale during the
  // handshake.
  if (receiveBuffer > 0) {
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  }
  // Binding chooses the source address the server sees; the port stays 0, so the kernel picks a
  // free one.
  if (!to.bindAddress.empty()) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, to.bindAddress.c_str(), &local.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
      ::close(fd);
      return -1;
    }
  }
  sockaddr_in remote{};
  remote.sin_family = AF_INET;
  remote.sin_port = htons(to.port);
  ::inet_pton(AF_INET, to.address.c_str(), &remote.sin_addr);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool sendAll(int fd, const std::string& data) {
  size_t sent = 0;
  while (sent < data.size()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise SIGPIPE
    // would end the test process. One call may take only part of the data, hence the loop.
    const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

// kEnded stands for an orderly close as well as a receive error, and kTimedOut also covers a
// failed poll.
enum class Read { kSome, kEnded, kTimedOut };

// Reads what has come, waiting for it until the time limit.
Read readSome(int fd, std::string& into, Clock::time_point until) {
  // The remainder is cut to whole milliseconds, so less than one left counts as timed out, even if
  // data is waiting.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
  if (left.count() <= 0) return Read::kTimedOut;
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return Read::kTimedOut;
  char chunk[65536];
  const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
  if (n <= 0) return Read::kEnded;
  into.append(chunk, static_cast<size_t>(n));
  return Read::kSome;
}

std::string lower(std::string text) {
  // The unsigned char parameter matters: tolower is undefined for negative values, which a plain
  // char can hold.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Status and headers of the head ending at `end` (the blank line excluded).
HttpReply parseHead(const std::string& head) {
  HttpReply reply;
  size_t line = head.find("\r\n");
  const std::string status = head.substr(0, line);
  // In "HTTP/1.1 200 OK" the status starts at offset 9. A line of 12 characters or fewer leaves
  // the status at its default.
  if (status.size() > 12) reply.status = std::atoi(status.c_str() + 9);
  while (line != std::string::npos && line + 2 < head.size()) {
    const size_t next = head.find("\r\n", line + 2);
    // On the last header next is npos, and the huge count that results makes substr run to the end
    // of the head.
    const std::string text = head.substr(line + 2, next - line - 2);
    const size_t colon = text.find(':');
    if (colon != std::string::npos) {
      std::string value = text.substr(colon + 1);
      value.erase(0, value.find_first_not_of(' '));
      reply.headers.emplace_back(text.substr(0, colon), value);
    }
    line = next;
  }
  return reply;
}

// No host set gives the address and port, an empty one leaves the header out, and other text is
// sent as it stands.
std::string hostLine(const Endpoint& to) {
  if (!to.host) return "Host: " + to.address + ":" + std::to_string(to.port) + "\r\n";
  return to.host->empty() ? std::string() : "Host: " + *to.host + "\r\n";
}

// The answer a WebSocket server must give to a key: SHA-1 over the key and the protocol's fixed
// GUID, in base64. The 20 digest bytes become 28 characters.
std::string acceptKey(const std::string& key) {
  const std::string source = key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
  unsigned char digest[20];
  mbedtls_sha1_ret(reinterpret_cast<const unsigned char*>(source.data()), source.size(), digest);
  unsigned char encoded[64];
  size_t length = 0;
  mbedtls_base64_encode(encoded, sizeof encoded, &length, digest, sizeof digest);
  return std::string(reinterpret_cast<char*>(encoded), length);
}

}  // namespace

// Names match without regard to case. Repeated headers are returned in the order of arrival, so a
// caller can notice duplicates.
std::vector<std::string> HttpReply::header(const std::string& name) const {
  std::vector<std::string> values;
  for (const auto& [key, value] : headers) {
    if (lower(key) == lower(name)) values.push_back(value);
  }
  return values;
}

// Splits a byte stream into successive replies. A head without its blank line ends the list and is
// dropped. Without a Content-Length the body stays empty and the search for the next head goes on
// right behind this one.
std::vector<HttpReply> httpReplies(const std::string& bytes, bool toHead) {
  std::vector<HttpReply> replies;
  size_t at = 0;
  while (at < bytes.size()) {
    const size_t end = bytes.find("\r\n\r\n", at);
    if (end == std::string::npos) break;
    HttpReply reply = parseHead(bytes.substr(at, end - at));
    at = end + 4;
    const auto length = reply.header("Content-Length");
    // These replies carry no body even if they state a length; skipping by that length would
    // swallow the next reply.
    const bool bodyless = (reply.status >= 100 && reply.status < 200) || reply.status == 204 ||
                          reply.status == 304 || toHead;
    if (!bodyless && !length.empty()) {
      // A connection cut short may hold less than the stated length, so the body is what did
      // arrive.
      const size_t size = std::min<size_t>(std::stoul(length[0]), bytes.size() - at);
      reply.body = bytes.substr(at, size);
      at += size;
    }
    replies.push_back(std::move(reply));
  }
  return replies;
}

HttpReply httpRequest(const Endpoint& to, const std::string& method, const std::string& target,
                      const std::vector<std::string>& extra) {
  const int fd = openSocket(to, 0);
  if (fd < 0) return {};
  // Asking the server to close lets the read loop below end with the reply instead of running to
  // its ten-second limit.
  std::string request =
      method + " " + target + " HTTP/1.1\r\n" + hostLine(to) + "Connection: close\r\n";
  for (const std::string& line : extra) request += line + "\r\n";
  request += "\r\n";
  std::string received;
  if (sendAll(fd, request)) {
    const auto until = Clock::now() + std::chrono::seconds(10);
    while (readSome(fd, received, until) == Read::kSome) {
    }
  }
  ::close(fd);
  std::vector<HttpReply> replies = httpReplies(received, method == "HEAD");
  // A default reply means that no connection was made or no complete head came back.
  return replies.empty() ? HttpReply{} : std::move(replies.front());
}

bool canConnect(const Endpoint& to) {
  const int fd = openSocket(to, 0);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

WsTestClient::~WsTestClient() { close(); }

TcpTestConnection::TcpTestConnection(const Endpoint& to, int receiveBuffer)
    : fd_(openSocket(to, receiveBuffer)) {}

TcpTestConnection::~TcpTestConnection() {
  if (fd_ >= 0) ::close(fd_);
}

bool TcpTestConnection::send(const std::string& bytes) { return fd_ >= 0 && sendAll(fd_, bytes); }

// Closes only the sending half: the server sees the end of input while its answer can still be
// read.
void TcpTestConnection::finishSending() {
  if (fd_ >= 0) ::shutdown(fd_, SHUT_WR);
}

// Also runs to the limit and fails if the server's end has vanished, since serverHasRead is false
// then.
bool TcpTestConnection::waitTaken(std::chrono::milliseconds limit) {
  return fd_ >= 0 && waitUntil([&] { return serverHasRead(fd_); }, limit);
}

// Bytes that came before a timeout are returned too; closed tells the two endings apart.
TcpTestConnection::Received TcpTestConnection::readUntilClosed(std::chrono::milliseconds limit) {
  Received received;
  if (fd_ < 0) return received;
  const auto until = Clock::now() + limit;
  Read read = Read::kSome;
  while ((read = readSome(fd_, received.bytes, until)) == Read::kSome) {
  }
  received.closed = read == Read::kEnded;
  return received;
}

TcpTestConnection::Received TcpTestConnection::readUntil(std::string_view marker,
                                                         std::chrono::milliseconds limit) {
  Received received;
  if (fd_ < 0) return received;
  const auto until = Clock::now() + limit;
  Read read = Read::kSome;
  // The search covers everything gathered so far, so a marker split over two reads is found. Bytes
  // behind the marker may be included.
  while (received.bytes.find(marker) == std::string::npos &&
         (read = readSome(fd_, received.bytes, until)) == Read::kSome) {
  }
  received.closed = read == Read::kEnded;
  return received;
}

// Unread data makes the answer false, and one byte of it is consumed by the check.
bool TcpTestConnection::waitClosed(std::chrono::milliseconds limit) {
  if (fd_ < 0) return true;
  pollfd p{fd_, POLLIN, 0};
  if (::poll(&p, 1, static_cast<int>(limit.count())) <= 0) return false;
  char byte = 0;
  return ::recv(fd_, &byte, 1, MSG_DONTWAIT) <= 0;
}

int WsTestClient::connect(const Endpoint& to, const std::string& path,
                          std::optional<std::string> origin, int receiveBuffer,
                          std::chrono::milliseconds limit) {
  UpgradeRequest request;
  request.target = path;
  request.origin = std::move(origin);
  return connect(to, request, receiveBuffer, limit);
}

// Returns 101 on success, another status as the server sent it, 0 if there was no connection or no
// complete head in time, and -101 if a 101 reply has a missing, repeated or wrong accept value.
// The limit covers the wait for the reply, not the connecting.
int WsTestClient::connect(const Endpoint& to, const UpgradeRequest& upgrade, int receiveBuffer,
                          std::chrono::milliseconds limit) {
  close();
  fd_ = openSocket(to, receiveBuffer);
  if (fd_ < 0) return 0;
  std::mt19937 random(std::random_device{}());
  unsigned char nonce[16];
  for (auto& b : nonce) b = static_cast<unsigned char>(random());
  unsigned char keyText[32];
  size_t keyLength = 0;
  mbedtls_base64_encode(keyText, sizeof keyText, &keyLength, nonce, sizeof nonce);
  const std::string key(reinterpret_cast<char*>(keyText), keyLength);
  std::string request = "GET " + upgrade.target + " HTTP/1.1\r\n" + hostLine(to) +
                        "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " + key +
                        "\r\nSec-WebSocket-Version: 13\r\n";
  if (upgrade.origin) request += "Origin: " + *upgrade.origin + "\r\n";
  for (const std::string& line : upgrade.extraHeaders) request += line + "\r\n";
  // Extra bytes go out in the same send as the request, so they can reach the server before it has
  // answered the upgrade.
  request += "\r\n" + upgrade.sentWithRequest;
  if (!sendAll(fd_, request)) return 0;
  const auto until = Clock::now() + limit;
  size_t end = std::string::npos;
  while ((end = buffer_.find("\r\n\r\n")) == std::string::npos) {
    if (readSome(fd_, buffer_, until) != Read::kSome) return 0;
  }
  const HttpReply head = parseHead(buffer_.substr(0, end));
  // Only the head is removed: frames sent right behind it stay in buffer_ for read().
  buffer_.erase(0, end + 4);
  if (head.status != 101) return head.status;
  const auto accept = head.header("Sec-WebSocket-Accept");
  if (accept.size() != 1 || accept[0] != acceptKey(key)) return -101;
  return 101;
}

namespace {
// Clients must mask their frames; a constant mask keeps the bytes the same from run to run.
constexpr unsigned char kMask[4] = {0x12, 0x34, 0x56, 0x78};
}  // namespace

// Picks the shortest length form. After the opcode byte, 125 is written as FD, 300 as FE 01 2C,
// and from 65536 on FF is followed by eight bytes, highest first.
std::string maskedFrameHeader(int opcode, uint64_t length, bool fin) {
  std::string frame;
  frame.push_back(static_cast<char>((fin ? 0x80 : 0) | opcode));
  if (length < 126) {
    frame.push_back(static_cast<char>(0x80 | length));
  } else if (length < 65536) {
    frame.push_back(static_cast<char>(0x80 | 126));
    frame.push_back(static_cast<char>(length >> 8));
    frame.push_back(static_cast<char>(length & 0xFF));
  } else {
    frame.push_back(static_cast<char>(0x80 | 127));
    for (int i = 7; i >= 0; --i) frame.push_back(static_cast<char>((length >> (8 * i)) & 0xFF));
  }
  frame.append(reinterpret_cast<const char*>(kMask), 4);
  return frame;
}

std::string maskedFrame(int opcode, const std::string& payload, bool fin) {
  std::string frame = maskedFrameHeader(opcode, payload.size(), fin);
  for (size_t i = 0; i < payload.size(); ++i) {
    frame.push_back(static_cast<char>(payload[i] ^ kMask[i % 4]));
  }
  return frame;
}

bool WsTestClient::sendFrame(int opcode, const std::string& payload, bool fin) {
  // Remembered so that read() does not answer the server's close frame with a second one.
  if (opcode == 8) closeSent_ = true;
  return sendAll(fd_, maskedFrame(opcode, payload, fin));
}

// Announces a payload without sending it, so the stated length need not match what follows.
void WsTestClient::sendHeader(int opcode, uint64_t length, bool fin) {
  sendAll(fd_, maskedFrameHeader(opcode, length, fin));
}

void WsTestClient::sendText(const std::string& text) { sendFrame(1, text); }

bool WsTestClient::sendBytes(const std::string& bytes) { return sendAll(fd_, bytes); }

// The count is the total wanted in buffer_, not an addition to it. After a timeout the partial
// data stays for the next call.
bool WsTestClient::fill(size_t bytes, Clock::time_point until) {
  while (buffer_.size() < bytes) {
    const Read read = readSome(fd_, buffer_, until);
    if (read == Read::kEnded) ended_ = true;
    if (read != Read::kSome) return false;
  }
  return true;
}

// Returns the next data frame. Pings are answered and pongs stored on the way, under the same end
// time; a close frame, a timeout or a lost connection gives none. The fin bit is not reported, so
// fragments come back one by one.
std::optional<WsFrame> WsTestClient::read(std::chrono::milliseconds limit) {
  if (fd_ < 0) return std::nullopt;
  const auto until = Clock::now() + limit;
  for (;;) {
    if (!fill(2, until)) return std::nullopt;
    const auto b0 = static_cast<uint8_t>(buffer_[0]);
    const auto b1 = static_cast<uint8_t>(buffer_[1]);
    size_t header = 2;
    uint64_t length = b1 & 0x7F;
    if (length == 126) {
      if (!fill(4, until)) return std::nullopt;
      length = (uint64_t{static_cast<uint8_t>(buffer_[2])} << 8) | static_cast<uint8_t>(buffer_[3]);
      header = 4;
    } else if (length == 127) {
      if (!fill(10, until)) return std::nullopt;
      length = 0;
      for (int i = 0; i < 8; ++i) length = (length << 8) | static_cast<uint8_t>(buffer_[2 + i]);
      header = 10;
    }
    if (b1 & 0x80) header += 4;  // servers do not mask; tolerate it anyway
    // Nothing is erased until the whole frame is here, so a timeout in mid-frame loses no bytes
    // and a later call starts at the same header.
    if (!fill(header + length, until)) return std::nullopt;
    WsFrame frame{b0 & 0x0F, buffer_.substr(header, length)};
    buffer_.erase(0, header + length);
    if (frame.opcode == 8) {
      if (frame.payload.size() >= 2) {
        // The code is sent high byte first: 03 E8 is 1000.
        closeCode_ = static_cast<uint8_t>(frame.payload[0]) << 8 | static_cast<uint8_t>(frame.payload[1]);
      }
      // The reply repeats only the two code bytes and leaves out any reason text.
      if (!closeSent_) sendFrame(8, frame.payload.substr(0, 2));
      return std::nullopt;
    }
    if (frame.opcode == 9) {
      sendFrame(10, frame.payload);
      continue;
    }
    if (frame.opcode == 10) {
      pongs_.push_back(std::move(frame.payload));
      continue;
    }
    return frame;
  }
}

// Empty text can mean a timeout, a close, an empty message or a frame of another type, which is
// then used up.
std::string WsTestClient::readText(std::chrono::milliseconds limit) {
  const auto frame = read(limit);
  return frame && frame->opcode == 1 ? frame->payload : std::string();
}

// Looks at the socket only; a frame already held in buffer_ does not count.
bool WsTestClient::waitReadable(std::chrono::milliseconds limit) {
  if (fd_ < 0) return false;
  pollfd p{fd_, POLLIN, 0};
  return ::poll(&p, 1, static_cast<int>(limit.count())) > 0 && (p.revents & POLLIN) != 0;
}

// Discards whatever arrives while waiting, so no frames can be read afterwards. Polling in steps
// of 50 ms lets the loop check its limit.
bool WsTestClient::waitClosed(std::chrono::milliseconds limit) {
  const auto until = Clock::now() + limit;
  while (Clock::now() < until) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 50) < 0) return false;
    if (p.revents & (POLLHUP | POLLERR)) return true;
    if (p.revents & POLLIN) {
      char chunk[65536];
      const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
      if (n <= 0) return true;
    }
  }
  return false;
}

bool WsTestClient::waitTaken(std::chrono::milliseconds limit) {
  return fd_ >= 0 && waitUntil([&] { return serverHasRead(fd_); }, limit);
}

// Drops the TCP connection without a close frame and resets the state for another connect. The
// close code and the stored pongs are lost here, so they must be read first.
void WsTestClient::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  buffer_.clear();
  closeCode_.reset();
  closeSent_ = false;
  ended_ = false;
  pongs_.clear();
}

namespace {

// An IPv4 address and port as /proc/net/tcp writes them: the address's bytes read as one native
// number, then the port, both in upper-case hexadecimal.
std::string procAddress(const sockaddr_in& address) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X:%04X", static_cast<unsigned>(address.sin_addr.s_addr),
                static_cast<unsigned>(ntohs(address.sin_port)));
  return text;
}

struct ServerEnd {
  int state = 0;  // as the kernel numbers them: 1 established, 8 waiting for its own close
  // Bytes the server's kernel has sent or queued that the client's side has not acknowledged.
  unsigned long sendQueue = 0;
  // Bytes that reached the server's kernel but that the server has not read.
  unsigned long receiveQueue = 0;
};

// The server's end of the connection of `fd`, as the kernel lists it in /proc/net/tcp; none
// once it is gone.
std::optional<ServerEnd> serverEnd(int fd) {
  sockaddr_in client{};
  sockaddr_in server{};
  socklen_t length = sizeof client;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&client), &length) != 0) return std::nullopt;
  length = sizeof server;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&server), &length) != 0) return std::nullopt;
  // The table lists both ends of a local connection. Taking the server's address as the local one
  // selects its row and not the client's.
  const std::string local = procAddress(server);
  const std::string remote = procAddress(client);
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);  // the column titles
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, from, to, state, queues;
    if (!(fields >> slot >> from >> to >> state >> queues)) continue;
    if (from != local || to != remote) continue;
    const size_t colon = queues.find(':');
    if (colon == std::string::npos) return std::nullopt;
    // The field holds both queues in hexadecimal, sending first: "00000000:00000010" means 16
    // bytes unread.
    return ServerEnd{std::stoi(state, nullptr, 16),
                     std::stoul(queues.substr(0, colon), nullptr, 16),
                     std::stoul(queues.substr(colon + 1), nullptr, 16)};
  }
  return std::nullopt;
}

}  // namespace

bool serverHasRead(int fd) {
  const std::optional<ServerEnd> end = serverEnd(fd);
  return end && end->receiveQueue == 0;
}

// Zero is also the answer once the connection is gone, so it does not prove delivery.
size_t serverUnsent(int fd) {
  const std::optional<ServerEnd> end = serverEnd(fd);
  return end ? end->sendQueue : 0;
}

size_t serverUnread(int fd) {
  const std::optional<ServerEnd> end = serverEnd(fd);
  return end ? end->receiveQueue : 0;
}

bool serverHasClosed(int fd) {
  constexpr int kEstablished = 1;
  constexpr int kCloseWait = 8;
  const std::optional<ServerEnd> end = serverEnd(fd);
  // In state 8 the client has finished sending but the server has not closed yet, so that still
  // counts as open; a missing row counts as closed.
  return !end || (end->state != kEstablished && end->state != kCloseWait);
}

// The condition is tested before the time, so it runs at least once even with a zero limit. It may
// run many times, about once a millisecond, and must allow for that.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto until = Clock::now() + limit;
  while (!condition()) {
    if (Clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace Pelorvane::testing
