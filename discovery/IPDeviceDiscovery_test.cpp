/*
 * Checks, without a network, how TXT frames become a device record and what IPDeviceDiscovery does
 * with such records over time. The fixture hands records straight to onServiceUpdated on the test
 * thread, and fake sockets record what discovery sends. Where the discovery thread is started, it
 * sleeps on a manual clock: waitForWaits returns once the first step is over, and clock.step runs
 * the next one, so what is checked afterwards has settled. Tests that start discovery stop it
 * before they end.
 */
#include "discovery/IPDeviceDiscovery.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "discovery/DeviceInfoFromTxt.h"
#include "discovery/testing/FakeSockets.h"
#include "discovery/testing/ManualClock.h"
#include "simulator/MdnsResponder.h"

namespace Pelorvane::Discovery {
namespace {

using Simulator::IpDeviceIdentity;
using Simulator::txtFrames;
using testing::FakeSockets;
using testing::ManualClock;

constexpr uint64_t kName = 0xC0A0123456789ABCULL;

// The strings are built from iterators, so zero bytes inside a frame are kept.
std::vector<std::string> txt(const IpDeviceIdentity& d, const std::vector<uint8_t>& commands) {
  std::vector<std::string> out;
  for (const auto& f : txtFrames(d, commands)) out.emplace_back(f.begin(), f.end());
  return out;
}

// Only these fields are set; the other values that the tests expect, such as the baud rate, come
// from the simulator's defaults.
IpDeviceIdentity identity(uint64_t name = kName) {
  IpDeviceIdentity d;
  d.name = name;
  d.product.modelId = "KDF-1";
  d.product.serialCode = "3000001";
  return d;
}

TEST(DeviceInfoFromTxt, EveryReplyFrameFillsItsPartOfTheRecord) {
  const auto r = buildDeviceInfoFromTxt(
      "10.0.0.5", txt(identity(), {0x10, 0x13, 0x17, 0x41, 0x42, 0x43, 0x44, 0x45}));
  EXPECT_EQ(r->getNmeaName().getName(), kName);
  EXPECT_EQ(r->getDeviceKey(), std::to_string(kName) + ",IPV4");
  EXPECT_EQ(r->getIpAddress(), "10.0.0.5");
  EXPECT_EQ(r->getNameState(), kItemValid);
  EXPECT_EQ(r->getN2kState(), kItemValid);
  EXPECT_EQ(r->getHardwareInfoState(), kItemValid);
  EXPECT_EQ(r->getHardwareInfo().getModelId(), 14);
  EXPECT_EQ(r->getHardwareInfo().getSerialNumber(), 3000001u);
  EXPECT_EQ(r->getProductInfoState(), kItemValid);
  EXPECT_EQ(r->getProductInfo().getModelId(), "KDF-1");
  EXPECT_EQ(r->getPortPCodesState(), kItemValid);
  EXPECT_EQ(r->getPortPCodes(), (std::vector<uint8_t>{1, 0, 1}));
  EXPECT_EQ(r->getBaudRateState(), kItemValid);
  EXPECT_EQ(r->getLocalBaudRate(), 38400u);
  EXPECT_EQ(r->getConfigInfoState(), kItemValid);
  EXPECT_EQ(r->getConfigText(0), "Wheelhouse");
  EXPECT_EQ(r->getConfigText(1), "Mast");
  EXPECT_EQ(r->getConfigText(2), "Quayset rig");
}

TEST(DeviceInfoFromTxt, FramesThatDoNotApplyChangeNothingAndTheOthersStillDo) {
  IpDeviceIdentity noCodes = identity();
  noCodes.pcodes.clear();
  IpDeviceIdentity otherPort = identity();
  otherPort.baudPort = 2;
  IpDeviceIdentity otherProtocol = identity();
  otherProtocol.baudProtocol = 3;
  std::vector<uint8_t> bemHeaderOnly(txtFrames(identity(), {0x42})[0]);
  bemHeaderOnly.resize(10);
  std::vector<uint8_t> unknownKey(txtFrames(identity(), {0x10})[0]);
  unknownKey[2] = 0x11;
  std::vector<uint8_t> cutShort(txtFrames(identity(), {0x10})[0]);
  cutShort.pop_back();
  struct Case {
    const char* what;
    std::vector<std::string> strings;
  } cases[] = {
      {"a P-code frame holding no codes", txt(noCodes, {0x13})},
      {"a baud-rate frame for port 2", txt(otherPort, {0x17})},
      {"a baud-rate frame for protocol 3", txt(otherProtocol, {0x17})},
      {"a 10-byte string", {std::string(bemHeaderOnly.begin(), bemHeaderOnly.end())}},
      {"key 0xA011", {std::string(unknownKey.begin(), unknownKey.end())}},
      {"a hardware frame a byte short", {std::string(cutShort.begin(), cutShort.end())}},
      {"nothing", {}},
  };
  // A good frame with the NAME follows each bad one: the NAME check shows that parsing went on
  // past the bad frame, and the state checks show that the bad frame left nothing behind.
  const std::vector<std::string> name = txt(identity(), {0x42});
  for (const Case& c : cases) {
    std::vector<std::string> strings = c.strings;
    strings.push_back(name[0]);
    const auto r = buildDeviceInfoFromTxt("10.0.0.5", strings);
    EXPECT_EQ(r->getNmeaName().getName(), kName) << c.what << ": the other frame applies";
    EXPECT_NE(r->getPortPCodesState(), kItemValid) << c.what;
    EXPECT_NE(r->getBaudRateState(), kItemValid) << c.what;
    EXPECT_NE(r->getHardwareInfoState(), kItemValid) << c.what;
    EXPECT_NE(r->getProductInfoState(), kItemValid) << c.what;
    EXPECT_NE(r->getConfigInfoState(), kItemValid) << c.what;
  }
}

// Both strings carry a NAME frame, 1 and then 2; frames are applied in order, so 2 remains.
TEST(DeviceInfoFromTxt, ALaterFrameOfOneReplyOverwritesTheEarlier) {
  const auto strings = txt(identity(1), {0x42});
  const auto later = txt(identity(2), {0x42});
  const auto r = buildDeviceInfoFromTxt("10.0.0.5", {strings[0], later[0]});
  EXPECT_EQ(r->getNmeaName().getName(), 2u);
}

// The members need no lock: the tests read them after a call on their own thread, or once the
// clock shows the discovery thread waiting again.
struct Observer : IIPDeviceDiscoveryObserver {
  void onIpDevicesChanged() override { ++changed; }
  void onIpDiscoveryMessage(const std::string& address, uint16_t, const std::string&) override {
    messages.push_back(address);
  }
  void onIpDiscoveryEvent(const std::string& address, const NMEADeviceInfo&) override {
    events.push_back(address);
  }
  int changed = 0;
  std::vector<std::string> messages;
  std::vector<std::string> events;
};

class IpDiscoveryTest : public ::testing::Test {
 protected:
  IpDiscoveryTest() { discovery.addObserver(&observer); }

