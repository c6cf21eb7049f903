// The PC's network adapters, from which the user picks the network IP discovery listens on.
// Kept: Ethernet-type interfaces (Linux reports wireless ones as Ethernet too); loopback, tunnels
// and other link types are left out. Names are the interface names. Any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ifaddrs;

namespace Pelorvane::Discovery {

struct NetworkAddress {
  uint32_t kind = 0;  // 0 IPv4, 1 IPv6
  std::string text;
};

struct NetworkAdapterEntry {
  std::string name;
  std::vector<NetworkAddress> ipv4;  // in the order the system reports them
  std::vector<NetworkAddress> ipv6;
};

inline constexpr const char* kAnyAdapterName = "Any (0.0.0.0)";
inline constexpr const char* kLoopbackAdapterName = "Loopback";

// "Any (0.0.0.0)" first and "Loopback" last when asked for; an empty list of interfaces when the
// system cannot be asked.
std::vector<NetworkAdapterEntry> getNetworkAdapters(bool includeAny, bool includeLoopback);

// The same from an interface list as getifaddrs gives it (null for none).
std::vector<NetworkAdapterEntry> adaptersFromInterfaces(const ifaddrs* interfaces, bool includeAny,
                                                        bool includeLoopback);

// The first entry named `name` byte for byte, else end().
std::vector<NetworkAdapterEntry>::const_iterator findAdapterByName(
    const std::vector<NetworkAdapterEntry>& list, const std::string& name);

}  // namespace Pelorvane::Discovery
