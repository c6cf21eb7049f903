/*
 * Feeds hand-built DNS responses to an Explorer over fake sockets and checks its nodes, its owner
 * calls and the questions it sends. Tests deliver packets from chosen sender addresses and compare
 * text logs: Owner records the callbacks, newQuestions formats what was asked. The clock is a
 * plain variable, so ageing needs no real waiting. newQuestions consumes what it returns, so the
 * order of its calls within a test matters.
 */
#include "discovery/ServiceExplorer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "discovery/testing/FakeSockets.h"
#include "nmea/devices/NMEADeviceInfo.h"
#include "simulator/MdnsResponder.h"

namespace Pelorvane::Discovery {
namespace {

using Simulator::DnsWriter;
using testing::FakeSockets;

constexpr const char* kService = "_ruv._tcp.local";
constexpr const char* kInstanceName = "KDF-1 7._ruv._tcp.local";
constexpr const char* kHostName = "kdf7.local";
constexpr const char* kSender = "192.168.1.20";

// Logs both callbacks into one list, so a test can check their order as well as their content.
struct Owner : ExplorerObserver {
  void onServiceFound(const std::string& address, uint16_t port,
                      const std::string& instance) override {
    calls.push_back("found " + address + " " + std::to_string(port) + " " + instance);
  }
  void onServiceUpdated(const std::string& address, const NMEADeviceInfo&) override {
    calls.push_back("updated " + address);
  }
  std::vector<std::string> calls;
};

class ExplorerTest : public ::testing::Test {
 protected:
  // Family 0 puts the explorer on the IPv4 multicast group and 1 on the IPv6 one, as the last two
  // tests check.
  explicit ExplorerTest(uint32_t family = 0)
      : explorer(owner, {"_ruv._tcp", family}, 2, [this] { return nowMs; }, sockets.factory()) {
    explorer.start();
  }

  void deliver(const DnsWriter& response, const std::string& sender = kSender) {
    sockets.last()->deliver(sender, response.bytes());
  }
  // The questions sent since the last call, as "type name".
  std::vector<std::string> newQuestions() {
    std::vector<std::string> out;
    const auto all = sockets.last()->questions();
    for (size_t i = seen; i < all.size(); ++i) {
      // Types are the DNS numbers: 1 is A, 12 PTR, 28 AAAA and 33 SRV.
      out.push_back(std::to_string(all[i].type) + " " + all[i].name);
    }
    seen = all.size();
    return out;
  }

