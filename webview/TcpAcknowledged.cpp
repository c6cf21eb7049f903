/*
 * Asks the kernel for its TCP_INFO record of a socket and returns the acknowledged-byte count, or
 * none when the call fails or the record is too short.
 */
#include "webview/TcpAcknowledged.h"

#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstddef>

namespace Pelorvane {

std::optional<uint64_t> tcpBytesAcknowledged(int fd) {
  tcp_info info{};
  socklen_t length = sizeof info;
  if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) return std::nullopt;
  // A kernel older than the count gives less.
  if (length < offsetof(tcp_info, tcpi_bytes_acked) + sizeof info.tcpi_bytes_acked) {
    return std::nullopt;
  }
  return info.tcpi_bytes_acked;
}

}  // namespace Pelorvane
