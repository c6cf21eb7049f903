/*
 * One thread, run(), polls the listener, a wake-up descriptor and every client whose head is still
 * incomplete. acceptAll() brings clients in, look() peeks at their bytes, and handOver() files an
 * Arrival under a fresh loopback port before connecting to the inner listener. CivetWeb's workers
 * meet that thread in the arrivals_ map, under mutex_: adoptHandedOver() swaps the sockets,
 * arrival() looks a client up and release() drops it. The calls must come in the order listen(),
 * start(), stop(). The waiting list belongs to the thread alone and needs no lock.
 */
#include "webview/ConnectionGate.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <utility>

#include "foundation/ThreadName.h"
#include "foundation/TraceLogFile.h"

namespace Pelorvane {
namespace {

using Clock = std::chrono::steady_clock;

sockaddr_in loopback(uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// With a mark of n, poll() does not report the socket readable until n bytes wait, which keeps the
// gate from waking for bytes it has already seen.
void setReadMark(int socketFd, size_t bytes) {
  const int mark = static_cast<int>(std::min<size_t>(bytes, INT_MAX));
  ::setsockopt(socketFd, SOL_SOCKET, SO_RCVLOWAT, &mark, sizeof mark);
}

}  // namespace

// Runs when the last shared_ptr goes, so a caller still holding the result of arrival() keeps both
// descriptors open past release().
ConnectionGate::Arrival::~Arrival() {
  if (socketFd >= 0) ::close(socketFd);
  if (handOverFd >= 0) ::close(handOverFd);
}

ConnectionGate::~ConnectionGate() { stop(); }

uint16_t ConnectionGate::listen(const std::string& host, uint16_t port) {
  sockaddr_in address = loopback(port);
  // Replaces the address loopback() filled in. It takes dotted IPv4 text only: a name such as
  // "localhost" returns 0 before a descriptor is opened.
  if (::inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) return 0;
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  const int on = 1;
  socklen_t length = sizeof address;
  if (listenFd_ < 0 || wakeFd_ < 0 ||
      ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
      ::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listenFd_, SOMAXCONN) != 0 ||
      ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    // No thread runs yet, so this just closes whichever of the two descriptors were opened.
    stop();
    return 0;
  }
  return ntohs(address.sin_port);
}

void ConnectionGate::start(uint16_t innerPort) {
  // Set before the thread exists, so the thread can read it without the lock.
  innerPort_ = innerPort;
  thread_ = std::thread(&ConnectionGate::run, this);
}

void ConnectionGate::stop() {
  if (thread_.joinable()) {
    const uint64_t one = 1;
    // Makes wakeFd_ readable, which ends a poll() that may have no time-out. The descriptors are
    // closed after the join because the thread uses them until then.
    [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof one);
    thread_.join();
  }
  if (listenFd_ >= 0) ::close(listenFd_);
  if (wakeFd_ >= 0) ::close(wakeFd_);
  listenFd_ = -1;
  wakeFd_ = -1;
  // A client CivetWeb has not taken is never served.
  std::lock_guard lock(mutex_);
  std::erase_if(arrivals_, [](const auto& entry) { return !entry.second->adopted; });
}

void ConnectionGate::run() {
  setCurrentThreadDescription("WebGate");
  std::vector<Waiting> waiting;
  std::vector<pollfd> polled;
  // Accepting pauses when the process has no descriptor to spare.
  Clock::time_point acceptFrom;
  for (;;) {
    const Clock::time_point now = Clock::now();
    const bool accepting = now >= acceptFrom;
    // Slots 0 and 1 are fixed and client i sits in slot i + 2. poll() ignores a descriptor of -1;
    // with the real one, a pending connection would wake the loop again and again during the
    // pause.
    polled.assign({{wakeFd_, POLLIN, 0}, {accepting ? listenFd_ : -1, POLLIN, 0}});
    Clock::time_point until = accepting ? Clock::time_point::max() : acceptFrom;
    for (const Waiting& w : waiting) {
      polled.push_back({w.socketFd, POLLIN, 0});
      until = std::min(until, w.deadline);
    }
    int timeout = -1;
    if (until != Clock::time_point::max()) {
      // Rounded up, so poll() does not return just short of the deadline and spin: 0.3 ms left
      // becomes 1 ms, where rounding down would give 0.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
      timeout = static_cast<int>(std::clamp<int64_t>(left, 0, INT_MAX));
    }
    if (::poll(polled.data(), polled.size(), timeout) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (polled[0].revents != 0) break;

    // Taken again because poll() may have slept for long; the time from before it would miss
    // deadlines that have passed since.
    const Clock::time_point looked = Clock::now();
    std::vector<Waiting> still;
    for (size_t i = 0; i < waiting.size(); ++i) {
      Waiting& w = waiting[i];
      // The bytes are looked at before the deadline, so a head that completes at the last moment
      // is still passed on.
      if (polled[i + 2].revents != 0 && look(w)) continue;
      if (looked >= w.deadline) {
        ::close(w.socketFd);
        continue;
      }
      // Keeps the order of arrival, which acceptAll() relies on when it closes front() as the
      // longest waiting.
      still.push_back(std::move(w));
    }
    waiting.swap(still);
    if (polled[1].revents == 0) continue;
    if (!acceptAll(waiting)) acceptFrom = Clock::now() + std::chrono::milliseconds(100);
  }
  for (const Waiting& w : waiting) ::close(w.socketFd);
}

// Accepts until the queue is empty, as the listener does not block. True means drained; false
// makes run() leave the listener alone for 100 ms.
bool ConnectionGate::acceptAll(std::vector<Waiting>& waiting) {
  for (;;) {
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    const int fd = ::accept4(listenFd_, reinterpret_cast<sockaddr*>(&peer), &length,
                             SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
      if ((errno == EMFILE || errno == ENFILE) && !waiting.empty()) {
        ::close(waiting.front().socketFd);  // the one that has waited longest makes room
        waiting.erase(waiting.begin());
        continue;
      }
      trace(TraceLogFile::kWarn, "WebServer", "cannot accept a connection: errno {}", errno);
      return false;
    }
    // As CivetWeb sets its own: a client that vanished is found once the line is idle.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
    // The deadline is set once and arriving bytes do not extend it, so a client sending one byte
    // at a time still has 30 seconds in all.
    Waiting arrived{fd, text, Clock::now() + std::chrono::milliseconds(kHeadTimeoutMs)};
    // The head may already be there, and then the client never joins the list.
    if (look(arrived)) continue;
    waiting.push_back(std::move(arrived));
    // The 65th client pushes out the first, so the list is back at 64 before the next accept.
    if (waiting.size() > kMaxWaiting) {
      ::close(waiting.front().socketFd);
      waiting.erase(waiting.begin());
    }
  }
}

bool ConnectionGate::look(Waiting& w) {
  if (buffer_.size() != kMaxHeadBytes) buffer_.resize(kMaxHeadBytes);
  // MSG_PEEK leaves the bytes in the socket, so CivetWeb later reads the request from its first
  // byte.
  const ssize_t got = ::recv(w.socketFd, buffer_.data(), buffer_.size(), MSG_PEEK | MSG_DONTWAIT);
  if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return false;
  if (got <= 0) {
    ::close(w.socketFd);
    return true;
  }
  const int length = requestHeadLength({buffer_.data(), static_cast<size_t>(got)});
  // Whole, or never to be: a head that is malformed or too long is CivetWeb's to answer.
  if (length != 0 || static_cast<size_t>(got) == buffer_.size()) {
    // A head length of 0 tells later readers that no valid end was found: both -1 and a full
    // buffer without a blank line end up here.
    handOver(w, length > 0 ? static_cast<size_t>(length) : 0);
    return true;
  }
  // After 200 bytes without an end the mark becomes 201, so the same 200 bytes do not wake the
  // thread again.
  if (static_cast<size_t>(got) > w.seen) {
    // Readable again only once more than these bytes are there, or the stream ends.
    w.seen = static_cast<size_t>(got);
    setReadMark(w.socketFd, w.seen + 1);
  }
  return false;
}

void ConnectionGate::handOver(Waiting& w, size_t headLength) {
  // Back to the usual mark; a raised one would stay with the socket and hold up CivetWeb's waits
  // for shorter data.
  if (w.seen > 0) setReadMark(w.socketFd, 1);
  auto arrival = std::make_shared<Arrival>();
  // The Arrival owns the socket from here on, so each early return below closes the client through
  // its destructor.
  arrival->socketFd = std::exchange(w.socketFd, -1);
  arrival->peerAddress = std::move(w.peerAddress);
  arrival->headLength = headLength;
  arrival->handOverFd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  // Binding to port 0 before connecting makes the kernel choose the port now, so the map entry can
  // exist before the connection does.
  sockaddr_in own = loopback(0);
  socklen_t length = sizeof own;
  if (arrival->handOverFd < 0 ||
      ::bind(arrival->handOverFd, reinterpret_cast<sockaddr*>(&own), sizeof own) != 0 ||
      ::getsockname(arrival->handOverFd, reinterpret_cast<sockaddr*>(&own), &length) != 0) {
    trace(TraceLogFile::kError, "WebServer", "cannot pass a connection on: errno {}", errno);
    return;  // the client's connection closes with the arrival
  }
  const uint16_t port = ntohs(own.sin_port);
  {
    // Known before CivetWeb can accept it, so it is never taken for a stranger.
    std::lock_guard lock(mutex_);
    arrivals_[port] = arrival;
  }
  const sockaddr_in inner = loopback(innerPort_);
  // The socket does not block, so EINPROGRESS is a normal start and not a failure.
  if (::connect(arrival->handOverFd, reinterpret_cast<const sockaddr*>(&inner), sizeof inner) != 0 &&
      errno != EINPROGRESS) {
    trace(TraceLogFile::kError, "WebServer", "cannot pass a connection on: errno {}", errno);
    std::lock_guard lock(mutex_);
    arrivals_.erase(port);
  }
}

void ConnectionGate::adoptHandedOver() {
  // Held for the whole scan, so two workers cannot both adopt the same client.
  std::lock_guard lock(mutex_);
  DIR* folder = ::opendir("/proc/self/fd");
  if (folder == nullptr) return;
  while (dirent* entry = ::readdir(folder)) {
    char* end = nullptr;
    const long number = std::strtol(entry->d_name, &end, 10);
    // Skips "." and "..", which are not numbers, and the descriptor that reads this folder.
    if (end == entry->d_name || *end != '\0' || number == ::dirfd(folder)) continue;
    const int fd = static_cast<int>(number);
    sockaddr_in local{};
    sockaddr_in remote{};
    socklen_t localLength = sizeof local;
    socklen_t remoteLength = sizeof remote;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) != 0 ||
        local.sin_family != AF_INET || ntohs(local.sin_port) != innerPort_ ||
        local.sin_addr.s_addr != htonl(INADDR_LOOPBACK) ||
        ::getpeername(fd, reinterpret_cast<sockaddr*>(&remote), &remoteLength) != 0) {
      continue;  // not a connection to CivetWeb's listener (or the listener itself)
    }
    // The remote port of CivetWeb's end is the local port of the gate's end, which is the key
    // handOver() used.
    const auto found = arrivals_.find(ntohs(remote.sin_port));
    if (found != arrivals_.end() && !found->second->adopted &&
        remote.sin_addr.s_addr == htonl(INADDR_LOOPBACK) &&
        ::dup3(found->second->socketFd, fd, O_CLOEXEC) >= 0) {
      found->second->adopted = true;
      continue;
    }
    ::shutdown(fd, SHUT_RDWR);
  }
  ::closedir(folder);
}

