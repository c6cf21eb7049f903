/*
 * Tests the adapter list against interface lists built in memory, so the results do not depend on
 * the machine's own network. Interfaces collects link and address entries and chains them in
 * list(); the tests pass that chain to adaptersFromInterfaces() and compare names, order and
 * address texts. One test searches a hand-made list with findAdapterByName().
 */
#include "discovery/NetworkAdapters.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <net/if_arp.h>

#include <deque>
#include <string>
#include <vector>

namespace Pelorvane::Discovery {
namespace {

// An interface list as getifaddrs lays it out: link entries first, then addresses.
class Interfaces {
 public:
  void link(const char* name, uint16_t type, unsigned flags = IFF_UP) {
    sockaddr_ll& a = links_.emplace_back();
    a.sll_family = AF_PACKET;
    a.sll_hatype = type;
    add(name, reinterpret_cast<sockaddr*>(&a), flags);
  }
  void v4(const char* name, const char* text) {
    sockaddr_in& a = v4_.emplace_back();
    a.sin_family = AF_INET;
    inet_pton(AF_INET, text, &a.sin_addr);
    add(name, reinterpret_cast<sockaddr*>(&a), IFF_UP);
  }
  void v6(const char* name, const char* text) {
    sockaddr_in6& a = v6_.emplace_back();
    a.sin6_family = AF_INET6;
    inet_pton(AF_INET6, text, &a.sin6_addr);
    add(name, reinterpret_cast<sockaddr*>(&a), IFF_UP);
  }
  // Chains the entries in the order they were added; call it after the last one. The final
  // ifa_next stays null from the value-initialised entry and ends the list. Writing i + 1 < size()
  // keeps the empty case from wrapping below zero.
  const ifaddrs* list() {
    for (size_t i = 0; i + 1 < entries_.size(); ++i) entries_[i].ifa_next = &entries_[i + 1];
    return entries_.empty() ? nullptr : &entries_.front();
  }

 private:
  void add(const char* name, sockaddr* address, unsigned flags) {
    ifaddrs& e = entries_.emplace_back();
    // The name is not copied, so it must outlive the list; the tests pass string literals.
    e.ifa_name = const_cast<char*>(name);
    e.ifa_addr = address;
    e.ifa_flags = flags;
  }
  // Deques, because emplace_back() leaves existing elements where they are: ifa_addr and ifa_next
  // point into these containers, and a vector would move its elements as it grows.
  std::deque<ifaddrs> entries_;
  std::deque<sockaddr_ll> links_;
  std::deque<sockaddr_in> v4_;
  std::deque<sockaddr_in6> v6_;
};

std::vector<std::string> names(const std::vector<NetworkAdapterEntry>& list) {
  std::vector<std::string> out;
  for (const auto& e : list) out.push_back(e.name);
  return out;
}

TEST(NetworkAdapters, EthernetTypeLinksAreKeptWithTheirAddressesInSystemOrder) {
  Interfaces system;
  system.link("lo", ARPHRD_LOOPBACK, IFF_UP | IFF_LOOPBACK);
  system.link("enp3s0", ARPHRD_ETHER);
  system.link("tun0", ARPHRD_NONE);
  system.link("wlp2s0", ARPHRD_ETHER);
  system.link("veth-off", ARPHRD_ETHER);  // down or without addresses, still listed
  system.v4("lo", "127.0.0.1");
  system.v4("enp3s0", "192.168.1.20");
  system.v4("tun0", "10.8.0.2");
  system.v4("enp3s0", "10.0.0.7");
  system.v6("enp3s0", "fe80::a1b2:c3d4:e5f6:1");
  system.v4("wlp2s0", "172.16.4.9");

  const auto list = adaptersFromInterfaces(system.list(), true, true);
  // Two of the five links fall away: "lo" by its loopback flag, "tun0" by its hardware type. The
  // fixed entries frame the rest.
  EXPECT_EQ(names(list), (std::vector<std::string>{kAnyAdapterName, "enp3s0", "wlp2s0",
                                                   "veth-off", kLoopbackAdapterName}));
  const NetworkAdapterEntry& wired = list[1];
  ASSERT_EQ(wired.ipv4.size(), 2u);
  EXPECT_EQ(wired.ipv4[0].text, "192.168.1.20");
  EXPECT_EQ(wired.ipv4[1].text, "10.0.0.7");
  ASSERT_EQ(wired.ipv6.size(), 1u);
  // The text has its zero groups written out: the "::" given above stands for three, making eight
  // groups in all.
  EXPECT_EQ(wired.ipv6[0].text, "fe80:0:0:0:a1b2:c3d4:e5f6:1");
  EXPECT_EQ(wired.ipv6[0].kind, 1u);
  EXPECT_TRUE(list[3].ipv4.empty());
  EXPECT_EQ(list.front().ipv4[0].text, "0.0.0.0");
  EXPECT_EQ(list.back().ipv4[0].text, "127.0.0.1");
}

TEST(NetworkAdapters, WithoutAdaptersOnlyTheFixedEntriesRemain) {
  Interfaces system;
  system.link("lo", ARPHRD_LOOPBACK, IFF_UP | IFF_LOOPBACK);
  system.v4("lo", "127.0.0.1");
  EXPECT_EQ(names(adaptersFromInterfaces(system.list(), true, true)),
            (std::vector<std::string>{kAnyAdapterName, kLoopbackAdapterName}));
  EXPECT_TRUE(adaptersFromInterfaces(nullptr, false, false).empty());
}

TEST(NetworkAdapters, FindByNameGivesTheFirstOfTwoOrTheEnd) {
  std::vector<NetworkAdapterEntry> list{{"eth0", {{0, "10.0.0.1"}}, {}},
                                        {"eth0", {{0, "10.0.0.2"}}, {}}};
  auto it = findAdapterByName(list, "eth0");
  ASSERT_NE(it, list.end());
  EXPECT_EQ(it->ipv4[0].text, "10.0.0.1");
  EXPECT_EQ(findAdapterByName(list, "eth1"), list.end());
  // Case counts in the comparison.
  EXPECT_EQ(findAdapterByName(list, "ETH0"), list.end());
}

}  // namespace
}  // namespace Pelorvane::Discovery
