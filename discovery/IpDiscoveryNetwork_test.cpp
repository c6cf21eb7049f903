// IP discovery against simulated devices answering multicast DNS, each test in a private network
// namespace of its own (see testing/PrivateNetwork.h). The discovery thread runs on a manual
// clock; answers travel in real time, and every wait below is a latch with a limit that only
// guards against a hang.
#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "discovery/DesktopMulticastSocket.h"
#include "discovery/DnsMessage.h"
#include "discovery/IPDeviceDiscovery.h"
#include "discovery/SerialDeviceDiscovery.h"
#include "discovery/UnifiedDeviceMap.h"
#include "discovery/testing/ManualClock.h"
#include "discovery/testing/NetworkFixture.h"
#include "discovery/testing/PrivateNetwork.h"
#include "foundation/testing/Latch.h"
#include "simulator/MdnsResponder.h"

namespace Pelorvane::Discovery {
namespace ip_discovery_network_test {

using Simulator::DnsWriter;
using Simulator::IpDeviceIdentity;
using Simulator::MdnsQuerySeen;
using Simulator::MdnsResponder;
using Simulator::MdnsResponderOptions;
using testing::ManualClock;

constexpr uint64_t kDeviceName = 0xC0A0123456789ABCULL;
// The name as it stands in the messages; startExplorer is given only _ruv._tcp, and the query
// carries .local after it.
constexpr const char* kService = "_ruv._tcp.local";

using Pelorvane::Testing::eventually;

// Callbacks arrive on the receive thread and the discovery thread while the test thread polls, so
// each access goes through mutex_. The changes made under it call nothing in discovery, so they
// cannot wait for a lock that the notifying thread holds.
class Observer : public IIPDeviceDiscoveryObserver {
 public:
  void onIpDevicesChanged() override { update([&] { ++changed_; }); }
  void onIpDiscoveryMessage(const std::string& address, uint16_t, const std::string&) override {
    update([&] { messages_.push_back(address); });
  }
  void onIpDiscoveryEvent(const std::string& address, const NMEADeviceInfo&) override {
    update([&] { events_.push_back(address); });
  }
  int changed() {
    std::lock_guard lock(mutex_);
    return changed_;
  }
  size_t events() {
    std::lock_guard lock(mutex_);
    return events_.size();
  }
  size_t messages() {
    std::lock_guard lock(mutex_);
    return messages_.size();
  }

 private:
  void update(const std::function<void()>& change) {
    std::lock_guard lock(mutex_);
    change();
  }
  std::mutex mutex_;
  int changed_ = 0;
  std::vector<std::string> messages_;
  std::vector<std::string> events_;
};

IpDeviceIdentity identity(uint64_t name) {
  IpDeviceIdentity d;
  d.name = name;
  return d;
}

std::vector<std::vector<uint8_t>> frames(uint64_t name, const std::vector<uint8_t>& commands) {
  return Simulator::txtFrames(identity(name), commands);
}

std::function<bool(const MdnsQuerySeen&)> ofType(uint16_t type) {
  return [type](const MdnsQuerySeen& q) { return q.type == type; };
}

class MdnsNetworkTest : public ::testing::Test {
 protected:
  // Discovery is stopped here and not left to its destructor: a running one would notify the
  // observer, which is declared later and destroyed first. The responders go last, when nothing
  // queries them any more.
  void TearDown() override {
    discovery.stop();
    discovery.stopAllExplorers();
    responders.clear();
  }