std::shared_ptr<const ConnectionGate::Arrival> ConnectionGate::arrival(uint16_t handOverPort) {
  std::lock_guard lock(mutex_);
  const auto found = arrivals_.find(handOverPort);
  // Null until the swap is done, so a caller does not get a client that CivetWeb is not yet
  // serving.
  if (found == arrivals_.end() || !found->second->adopted) return nullptr;
  return found->second;
}

void ConnectionGate::release(uint16_t handOverPort) {
  // Declared before the lock and so destroyed after it: if this was the last owner, the sockets
  // are closed with the mutex already free.
  std::shared_ptr<Arrival> gone;
  std::lock_guard lock(mutex_);
  const auto found = arrivals_.find(handOverPort);
  if (found == arrivals_.end()) return;
  gone = std::move(found->second);
  arrivals_.erase(found);
}

int requestHeadLength(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    // Other control bytes, tab and 0x7F included, rule a head out, while bytes from 0x80 up pass.
    // Bytes after the blank line are not examined.
    if (c < 0x80 && c != '\r' && c != '\n' && (c < 0x20 || c > 0x7E)) return -1;
    if (bytes.substr(i, 2) == "\n\n") return static_cast<int>(i + 2);
    // For "GET / HTTP/1.0\r\n\r\n" the match is at i = 14, which gives 18.
    if (bytes.substr(i, 4) == "\r\n\r\n") return static_cast<int>(i + 4);
  }
  return 0;
}

