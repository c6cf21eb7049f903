/*
 * Joins one multicast group over UDP, hands each usable datagram to the observers on a receive
 * thread, and sends to the same group. open() first closes whatever was there, then makes, binds
 * and joins the socket, creates the wake descriptor and last starts the thread. close() undoes
 * this in reverse: signal, join, then leave the group and close both descriptors. sendMutex_
 * guards the descriptor and the send targets against senders on other threads, while
 * observerMutex_ guards the observer list, so sending never waits for a callback.
 */
#include "discovery/DesktopMulticastSocket.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>

#include "foundation/ThreadName.h"
#include "foundation/TraceLogFile.h"
#include "foundation/ZVRErrorCode.h"

namespace DeviceLib {
namespace {

using Pelorvane::ZVR_BAD_GROUP_ADDRESS;
using Pelorvane::ZVR_OBSERVER_DUPLICATE;
using Pelorvane::ZVR_OK;
using Pelorvane::ZVR_SOCKET_FAILED;

template <class T>
bool setOption(int fd, int level, int name, const T& value) {
  // The length the kernel sees is the size of the argument's type, so callers spell that type out:
  // int{1}, uint8_t{0} and 0u are deliberate. Passing a value of another width changes the
  // request.
  return setsockopt(fd, level, name, &value, sizeof value) == 0;
}

// Errors after which the next datagram may well arrive.
bool isPassing(int error) {
  // EAGAIN belongs here because the receive call does not block: poll can report a datagram that
  // is gone by the time it is read, for example after a failed checksum.
  return error == EINTR || error == EAGAIN || error == EWOULDBLOCK || error == ENOMEM ||
         error == ENOBUFS;
}

// The numeric address without its port; an address of neither family gives an empty text.
std::string senderText(const sockaddr_storage& from) {
  char text[INET6_ADDRSTRLEN] = "";
  if (from.ss_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(from).sin_addr, text, sizeof text);
  } else if (from.ss_family == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(from).sin6_addr, text, sizeof text);
  }
  return text;
}

}  // namespace

DesktopMulticastSocket::DesktopMulticastSocket(std::string name) : name_(std::move(name)) {}

DesktopMulticastSocket::~DesktopMulticastSocket() { close(); }

int DesktopMulticastSocket::open(uint16_t port, uint32_t familyCode, const std::string& group,
                                 const std::string& interfaceAddress) {
  close();
  familyCode_ = familyCode;
  port_ = port;
  // On failure no thread runs and open_ stays false, but the descriptor and any target already set
  // are kept. The next open() or close() releases them.
  const int rc = openSocket(port, familyCode, group, interfaceAddress);
  if (rc != ZVR_OK) return rc;
  // Made anew for every opening, so a signal left from an earlier close() cannot end the new
  // thread.
  wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wakeFd_ < 0) return ZVR_SOCKET_FAILED;
  // Cleared before the thread starts; a true left by the last close() would end the loop at once.
  stop_ = false;
  thread_ = std::thread([this] { receiveLoop(); });
  open_ = true;
  return ZVR_OK;
}