  // Queries are stamped with the manual clock's time, so a test can compare them with the schedule
  // exactly. The reference stays valid when more responders are added, as the vector moves only
  // the owning pointers.
  MdnsResponder& responder(MdnsResponderOptions options) {
    responders.push_back(
        std::make_unique<MdnsResponder>(std::move(options), [this] { return clock.tickMs(); }));
    EXPECT_TRUE(responders.back()->start()) << responders.back()->error();
    return *responders.back();
  }
  MdnsResponderOptions device(const std::string& address, uint64_t name,
                              const std::vector<uint8_t>& commands = {0x42, 0x10, 0x41}) {
    MdnsResponderOptions o;
    o.address = address;
    o.txt = frames(name, commands);
    return o;
  }
  // The order counts: setInterfaceAddress reaches only explorers that exist already, and the
  // address is used from their next start. A failed ASSERT leaves only this function, so callers
  // wrap it in ASSERT_NO_FATAL_FAILURE.
  void startDiscovery() {
    discovery.addObserver(&observer);
    discovery.startExplorer({"_ruv._tcp", 0}, 2);
    discovery.setInterfaceAddress(0, "127.0.0.1");
    discovery.start();
    ASSERT_TRUE(clock.waitForWaits(1));
  }
  uint64_t responsesSent() {
    uint64_t n = 0;
    for (const auto& r : responders) n += r->responsesSent();
    return n;
  }
  // Every response sent so far has been handled by discovery.
  bool allHandled() {
    // The sum is taken again at each poll, so responses sent during the wait are waited for too.
    return eventually([&] { return discovery.responsesHandled() >= responsesSent(); });
  }