  // The default commands bring the NAME, hardware and product information but no configuration
  // texts, so a device reported this way is not yet fully identified.
  void report(const std::string& address, const IpDeviceIdentity& d,
              const std::vector<uint8_t>& commands = {0x42, 0x10, 0x41}) {
    discovery.onServiceUpdated(address, *buildDeviceInfoFromTxt(address, txt(d, commands)));
  }

  ManualClock clock;
  FakeSockets sockets;
  IPDeviceDiscovery discovery{clock, sockets.factory()};
  // Declared after discovery and so destroyed before it. Since the destructor of a running
  // discovery notifies its observers, a test that calls start also calls stop.
  Observer observer;
};

TEST_F(IpDiscoveryTest, TxtDataMakesOneDevicePerNameThatFollowsItsAddress) {
  report("10.0.0.5", identity());
  // One report notifies twice, before and after its data is merged.
  EXPECT_EQ(observer.changed, 2);
  EXPECT_EQ(observer.events, std::vector<std::string>{"10.0.0.5"});
  ASSERT_EQ(discovery.deviceCount(), 1u);
  const auto d = discovery.findDevice(kName);
  EXPECT_EQ(d->getDeviceKey(), std::to_string(kName) + ",IPV4");
  EXPECT_EQ(d->getSourceText(), "MDNS_TXT");
  EXPECT_EQ(d->getHardwareInfoState(), kItemValid);
  EXPECT_EQ(d->getProductInfoState(), kItemValid);
  EXPECT_EQ(d->getIpState(), kItemValid);
  EXPECT_TRUE(d->isIdentified());

  // The same NAME from another address updates the record instead of adding one.
  report("10.0.0.9", identity());
  EXPECT_EQ(discovery.deviceCount(), 1u);
  EXPECT_EQ(discovery.findDevice(kName)->getIpAddress(), "10.0.0.9");
}

TEST_F(IpDiscoveryTest, TxtDataWithoutANameMakesNoDevice) {
  report("10.0.0.5", identity(), {0x10, 0x41});
  report("10.0.0.6", identity(), {0x43});
  EXPECT_EQ(discovery.deviceCount(), 0u);
  // A record without a NAME is turned away before the first notification, so the count stays at 0.
  EXPECT_EQ(observer.changed, 0);
}

TEST_F(IpDiscoveryTest, ServiceFoundAsksForIdentificationUntilTheDeviceIsKnown) {
  discovery.onServiceFound("10.0.0.5", 4242, "KDF-1 3000001");
  EXPECT_EQ(observer.messages, std::vector<std::string>{"10.0.0.5"}) << "no device yet";
  report("10.0.0.5", identity(), {0x42, 0x10, 0x41});
  discovery.onServiceFound("10.0.0.5", 4242, "KDF-1 3000001");
  EXPECT_EQ(observer.messages.size(), 2u) << "configuration texts still missing";
  // This report brings only the NAME and the texts; hardware and product information stay valid
  // from the report before, and together they complete the device.
  report("10.0.0.5", identity(), {0x42, 0x43, 0x44, 0x45});
  discovery.onServiceFound("10.0.0.5", 4242, "KDF-1 3000001");
  EXPECT_EQ(observer.messages.size(), 2u) << "fully identified: only the stamps are refreshed";
}

TEST_F(IpDiscoveryTest, TheDeviceMapIsBoundedAndKeepsTheDevicesHeardLast) {
  // 306 NAMEs, 1 ms apart so that no two stamps tie. From the 257th on, each new device pushes out
  // the oldest: 1 to 50 go and 51 to 306 stay.
  for (uint64_t i = 1; i <= IPDeviceDiscovery::kMaxDevices + 50; ++i) {
    clock.advanceMs(1);
    report("10.0.0.5", identity(i), {0x42});
  }
  EXPECT_EQ(discovery.deviceCount(), IPDeviceDiscovery::kMaxDevices);
  EXPECT_FALSE(discovery.findDevice(1)) << "heard longest ago";
  EXPECT_TRUE(discovery.findDevice(IPDeviceDiscovery::kMaxDevices + 50));
}

TEST_F(IpDiscoveryTest, RequeryAndForgetWorkOnThePhysicalDevice) {
  // Sets bits 32 to 34, so 0xC0A01234 in the upper half becomes 0xC0A01237. nameWithoutInstance
  // gives both NAMEs the same key, which makes them two devices of one physical device.
  const uint64_t second = kName | 7ULL << 32;
  report("10.0.0.5", identity(), {0x42, 0x10, 0x41, 0x43});
  report("10.0.0.5", identity(second), {0x42, 0x10, 0x41, 0x43});
  const int before = observer.changed;
  discovery.requeryPhysicalDevice(nameWithoutInstance(kName));
  // One notification for the key, not one for each device under it.
  EXPECT_EQ(observer.changed, before + 1);
  for (uint64_t n : {kName, second}) {
    EXPECT_EQ(discovery.findDevice(n)->getProductInfoState(), kItemStale);
    EXPECT_EQ(discovery.findDevice(n)->getHardwareInfoState(), kItemStale);
  }
  discovery.forgetPhysicalDevice(nameWithoutInstance(kName));
  EXPECT_EQ(discovery.deviceCount(), 0u);
  EXPECT_EQ(observer.changed, before + 2);
}

TEST_F(IpDiscoveryTest, ExplorersAreOnePerServiceAndFamilyAndOpenAtStart) {
  EXPECT_TRUE(discovery.startExplorer({"_ruv._tcp", 0}, 2));
  // Another query ID does not make another service; another family, below, does.
  EXPECT_FALSE(discovery.startExplorer({"_ruv._tcp", 0}, 3));
  EXPECT_TRUE(discovery.startExplorer({"_ruv._tcp", 1}, 2));
  discovery.setInterfaceAddress(0, "10.0.0.1");
  EXPECT_EQ(sockets.count(), 0u) << "nothing opens before start";
  discovery.start();
  ASSERT_TRUE(clock.waitForWaits(1));
  EXPECT_EQ(sockets.count(), 2u);
  discovery.stop();
}

// The steps on the injected clock: at once, then 2, 5 and every 8 seconds; each sends the PTR
// query of the browse.
TEST_F(IpDiscoveryTest, StepsRunAtZeroTwoSevenFifteenAndTwentyThreeSeconds) {
  discovery.startExplorer({"_ruv._tcp", 0}, 2);
  const int64_t t0 = clock.nowNs();
  discovery.start();
  ASSERT_TRUE(clock.waitForWaits(1));
  // Each value is the deadline the thread is waiting for, measured from t0. The first step has
  // already run at 0, so five deadlines go with five steps, at 0, 2, 7, 15 and 23 s; the clock
  // never reaches the last deadline, 31 s.
  std::vector<int64_t> deadlinesMs{(clock.deadlineNs() - t0) / ManualClock::kNsPerMs};
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(clock.step());
    deadlinesMs.push_back((clock.deadlineNs() - t0) / ManualClock::kNsPerMs);
  }
  EXPECT_EQ(deadlinesMs, (std::vector<int64_t>{2000, 7000, 15000, 23000, 31000}));
  const auto questions = sockets.last()->questions();
  ASSERT_EQ(questions.size(), 5u) << "one PTR query per step, the first one included";
  for (const auto& q : questions) {
    EXPECT_EQ(q.name, "_ruv._tcp.local");
    EXPECT_EQ(q.type, kDnsTypePtr);
  }
  discovery.stop();
  EXPECT_FALSE(discovery.isRunning());
}

TEST_F(IpDiscoveryTest, ADeviceNotHeardFor25SecondsLeavesAndReturnsWithItsNextAnswer) {
  discovery.startExplorer({"_ruv._tcp", 0}, 2);
  discovery.start();
  ASSERT_TRUE(clock.waitForWaits(1));
  report("10.0.0.5", identity());
  for (int step = 0; step < 3; ++step) ASSERT_TRUE(clock.step());  // 2, 7, 15 s
  // The report was stamped at 0, so its age here is 23000 ms, below the limit of 25000 ms; at the
  // next step it is 31000 ms.
  ASSERT_TRUE(clock.step());                                          // 23 s
  EXPECT_EQ(discovery.deviceCount(), 1u);
  const int before = observer.changed;
  ASSERT_TRUE(clock.step());  // 31 s
  EXPECT_EQ(discovery.deviceCount(), 0u);
  EXPECT_EQ(observer.changed, before + 1);
  report("10.0.0.5", identity());
  EXPECT_EQ(discovery.deviceCount(), 1u);
  discovery.stop();
}

TEST_F(IpDiscoveryTest, StopForgetsEveryDeviceAndTellsTheObservers) {
  discovery.startExplorer({"_ruv._tcp", 0}, 2);
  discovery.start();
  ASSERT_TRUE(clock.waitForWaits(1));
  report("10.0.0.5", identity());
  const int before = observer.changed;
  discovery.stop();
  EXPECT_EQ(discovery.deviceCount(), 0u);
  // stop sends a single notification however many devices it forgets.
  EXPECT_EQ(observer.changed, before + 1);
  EXPECT_FALSE(sockets.last()->isOpen());
}

}  // namespace
}  // namespace Pelorvane::Discovery