  uint32_t nowMs = 100000;
  size_t seen = 0;
  Owner owner;
  FakeSockets sockets;
  // Declared last: its initializer uses nowMs, owner and sockets, and it is destroyed before them.
  Explorer explorer;
};

// TXT data is reported while the records are being read, but the node only once the response has
// been taken in; hence "updated" comes before "found" and no query is sent.
TEST_F(ExplorerTest, OneFullResponseResolvesTheNodeWithoutAQuery) {
  deliver(DnsWriter()
              .ptr(kService, kInstanceName)
              .srv(kInstanceName, kHostName, 4242)
              .txt(kInstanceName, {{'x'}})
              .a(kHostName, "192.168.1.20"));
  EXPECT_EQ(owner.calls,
            (std::vector<std::string>{"updated 192.168.1.20", "found 192.168.1.20 4242 KDF-1 7"}));
  EXPECT_TRUE(newQuestions().empty());
  const auto nodes = explorer.nodes();
  ASSERT_EQ(nodes.size(), 1u);
  EXPECT_TRUE(nodes[0].ptrSeen && nodes[0].srvSeen && nodes[0].addressSeen && nodes[0].txtSeen);
  EXPECT_EQ(nodes[0].host, "kdf7");
  EXPECT_EQ(nodes[0].instance, "KDF-1 7");
}

TEST_F(ExplorerTest, MissingRecordsAreChasedPtrThenSrvThenAddress) {
  deliver(DnsWriter().ptr(kService, kInstanceName));
  EXPECT_EQ(newQuestions(), std::vector<std::string>{"33 KDF-1 7._ruv._tcp.local"});
  deliver(DnsWriter().srv(kInstanceName, kHostName, 4242));
  EXPECT_EQ(newQuestions(), std::vector<std::string>{"1 kdf7.local"});
  deliver(DnsWriter().a(kHostName, "192.168.1.20"));
  EXPECT_TRUE(newQuestions().empty());
  EXPECT_EQ(owner.calls, std::vector<std::string>{"found 192.168.1.20 4242 KDF-1 7"})
      << "resolved without TXT data";
}

// The address arrives while the node has no host to compare it with, so onAddress drops it, and
// after the SRV the explorer has to ask.
TEST_F(ExplorerTest, AnAddressBeforeTheSrvInOneResponseIsAskedForAgain) {
  deliver(DnsWriter()
              .ptr(kService, kInstanceName)
              .a(kHostName, "192.168.1.20")
              .srv(kInstanceName, kHostName, 4242));
  EXPECT_EQ(newQuestions(), std::vector<std::string>{"1 kdf7.local"});
  EXPECT_TRUE(owner.calls.empty());
}

TEST_F(ExplorerTest, AnswersThatMakeNoNodeOrLeaveItAlone) {
  deliver(DnsWriter().ptr(kService, "other._other._tcp.local"));
  EXPECT_EQ(explorer.nodeCount(), 0u) << "a PTR of another service";
  // The node made here gets no valid SRV, so this response and the next each end in another SRV
  // question.
  deliver(DnsWriter().ptr(kService, kInstanceName).srv(kInstanceName, "kdf7.lan", 4242));
  EXPECT_EQ(newQuestions(), std::vector<std::string>{"33 KDF-1 7._ruv._tcp.local"})
      << "an SRV target outside .local is ignored";
  deliver(DnsWriter().srv(kInstanceName, "kdf7.local:abc", 4242));
  EXPECT_EQ(newQuestions(), std::vector<std::string>{"33 KDF-1 7._ruv._tcp.local"})
      << "an SRV whose port text is not a number is ignored";
  // The second PTR comes from the same sender, so it neither adds a node nor renames the first.
  deliver(DnsWriter().ptr(kService, "second._ruv._tcp.local").srv(kInstanceName, kHostName, 1));
  ASSERT_EQ(explorer.nodes().size(), 1u);
  EXPECT_EQ(explorer.nodes()[0].instance, "KDF-1 7") << "one host, the first instance";
  // A new sender, so the count would rise to 2 if the PTR in a query were taken.
  deliver(DnsWriter(0, 0x0000).ptr(kService, "q._ruv._tcp.local"), "192.168.1.99");
  EXPECT_EQ(explorer.nodeCount(), 1u) << "a query from another host";
}

TEST_F(ExplorerTest, TxtIsReportedUnderEitherNameAndWithoutANode) {
  deliver(DnsWriter().txt("RUV", {{'a'}}), "10.0.0.1");
  deliver(DnsWriter().txt(kInstanceName, {{'a'}}), "10.0.0.2");
  deliver(DnsWriter().txt("other._x._tcp.local", {{'a'}}), "10.0.0.3");
  EXPECT_EQ(owner.calls, (std::vector<std::string>{"updated 10.0.0.1", "updated 10.0.0.2"}));
  EXPECT_EQ(explorer.nodeCount(), 0u);
}

TEST_F(ExplorerTest, TwoHostsWithOneInstanceNameAreTwoNodes) {
  deliver(DnsWriter().ptr(kService, kInstanceName), "10.0.0.1");
  deliver(DnsWriter().ptr(kService, kInstanceName), "10.0.0.2");
  EXPECT_EQ(explorer.nodeCount(), 2u);
}

TEST_F(ExplorerTest, ExpiryDropsOneNodeOlderThan24SecondsPerStep) {
  // Delivered in reverse address order, so the check below tells map order from arrival order.
  deliver(DnsWriter().ptr(kService, kInstanceName), "10.0.0.2");
  deliver(DnsWriter().ptr(kService, kInstanceName), "10.0.0.1");
  newQuestions();
  nowMs += 24000;
  explorer.expireStep();
  EXPECT_EQ(newQuestions(), std::vector<std::string>{"12 _ruv._tcp.local"});
  EXPECT_EQ(explorer.nodeCount(), 2u) << "24,000 ms is not yet expired";
  nowMs += 1;
  explorer.expireStep();
  ASSERT_EQ(explorer.nodeCount(), 1u);
  EXPECT_EQ(explorer.nodes()[0].address, "10.0.0.2") << "the first in address order left";
  // The clock has not moved: the second node had already expired and was left for this step.
  explorer.expireStep();
  EXPECT_EQ(explorer.nodeCount(), 0u);
}

TEST_F(ExplorerTest, ManyPtrSendersFillABoundedMapThatKeepsTheResolvedNodes) {
  // This node is the oldest in the map, so eviction by age alone would drop it first.
  deliver(DnsWriter()
              .ptr(kService, kInstanceName)
              .srv(kInstanceName, kHostName, 4242)
              .a(kHostName, "192.168.1.20"));
  for (int i = 0; i < 1000; ++i) {
    ++nowMs;
    deliver(DnsWriter().ptr(kService, "spoof._ruv._tcp.local"),
            "10.0." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1));
  }
  EXPECT_EQ(explorer.nodeCount(), Explorer::kMaxNodes);
  const auto nodes = explorer.nodes();
  EXPECT_TRUE(std::any_of(nodes.begin(), nodes.end(),
                          [](const ServiceNode& n) { return n.address == "192.168.1.20"; }))
      << "the resolved node stays";
  EXPECT_TRUE(std::any_of(nodes.begin(), nodes.end(),
                          [](const ServiceNode& n) { return n.address == "10.0.3.250"; }))
      << "the newest sender has a node";
}

class ExplorerV6Test : public ExplorerTest {
 protected:
  ExplorerV6Test() : ExplorerTest(1) {}
};

// The AAAA record does not count as the host's address, so type 1 is still asked for.
TEST_F(ExplorerTest, AaaaIsIgnoredOverIpv4) {
  deliver(DnsWriter()
              .ptr(kService, kInstanceName)
              .srv(kInstanceName, kHostName, 4242)
              .aaaa(kHostName, std::vector<uint8_t>(16, 1)));
  EXPECT_EQ(newQuestions(), std::vector<std::string>{"1 kdf7.local"});
  EXPECT_EQ(sockets.last()->group(), "224.0.0.251");
}

// The mirror case: the A record is passed over and type 28 is asked for.
TEST_F(ExplorerV6Test, AIsIgnoredOverIpv6) {
  deliver(DnsWriter()
              .ptr(kService, kInstanceName)
              .srv(kInstanceName, kHostName, 4242)
              .a(kHostName, "192.168.1.20"));
  EXPECT_EQ(newQuestions(), std::vector<std::string>{"28 kdf7.local"});
  EXPECT_EQ(sockets.last()->group(), "ff02::fb");
}

}  // namespace
}  // namespace Pelorvane::Discovery
