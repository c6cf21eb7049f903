// How much a TCP peer has acknowledged of what was sent to it. A completed write says only that
// the kernel holds the bytes; for a peer that reads nothing the kernel goes on taking writes into
// a send buffer it grows to megabytes. Kept apart from the server's sources because the kernel's
// header for it cannot be included beside the C library's, which the networking library uses.
// Plain code, any thread.
#pragma once

#include <cstdint>
#include <optional>

namespace Pelorvane {

// The bytes the peer of the connected TCP socket `fd` has acknowledged since the connection
// opened (its opening may count as one); none when the kernel cannot tell.
std::optional<uint64_t> tcpBytesAcknowledged(int fd);

}  // namespace Pelorvane