std::optional<uint64_t> bytesReadFromSocket(int socketFd) {
  // What arrived, less what still waits; taken again until nothing arrived in between.
  for (int attempt = 0; attempt < 8; ++attempt) {
    tcp_info before{};
    tcp_info after{};
    socklen_t length = sizeof before;
    int waiting = 0;
    // A kernel with a shorter tcp_info returns a smaller length; without that check the count
    // would be read from bytes it never filled.
    if (::getsockopt(socketFd, IPPROTO_TCP, TCP_INFO, &before, &length) != 0 ||
        length < offsetof(tcp_info, tcpi_bytes_received) + sizeof before.tcpi_bytes_received ||
        ::ioctl(socketFd, SIOCINQ, &waiting) != 0 ||
        ::getsockopt(socketFd, IPPROTO_TCP, TCP_INFO, &after, &length) != 0) {
      return std::nullopt;
    }
    if (before.tcpi_bytes_received == after.tcpi_bytes_received && waiting >= 0 &&
        before.tcpi_bytes_received >= static_cast<uint64_t>(waiting)) {
      // With 500 bytes received and 120 still waiting, 380 have been read. Equal counts before and
      // after show that the waiting figure belongs to the same moment.
      return before.tcpi_bytes_received - static_cast<uint64_t>(waiting);
    }
  }
  return std::nullopt;
}

}  // namespace Pelorvane
