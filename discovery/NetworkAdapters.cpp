/*
 * Turns the system's interface list into adapter entries with their addresses as text.
 * getNetworkAdapters() fetches the list, lets adaptersFromInterfaces() build the entries, then
 * frees it; the entries hold their own strings, so nothing points into the freed list.
 * findAdapterByName() searches such a result.
 */
#include "discovery/NetworkAdapters.h"

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netinet/in.h>

#include <algorithm>

#include "discovery/DnsMessage.h"

namespace Pelorvane::Discovery {
namespace {

// The hardware type is found in the AF_PACKET entry of an interface, so the address family must be
// checked before the cast.
bool isKeptLink(const ifaddrs& i) {
  if (i.ifa_addr == nullptr || i.ifa_addr->sa_family != AF_PACKET) return false;
  if ((i.ifa_flags & IFF_LOOPBACK) != 0) return false;
  return reinterpret_cast<const sockaddr_ll*>(i.ifa_addr)->sll_hatype == ARPHRD_ETHER;
}

}  // namespace

std::vector<NetworkAdapterEntry> adaptersFromInterfaces(const ifaddrs* interfaces, bool includeAny,
                                                        bool includeLoopback) {
  std::vector<NetworkAdapterEntry> out;
  if (includeAny) out.push_back({kAnyAdapterName, {{0, "0.0.0.0"}}, {}});
  // Index of the first real interface: 1 after an "Any" entry, else 0. An index stays valid while
  // push_back() moves the entries; an iterator would not.
  const size_t first = out.size();
  for (const ifaddrs* i = interfaces; i != nullptr; i = i->ifa_next) {
    if (isKeptLink(*i)) out.push_back({i->ifa_name, {}, {}});
  }
  // A second pass, so that an address finds its adapter even when the list gives it before the
  // link entry. Addresses of interfaces left out above match no entry and are skipped.
  for (const ifaddrs* i = interfaces; i != nullptr; i = i->ifa_next) {
    if (i->ifa_addr == nullptr || i->ifa_name == nullptr) continue;
    const int family = i->ifa_addr->sa_family;
    if (family != AF_INET && family != AF_INET6) continue;
    auto entry = std::find_if(out.begin() + static_cast<long>(first), out.end(),
                              [&](const NetworkAdapterEntry& e) { return e.name == i->ifa_name; });
    if (entry == out.end()) continue;
    if (family == AF_INET) {
      const auto* a = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
      entry->ipv4.push_back({0, ipv4Text(reinterpret_cast<const uint8_t*>(&a->sin_addr))});
    } else {
      const auto* a = reinterpret_cast<const sockaddr_in6*>(i->ifa_addr);
      entry->ipv6.push_back({1, ipv6Text(a->sin6_addr.s6_addr)});
    }
  }
  if (includeLoopback) out.push_back({kLoopbackAdapterName, {{0, "127.0.0.1"}}, {}});
  return out;
}

std::vector<NetworkAdapterEntry> getNetworkAdapters(bool includeAny, bool includeLoopback) {
  ifaddrs* interfaces = nullptr;
  if (getifaddrs(&interfaces) != 0) interfaces = nullptr;
  std::vector<NetworkAdapterEntry> out =
      adaptersFromInterfaces(interfaces, includeAny, includeLoopback);
  if (interfaces != nullptr) freeifaddrs(interfaces);
  return out;
}

std::vector<NetworkAdapterEntry>::const_iterator findAdapterByName(
    const std::vector<NetworkAdapterEntry>& list, const std::string& name) {
  return std::find_if(list.begin(), list.end(),
                      [&](const NetworkAdapterEntry& e) { return e.name == name; });
}

}  // namespace Pelorvane::Discovery
