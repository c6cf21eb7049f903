// The multicast socket over POSIX UDP. Linux differs from the stacks this design came from in
// three ways that matter here:
// - a socket bound to an interface's unicast address receives no multicast at all, so the socket
//   binds to the wildcard address and names the interface in the membership request and as its
//   multicast sending interface; IP_MULTICAST_ALL is off, so only the joined group arrives;
// - closing a descriptor does not wake a thread blocked on it, so the receive thread polls the
//   socket together with an eventfd that close() signals, and the descriptor is closed only after
//   the thread has been joined;
// - a datagram longer than the buffer arrives cut short (MSG_TRUNC) rather than failing.
// Empty and over-long datagrams are dropped and receiving goes on, so no host on the LAN can end
// the receive thread. SO_REUSEADDR lets the socket share port 5353 with a system mDNS daemon.
// open/close from one controlling thread; send from any thread.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "discovery/IMulticastSocket.h"

namespace DeviceLib {

class DesktopMulticastSocket : public IMulticastSocket {
 public:
  static constexpr size_t kReceiveBufferSize = 2000;

  explicit DesktopMulticastSocket(std::string name);
  ~DesktopMulticastSocket() override;
  DesktopMulticastSocket(const DesktopMulticastSocket&) = delete;
  DesktopMulticastSocket& operator=(const DesktopMulticastSocket&) = delete;

  // -3501 when the socket cannot be made, bound or joined; -3551 when the group is not an address
  // of the family. After a failed join the socket still sends to the group. Calls close() first
  // when open.
  int open(uint16_t port, uint32_t familyCode, const std::string& group,
           const std::string& interfaceAddress) override;
  int close() override;
  bool isOpen() const override { return open_; }
  int addObserver(IMulticastSocketObserver* observer) override;
  // -3501 unless every byte went out.
  int send(const uint8_t* data, int length) override;

  // Datagrams dropped for being empty or longer than the buffer.
  uint64_t droppedDatagrams() const { return dropped_; }

 private:
  int openSocket(uint16_t port, uint32_t familyCode, const std::string& group,
                 const std::string& interfaceAddress);
  void receiveLoop();
  void releaseSocket();

  const std::string name_;
  uint32_t familyCode_ = 0;
  uint16_t port_ = 0;
  int fd_ = -1;
  int wakeFd_ = -1;
  std::atomic<bool> open_{false};
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> dropped_{0};

  std::mutex sendMutex_;  // the send targets
  bool v4TargetValid_ = false;
  sockaddr_in v4Target_{};
  bool v6TargetValid_ = false;
  sockaddr_in6 v6Target_{};

  bool v4Joined_ = false;
  ip_mreq v4Membership_{};
  bool v6Joined_ = false;
  ipv6_mreq v6Membership_{};

  std::mutex observerMutex_;
  std::vector<IMulticastSocketObserver*> observers_;
  std::thread thread_;
};

// A new, closed socket named `name` (the receive thread's name).
std::unique_ptr<IMulticastSocket> createMulticastSocket(const std::string& name);

}  // namespace DeviceLib