  ManualClock clock;
  IPDeviceDiscovery discovery{clock};
  Observer observer;
  std::vector<std::unique_ptr<MdnsResponder>> responders;
};

TEST_F(MdnsNetworkTest, ADeviceIsFoundFromItsTxtFramesAndAskedForOnTheCadence) {
  QUAYSET_IN_PRIVATE_NETWORK();
  MdnsResponder& r = responder(device("127.0.0.2", kDeviceName));
  const uint32_t t0 = clock.tickMs();
  ASSERT_NO_FATAL_FAILURE(startDiscovery());
  // Waits for the expected counts, then for the remaining responses, and checks the counts again,
  // so that a late second report of the same data would show.
  ASSERT_TRUE(eventually([&] { return observer.events() == 1 && observer.changed() == 2; }));
  ASSERT_TRUE(allHandled());
  EXPECT_EQ(observer.changed(), 2);
  EXPECT_EQ(observer.events(), 1u);
  ASSERT_EQ(discovery.deviceCount(), 1u);
  const auto d = discovery.findDevice(kDeviceName);
  EXPECT_EQ(d->getDeviceKey(), std::to_string(kDeviceName) + ",IPV4");
  EXPECT_EQ(d->getNameState(), kItemValid);
  EXPECT_EQ(d->getHardwareInfoState(), kItemValid);
  EXPECT_EQ(d->getProductInfoState(), kItemValid);
  EXPECT_EQ(d->getIpAddress(), "127.0.0.2");

  // The first query went out in startDiscovery, so counting starts at 2. The responder must have
  // seen each query before the clock moves again, or it would be stamped with a later time.
  for (size_t n = 2; n <= 5; ++n) {
    ASSERT_TRUE(clock.step());
    ASSERT_TRUE(r.waitForQueries(n, ofType(kDnsTypePtr)));
  }
  const DnsMessage expected = encodeDnsMessage(2, kService, kDnsTypePtr);
  std::vector<uint32_t> offsets;
  for (const MdnsQuerySeen& q : r.queries()) {
    if (q.type != kDnsTypePtr) continue;
    offsets.push_back(q.timeMs - t0);
    EXPECT_EQ(q.bytes, std::vector<uint8_t>(expected.bytes.begin(), expected.bytes.end()));
    // 12 bytes of header, 17 for the name (5 + 5 + 6 and the ending zero) and 4 for type and
    // class.
    EXPECT_EQ(q.bytes.size(), 33u);
  }
  EXPECT_EQ(offsets, (std::vector<uint32_t>{0, 2000, 7000, 15000, 23000}));
}

TEST_F(MdnsNetworkTest, MissingRecordsAreAskedForOneAfterTheOther) {
  QUAYSET_IN_PRIVATE_NETWORK();
  MdnsResponderOptions ptrOnly = device("127.0.0.2", kDeviceName);
  // The response holds the PTR record alone, so the explorer has to ask for what is missing: first
  // SRV for the host name, then A for that host's address.
  ptrOnly.ptrAnswer = {Simulator::kMdnsPtr};
  ptrOnly.txt.clear();
  MdnsResponder& r = responder(ptrOnly);
  ASSERT_NO_FATAL_FAILURE(startDiscovery());
  // The A query comes last, because its name is taken from the SRV answer; once it is here, the
  // list of queries is complete.
  ASSERT_TRUE(r.waitForQueries(1, ofType(kDnsTypeA)));
  std::vector<std::string> asked;
  for (const MdnsQuerySeen& q : r.queries()) asked.push_back(std::to_string(q.type) + " " + q.name);
  EXPECT_EQ(asked, (std::vector<std::string>{"12 _ruv._tcp.local",
                                             "33 KDF-1 3000001._ruv._tcp.local",
                                             "1 kdf1-3000001.local"}));
  ASSERT_TRUE(eventually([&] { return observer.messages() == 1; }))
      << "resolved, but no device is known for the host yet";

  // An address answered before its SRV record in one response is asked for again.
  MdnsResponderOptions addressFirst = device("127.0.0.3", kDeviceName + 1);
  addressFirst.host = "second";
  addressFirst.ptrAnswer = {Simulator::kMdnsPtr, Simulator::kMdnsA, Simulator::kMdnsSrv};
  addressFirst.txt.clear();
  MdnsResponder& second = responder(addressFirst);
  // This responder started after the first PTR query, so a step is needed to send one that it can
  // answer.
  ASSERT_TRUE(clock.step());
  ASSERT_TRUE(second.waitForQueries(1, ofType(kDnsTypeA)));
  EXPECT_EQ(second.queries().back().name, "second.local");

  // A PTR of another service makes no node.
  ASSERT_TRUE(allHandled());
  const size_t nodes = discovery.nodeCount();
  r.sendFrom(DnsWriter().ptr(kService, "x._other._tcp.local").bytes(), "127.0.0.4");
  ASSERT_TRUE(allHandled());
  EXPECT_EQ(discovery.nodeCount(), nodes);
  EXPECT_EQ(nodes, 2u);
}

TEST_F(MdnsNetworkTest, TheSameTxtSetFromANewAddressMovesTheDevice) {
  QUAYSET_IN_PRIVATE_NETWORK();
  MdnsResponder& first = responder(device("127.0.0.2", kDeviceName));
  ASSERT_NO_FATAL_FAILURE(startDiscovery());
  ASSERT_TRUE(eventually([&] { return discovery.deviceCount() == 1; }));
  // An answer from the old address still on its way could otherwise be handled after the new one
  // and move the device back.
  ASSERT_TRUE(allHandled());
  first.setSilent(true);
  MdnsResponderOptions moved = device("127.0.0.3", kDeviceName);
  moved.compress = true;  // and its names compressed, as many responders send them
  responder(moved);
  ASSERT_TRUE(clock.step());
  ASSERT_TRUE(eventually(
      [&] { return discovery.findDevice(kDeviceName)->getIpAddress() == "127.0.0.3"; }));
  EXPECT_EQ(discovery.deviceCount(), 1u);
}

TEST_F(MdnsNetworkTest, ADeviceThatStopsAnsweringLeavesAfterTheExpiryAndComesBack) {
  QUAYSET_IN_PRIVATE_NETWORK();
  MdnsResponder& r = responder(device("127.0.0.2", kDeviceName));
  ASSERT_NO_FATAL_FAILURE(startDiscovery());
  ASSERT_TRUE(eventually([&] { return discovery.deviceCount() == 1; }));
  ASSERT_TRUE(allHandled());
  // Silenced only after all answers are handled and before the clock has moved, so the record's
  // last stamp is known and the ages below follow from the steps alone.
  r.setSilent(true);
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(clock.step());  // 2, 7, 15, 23 s
  EXPECT_EQ(discovery.deviceCount(), 1u) << "heard 23 s ago";
  ASSERT_TRUE(clock.step());  // 31 s
  EXPECT_EQ(discovery.deviceCount(), 0u) << "not heard for 25 s";
  r.setSilent(false);
  // The query of the 31 s step met a silent responder, so the device can return only with the next
  // step, at 39 s.
  ASSERT_TRUE(clock.step());
  ASSERT_TRUE(eventually([&] { return discovery.deviceCount() == 1; }));
}

TEST_F(MdnsNetworkTest, HostileDatagramsLeaveDiscoveryWorkingAndBounded) {
  QUAYSET_IN_PRIVATE_NETWORK();
  MdnsResponderOptions quiet;
  quiet.address = "127.0.0.9";
  // Another service name, so this responder does not answer the browse and serves only to send
  // datagrams.
  quiet.service = "_none._tcp.local";
  MdnsResponder& hostile = responder(quiet);
  MdnsResponder& valid = responder(device("127.0.0.2", kDeviceName));
  valid.setSilent(true);
  ASSERT_NO_FATAL_FAILURE(startDiscovery());

  std::vector<uint8_t> oversize = DnsWriter().ptr(kService, "big._ruv._tcp.local").bytes();
  // Above the 2000 bytes that the socket takes, so the datagram is dropped whole although it
  // starts with a good PTR record.
  oversize.resize(3000, 0);
  const std::vector<uint8_t> loop{0, 0, 0x84, 0, 0, 0, 0, 1, 0, 0, 0, 0,
                                  0xC0, 12, 0, 12, 0, 1, 0, 0, 0, 0, 0, 0};
  ASSERT_TRUE(hostile.sendFrom({}));
  ASSERT_TRUE(hostile.sendFrom(oversize));
  ASSERT_TRUE(hostile.sendFrom(loop));
  ASSERT_TRUE(hostile.sendFrom(DnsWriter()
                                   .ptr(kService, "bad._ruv._tcp.local")
                                   .srv("bad._ruv._tcp.local", "bad.local:abc", 80)
                                   .bytes()));
  ASSERT_TRUE(allHandled());
  // Sent in batches that the socket's buffer holds, each handled before the next.
  for (int i = 0; i < 1000; ++i) {
    const std::string from = "127.1." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1);
    ASSERT_TRUE(hostile.sendFrom(DnsWriter().ptr(kService, "spoof._ruv._tcp.local").bytes(), from));
    if (i % 50 == 49) {
      ASSERT_TRUE(allHandled());
    }
  }
  // 1000 different NAMEs from one address. The clock stands still, so all stamps tie and
  // makeRoomForDevice takes the lowest NAME: the report of 257 pushes out 1.
  for (uint64_t i = 1; i <= 1000; ++i) {
    ASSERT_TRUE(hostile.sendFrom(DnsWriter().txt("RUV", frames(i, {0x42})).bytes()));
    if (i % 50 == 0) {
      ASSERT_TRUE(allHandled());
    }
  }
  EXPECT_LE(discovery.nodeCount(), Explorer::kMaxNodes);
  EXPECT_EQ(discovery.deviceCount(), IPDeviceDiscovery::kMaxDevices);