// Family code 0 means IPv4 and any other value IPv6. The steps must keep their order: options that
// affect binding, bind, send target, then the join.
int DesktopMulticastSocket::openSocket(uint16_t port, uint32_t familyCode,
                                       const std::string& group,
                                       const std::string& interfaceAddress) {
  const bool v4 = familyCode == 0;
  {
    // send() reads fd_ under this mutex from other threads, so it is replaced under it too.
    std::lock_guard lock(sendMutex_);
    fd_ = socket(v4 ? AF_INET : AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
  }
  if (fd_ < 0 || !setOption(fd_, SOL_SOCKET, SO_REUSEADDR, int{1})) return ZVR_SOCKET_FAILED;
  if (v4) {
    in_addr interface{htonl(INADDR_ANY)};
    // An empty, wildcard or unreadable interface address leaves INADDR_ANY, and the system then
    // picks the interface.
    if (!interfaceAddress.empty() && interfaceAddress != "0.0.0.0") {
      in_addr parsed{};
      if (inet_pton(AF_INET, interfaceAddress.c_str(), &parsed) == 1) interface = parsed;
    }
    setOption(fd_, IPPROTO_IP, IP_MULTICAST_ALL, int{0});
    sockaddr_in bindTo{};
    bindTo.sin_family = AF_INET;
    bindTo.sin_port = htons(port);
    bindTo.sin_addr.s_addr = htonl(INADDR_ANY);
    if (bind(fd_, reinterpret_cast<sockaddr*>(&bindTo), sizeof bindTo) != 0) {
      return ZVR_SOCKET_FAILED;
    }
    in_addr groupAddress{};
    if (inet_pton(AF_INET, group.c_str(), &groupAddress) != 1) return ZVR_BAD_GROUP_ADDRESS;
    {
      // Set before the join, so that sending works even when the join below fails.
      std::lock_guard lock(sendMutex_);
      v4Target_ = sockaddr_in{};
      v4Target_.sin_family = AF_INET;
      v4Target_.sin_port = htons(port);
      v4Target_.sin_addr = groupAddress;
      v4TargetValid_ = true;
    }
    // Membership governs only what is received; without this option, datagrams would leave by the
    // interface the routing table picks.
    if (interface.s_addr != htonl(INADDR_ANY)) setOption(fd_, IPPROTO_IP, IP_MULTICAST_IF, interface);
    const ip_mreq membership{groupAddress, interface};
    if (!setOption(fd_, IPPROTO_IP, IP_ADD_MEMBERSHIP, membership)) return ZVR_SOCKET_FAILED;
    // Kept because leaving the group must name the same group and interface as the join.
    v4Membership_ = membership;
    v4Joined_ = true;
    // Stops this socket's own datagrams from being looped back to listeners on this host.
    setOption(fd_, IPPROTO_IP, IP_MULTICAST_LOOP, uint8_t{0});
    return ZVR_OK;
  }
  // Kept to its own family, so an IPv6 socket does not also take IPv4 datagrams as mapped ones.
  setOption(fd_, IPPROTO_IPV6, IPV6_V6ONLY, int{1});
#ifdef IPV6_MULTICAST_ALL
  setOption(fd_, IPPROTO_IPV6, IPV6_MULTICAST_ALL, int{0});
#endif
  sockaddr_in6 bindTo{};
  bindTo.sin6_family = AF_INET6;
  bindTo.sin6_port = htons(port);
  bindTo.sin6_addr = in6addr_any;
  if (bind(fd_, reinterpret_cast<sockaddr*>(&bindTo), sizeof bindTo) != 0) return ZVR_SOCKET_FAILED;
  in6_addr groupAddress{};
  if (inet_pton(AF_INET6, group.c_str(), &groupAddress) != 1) return ZVR_BAD_GROUP_ADDRESS;
  {
    std::lock_guard lock(sendMutex_);
    v6Target_ = sockaddr_in6{};
    v6Target_.sin6_family = AF_INET6;
    v6Target_.sin6_port = htons(port);
    v6Target_.sin6_addr = groupAddress;
    v6TargetValid_ = true;
  }
  // Interface index 0 leaves the choice to the system; interfaceAddress is read only on the IPv4
  // path.
  const ipv6_mreq membership{groupAddress, 0};
  if (!setOption(fd_, IPPROTO_IPV6, IPV6_JOIN_GROUP, membership)) return ZVR_SOCKET_FAILED;
  v6Membership_ = membership;
  v6Joined_ = true;
  setOption(fd_, IPPROTO_IPV6, IPV6_MULTICAST_LOOP, 0u);
  return ZVR_OK;
}

// Runs until close() signals, or until poll or the read fails with an error that is not passing.
// It is the sole reader of the socket and reuses one buffer, so an observer must copy bytes it
// wants to keep after onReceive returns.
void DesktopMulticastSocket::receiveLoop() {
  Pelorvane::setCurrentThreadDescription(name_.substr(0, 63));
  std::vector<uint8_t> buffer(kReceiveBufferSize);
  while (!stop_) {
    pollfd fds[2] = {{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    const int ready = poll(fds, 2, -1);
    if (stop_) break;
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // The wake descriptor is only ever signalled to end the loop, so its value need not be read.
    // POLLNVAL means the descriptor is not open, and polling it again would spin.
    if (fds[1].revents != 0 || (fds[0].revents & POLLNVAL) != 0) break;
    if (fds[0].revents == 0) continue;
    sockaddr_storage from{};
    iovec part{buffer.data(), buffer.size()};
    msghdr message{};
    message.msg_name = &from;
    message.msg_namelen = sizeof from;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    // MSG_DONTWAIT keeps the thread from blocking here, where the wake descriptor could not reach
    // it.
    const ssize_t got = recvmsg(fd_, &message, MSG_DONTWAIT);
    if (got < 0) {
      if (isPassing(errno)) continue;
      break;
    }
    // For UDP a length of 0 is an empty datagram, not the end of a stream. With the 2000-byte
    // buffer, a datagram of 2000 bytes passes, while one of 2001 sets MSG_TRUNC and is counted as
    // dropped.
    if (got == 0 || (message.msg_flags & MSG_TRUNC) != 0) {
      ++dropped_;
      continue;
    }
    const std::string sender = senderText(from);
    // Held throughout the callbacks, so onReceive must not call addObserver on this socket: the
    // mutex is not recursive.
    std::lock_guard lock(observerMutex_);
    for (IMulticastSocketObserver* observer : observers_) {
      // One bad datagram must not end receiving for everyone.
      try {
        observer->onReceive(sender, buffer.data(), static_cast<int>(got));
      } catch (const std::exception& e) {
        Pelorvane::trace(Pelorvane::TraceLogFile::kError, "Discovery",
                         "datagram from {} dropped: {}", sender, e.what());
      } catch (...) {
        Pelorvane::trace(Pelorvane::TraceLogFile::kError, "Discovery",
                         "datagram from {} dropped", sender);
      }
    }
  }
}

// Joins the receive thread, so it must not be called from an observer's callback. Calling it again
// does nothing more.
int DesktopMulticastSocket::close() {
  if (open_) {
    stop_ = true;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(wakeFd_, &one, sizeof one);
    if (thread_.joinable()) thread_.join();
  }
  // Also reached when open_ is false, which frees what a failed open() left behind.
  releaseSocket();
  return ZVR_OK;
}

void DesktopMulticastSocket::releaseSocket() {
  // A sender either finishes before the descriptor closes or finds both targets invalid
  // afterwards; it cannot send on a number the system has since given to something else.
  std::lock_guard lock(sendMutex_);
  if (fd_ >= 0) {
    if (v4Joined_) setOption(fd_, IPPROTO_IP, IP_DROP_MEMBERSHIP, v4Membership_);
    if (v6Joined_) setOption(fd_, IPPROTO_IPV6, IPV6_LEAVE_GROUP, v6Membership_);
    ::close(fd_);
  }
  if (wakeFd_ >= 0) ::close(wakeFd_);
  fd_ = wakeFd_ = -1;
  v4Joined_ = v6Joined_ = false;
  v4TargetValid_ = v6TargetValid_ = false;
  open_ = false;
}

// The pointer is kept, not owned, and this class has no way to remove it, so the observer must
// outlive the receiving.
int DesktopMulticastSocket::addObserver(IMulticastSocketObserver* observer) {
  std::lock_guard lock(observerMutex_);
  if (std::find(observers_.begin(), observers_.end(), observer) != observers_.end()) {
    return ZVR_OBSERVER_DUPLICATE;
  }
  observers_.push_back(observer);
  return ZVR_OK;
}

// A length of 0 with non-null data sends an empty datagram and succeeds. With no valid target n
// stays -1, which reports failure.
int DesktopMulticastSocket::send(const uint8_t* data, int length) {
  std::lock_guard lock(sendMutex_);
  if (data == nullptr || length < 0) return ZVR_SOCKET_FAILED;
  ssize_t n = -1;
  if (v4TargetValid_) {
    n = sendto(fd_, data, static_cast<size_t>(length), 0,
               reinterpret_cast<const sockaddr*>(&v4Target_), sizeof v4Target_);
  } else if (v6TargetValid_) {
    n = sendto(fd_, data, static_cast<size_t>(length), 0,
               reinterpret_cast<const sockaddr*>(&v6Target_), sizeof v6Target_);
  }
  return n < 0 || n < length ? ZVR_SOCKET_FAILED : ZVR_OK;
}

std::unique_ptr<IMulticastSocket> createMulticastSocket(const std::string& name) {
  return std::make_unique<DesktopMulticastSocket>(name);
}

}  // namespace DeviceLib