  valid.setSilent(false);
  ASSERT_TRUE(clock.step());
  ASSERT_TRUE(valid.waitForQueries(2, ofType(kDnsTypePtr))) << "the first came while silent";
  ASSERT_TRUE(allHandled());
  // The map is full when this device answers; it gets in because makeRoomForDevice drops an older
  // record for it.
  EXPECT_TRUE(discovery.findDevice(kDeviceName)) << "found within one step";
  EXPECT_LE(discovery.nodeCount(), Explorer::kMaxNodes);
  EXPECT_LE(discovery.deviceCount(), IPDeviceDiscovery::kMaxDevices);
}

// The socket itself, against a sender on the same loopback.
class MulticastSocketTest : public MdnsNetworkTest {
 protected:
  // onReceive runs on the socket's receive thread while the test polls, hence the lock and the
  // returned copy. The data pointer is not kept, as it is valid only during the call.
  struct Collect : DeviceLib::IMulticastSocketObserver {
    void onReceive(const std::string& sender, const uint8_t*, int length) override {
      std::lock_guard lock(mutex);
      lengths.push_back(length);
      senders.push_back(sender);
    }
    std::vector<int> taken() {
      std::lock_guard lock(mutex);
      return lengths;
    }
    std::string firstSender() {
      std::lock_guard lock(mutex);
      return senders.empty() ? std::string() : senders[0];
    }
    std::mutex mutex;
    std::vector<int> lengths;
    std::vector<std::string> senders;
  };
};

TEST_F(MulticastSocketTest, DatagramsUpToTheBufferArriveAndOthersAreDroppedWithoutEndingIt) {
  QUAYSET_IN_PRIVATE_NETWORK();
  MdnsResponderOptions quiet;
  quiet.address = "127.0.0.5";
  MdnsResponder& sender = responder(quiet);
  DeviceLib::DesktopMulticastSocket socket("mdns");
  Collect collect;
  ASSERT_EQ(socket.addObserver(&collect), 0);
  EXPECT_EQ(socket.addObserver(&collect), -2997);
  ASSERT_EQ(socket.open(5353, 0, "224.0.0.251", "127.0.0.1"), 0);
  ASSERT_TRUE(socket.isOpen());
  // 2000 is the largest size taken. 2001, 0 and 3000 are dropped, which gives the count of 3
  // below, and the 10 bytes sent last show that the thread still receives after them.
  for (size_t size : {2000, 2001, 0, 3000, 10}) {
    ASSERT_TRUE(sender.sendFrom(std::vector<uint8_t>(size, 0x55)));
  }
  ASSERT_TRUE(eventually([&] { return collect.taken().size() == 2 && socket.droppedDatagrams() == 3; }));
  std::vector<int> lengths = collect.taken();
  std::sort(lengths.begin(), lengths.end());
  EXPECT_EQ(lengths, (std::vector<int>{10, 2000})) << "each once, the observer added once";
  EXPECT_EQ(collect.firstSender(), "127.0.0.5");

  const DnsMessage query = encodeDnsMessage(2, kService, kDnsTypePtr);
  EXPECT_EQ(socket.send(query.bytes.data(), static_cast<int>(query.length)), 0);
  ASSERT_TRUE(sender.waitForQueries(1, ofType(kDnsTypePtr)));
  EXPECT_EQ(sender.queries()[0].from, "127.0.0.1") << "sent from the interface's address";
  EXPECT_EQ(socket.close(), 0) << "returns while a receive is pending";
  EXPECT_FALSE(socket.isOpen());
}

TEST_F(MulticastSocketTest, OpenChecksTheGroupAndJoinsOnTheWildcardInterfaceToo) {
  QUAYSET_IN_PRIVATE_NETWORK();
  DeviceLib::DesktopMulticastSocket never("never");
  EXPECT_EQ(never.close(), 0);
  DeviceLib::DesktopMulticastSocket socket("mdns");
  // The group has to belong to the family: an IPv6 group with family 0 fails here, and an IPv4
  // group with family 1 below.
  EXPECT_EQ(socket.open(5353, 0, "ff02::fb", ""), -3551);
  EXPECT_FALSE(socket.isOpen());
  EXPECT_EQ(socket.open(5353, 1, "224.0.0.251", ""), -3551);
  MdnsResponderOptions quiet;
  quiet.address = "127.0.0.5";
  MdnsResponder& sender = responder(quiet);
  for (const char* interface : {"", "0.0.0.0"}) {
    DeviceLib::DesktopMulticastSocket wildcard("mdns");
    Collect collect;
    wildcard.addObserver(&collect);
    ASSERT_EQ(wildcard.open(5353, 0, "224.0.0.251", interface), 0) << interface;
    ASSERT_TRUE(sender.sendFrom(std::vector<uint8_t>(20, 1)));
    EXPECT_TRUE(eventually([&] { return collect.taken().size() == 1; })) << interface;
  }
}

// A gateway on a pseudo-terminal that is also seen over IP: one row, "Local+IP", for as long as
// IP discovery runs.
class UnifiedIpTest : public testing::NetworkFixture {
 protected:
  void SetUp() override {
    // Outside the private network the base fixture is not set up, so TearDown makes the same check
    // before undoing anything.
    if (testing::insidePrivateNetwork()) NetworkFixture::SetUp();
  }
  void TearDown() override {
    if (!testing::insidePrivateNetwork()) return;
    // The unified map lets go of both sources first, so it no longer reads from them while they
    // stop. The runtime is detached from serial before the base fixture is torn down.
    unified.bindSources(nullptr, nullptr);
    ip.stop();
    ip.stopAllExplorers();
    serial.stop();
    serial.setRuntime(nullptr);
    responders.clear();
    NetworkFixture::TearDown();
  }
  std::vector<std::string> labels() {
    std::vector<std::string> out;
    for (const auto& r : unified.getEntries()) out.push_back(r.sourceLabel());
    return out;
  }

  // IP discovery has a clock of its own, so moving the serial side's clock does not advance its
  // schedule.
  ManualClock ipClock;
  SerialDeviceDiscovery serial{clock};
  IPDeviceDiscovery ip{ipClock};
  UnifiedDeviceMap unified;
  std::vector<std::unique_ptr<MdnsResponder>> responders;
};

TEST_F(UnifiedIpTest, TheGatewaySeenOverIpSharesItsRowWhileIpDiscoveryRuns) {
  QUAYSET_IN_PRIVATE_NETWORK();
  MdnsResponderOptions o;
  o.address = "127.0.0.2";
  // The same NAME and model as the gateway on the pseudo-terminal, so both records describe one
  // device and share a row.
  IpDeviceIdentity same = identity(testing::kGatewayName);
  same.modelId = testing::kGatewayModel;
  o.txt = Simulator::txtFrames(same, {0x42, 0x10, 0x41});
  responders.push_back(std::make_unique<MdnsResponder>(o));
  ASSERT_TRUE(responders.back()->start()) << responders.back()->error();

  serial.setRuntime(runtime);
  unified.bindSources(&serial, &ip);
  serial.start();
  ASSERT_TRUE(clock.waitForWaits(1));
  // The serial row is there before IP discovery starts, so the change to Local+IP can come only
  // from the mDNS answer.
  ASSERT_TRUE(tickUntil([&] { return labels() == std::vector<std::string>{"Local"}; }));

  ip.startExplorer({"_ruv._tcp", 0}, 2);
  ip.setInterfaceAddress(0, "127.0.0.1");
  ip.start();
  ASSERT_TRUE(eventually([&] { return labels() == std::vector<std::string>{"Local+IP"}; }));
  EXPECT_EQ(unified.getEntries()[0].ipAddress(), "127.0.0.2");

  ip.stop();
  EXPECT_EQ(ip.deviceCount(), 0u);
  // No wait is needed: stop notifies on the caller's thread before it returns.
  EXPECT_EQ(labels(), std::vector<std::string>{"Local"}) << "told at once, merged on stop";

  // stop kept the explorer and its interface address, so neither is given again; it cleared the
  // nodes and devices, so the row changes only when the responder answers anew.
  ip.start();
  ASSERT_TRUE(eventually([&] { return labels() == std::vector<std::string>{"Local+IP"}; }));
}

}  // namespace
}  // namespace Pelorvane::Discovery
