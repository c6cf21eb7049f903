/*
 * Exercises RuntimeManager through its public calls: port errors against a simulated device,
 * runtime creation through a factory that can fail, and the passing on of the logger. The lookup
 * tests run twice over the same devices, once through a unified map and once through separate
 * discoveries, and compare device pointers, not just NAMEs. The last test drives a simulated
 * gateway and changes its operating mode to see when a node can be commanded. Errors are compared
 * as one string holding code and text, so a change to either shows up.
 */
#include "datamodel/RuntimeManager.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <latch>
#include <thread>

#include "commands/Connection.h"
#include "commands/EndPoint.h"
#include "commands/IRuntime.h"
#include "commands/IdentityReplies.h"
#include "datamodel/testing/HeldByAnotherProcess.h"
#include "datamodel/testing/LineLogger.h"
#include "datamodel/testing/ManagedNetworkFixture.h"
#include "discovery/testing/MapSource.h"
#include "foundation/DesktopErr.h"
#include "nmea/devices/NmeaDeviceInfoMap.h"
#include "nmea/devices/testing/IdentityFrames.h"
#include "simulator/SimulatedDevice.h"

namespace Pelorvane {
namespace {

using Discovery::testing::busDevice;
using Discovery::testing::ipDevice;
using Discovery::testing::makeName;
using Discovery::testing::MapSource;
using Testing::HeldByAnotherProcess;
using Strings = std::vector<std::string>;

// Runs `call` and returns the DesktopErr it throws as "code: text"; "none" when it throws nothing.
template <typename Call>
std::string errorOf(Call call) {
  try {
    call();
  } catch (const DesktopErr& e) {
    // Just DesktopErr is caught; another exception type escapes and fails the test.
    return std::to_string(e.code()) + ": " + e.what();
  }
  return "none";
}

// Takes one manager through a held port, a missing port, a successful open and a close, so it also
// shows that a failed open does not spoil the next one.
TEST(RuntimeManagerTest, ComPortFailuresCarryTheTextsTheUserSees) {
  RuntimeManager manager;
  // This first call already makes the serial runtime, although there is no port to close.
  EXPECT_EQ(manager.closeComPort(), 0) << "nothing open";
  Simulator::SimulatedDevice device;
  {
    HeldByAnotherProcess other(device.portPath());
    // An assertion, because the "already open" text below means nothing unless the other process
    // really holds the port.
    ASSERT_TRUE(other.held());
    EXPECT_EQ(errorOf([&] { manager.openComPort(device.portPath(), "KDF-1 on USB0", 115200); }),
              "-98: 'KDF-1 on USB0' already open. Please close the application using this COM "
              "port or close the COM port in that application before trying again. "
              "Alternatively, select a different COM port from the drop-down");
    // A refused open must leave the connection closed.
    EXPECT_FALSE(manager.serialRuntime()->serialConnection()->isOpen());
  }
  // A path that does not exist takes the general failure text. The message names the display name,
  // not the path.
  EXPECT_EQ(
      errorOf([&] { manager.openComPort("/dev/does-not-exist-quayset", "KDF-1 on USB9", 115200); }),
      "-1175: Cannot open 'KDF-1 on USB9'. Please try another COM port");
  EXPECT_EQ(manager.getCommandTimeouts().valid, false);

  // Released by the other program: the port opens.
  manager.openComPort(device.portPath(), "KDF-1 on USB0", 115200);
  // Read while the port is open, the one state in which the values are marked valid.
  const CommandTimeouts timeouts = manager.getCommandTimeouts();
  EXPECT_TRUE(timeouts.valid);
  EXPECT_EQ(timeouts.baudRate, 115200u);
  EXPECT_GT(timeouts.localMs, 0u);
  EXPECT_EQ(manager.closeComPort(), 0);
  EXPECT_FALSE(manager.getCommandTimeouts().valid);
  EXPECT_EQ(manager.readSerialConnectionFlag(), 0);
}

TEST(RuntimeManagerTest, RuntimesAreMadeOnceAndAFailedCreationIsTriedAgain) {
  // Atomic because the factory runs on whichever of the two threads below gets to create the
  // runtime.
  std::atomic<int> serialMade{0};
  std::atomic<bool> fail{true};
  RuntimeManager manager([&](const std::string& name, uint8_t kind) -> IRuntime* {
    if (fail) return nullptr;
    // Counts serial runtimes alone, since the IP runtime comes from the same factory. Failed
    // attempts return before this line and are not counted.
    if (name == "Serial") ++serialMade;
    return createRuntime(name, kind);
  });
  EXPECT_EQ(errorOf([&] { manager.serialRuntime(); }),
            "-4468: Failed to create N2K runtime object");
  // A second serial call after the failure, by another route: it tries again and fails with the
  // same error.
  EXPECT_EQ(errorOf([&] { manager.getEndPoint(); }), "-4468: Failed to create N2K runtime object");
  EXPECT_EQ(manager.ipRuntime(), nullptr) << "no error for the IP runtime";

  fail = false;
  // Two first uses at once make one runtime.
  std::latch together(2);
  // One slot for each thread, so neither write needs a lock.
  IRuntime* seen[2] = {};
  std::thread other([&] {
    // Both threads wait here until the other has arrived, which makes it likely that both find no
    // runtime and compete for the creation lock.
    together.arrive_and_wait();
    seen[0] = manager.getOrCreateSerialRuntime();
  });
  together.arrive_and_wait();
  seen[1] = manager.serialRuntime();
  // The join must come before seen[0] is read; it makes the other thread's write visible here.
  other.join();
  ASSERT_NE(seen[0], nullptr);
  EXPECT_EQ(seen[0], seen[1]);
  // One creation for two simultaneous first uses; without the second check under the lock it could
  // be 2.
  EXPECT_EQ(serialMade, 1);
  IRuntime* ip = manager.ipRuntime();
  ASSERT_NE(ip, nullptr);
  EXPECT_EQ(manager.getOrCreateIpRuntime(), ip);
  EXPECT_FALSE(ip->endPoint()) << "the IP runtime has no connection";
}

TEST(RuntimeManagerTest, TheLoggerReachesBothRuntimesAndTheFacade) {
  RuntimeManager manager;
  manager.log("before any logger");  // nothing to write to, nothing happens
  auto logger = std::make_shared<Testing::LineLogger>();
  // Makes both runtimes as a side effect, so the checks below look at runtimes that already have
  // the logger.
  manager.setLogger(logger);
  EXPECT_EQ(manager.getLogger(), logger);
  EXPECT_EQ(manager.serialRuntime()->logger(), logger);
  EXPECT_EQ(manager.ipRuntime()->logger(), logger);

  manager.logf("%d devices", 4);
  manager.logf(-3, "%s failed", "read");
  manager.log("plain");
  manager.log(-198, "coded");
  manager.logBlank(1);
  manager.clearLog();
  manager.saveLog("/tmp/quayset-log.txt", true);
  // Seven calls, seven entries in call order. This logger records a clear as an entry, so the
  // earlier lines are still there to compare, and the final 1 is `withDetails` passed on as a
  // number.
  EXPECT_EQ(logger->lines(), (Strings{"4 devices", "[-3] read failed", "plain", "[-198] coded | ",
                                      "<blank>", "<clear>", "<save /tmp/quayset-log.txt 1>"}));

  manager.setLogger(nullptr);
  // Checks that the old logger is gone, not which one took its place.
  EXPECT_NE(manager.serialRuntime()->logger(), logger) << "the runtime's own logger again";
  EXPECT_NE(manager.ipRuntime()->logger(), logger);
  manager.log("after");
  // Still the seven entries from before: "after" had no logger to go to.
  EXPECT_EQ(logger->lines().size(), 7u);
}

// ---- lookups, over the unified device map and without it

constexpr uint64_t kGateway = makeName(0x100, 273, 0, 130, 25);
// The third argument is the device instance and the sole difference between a node and its IP
// twin: 0 against 4 for this one, 1 against 2 for the other node.
constexpr uint64_t kNode = makeName(0x200, 273, 0, 140, 40);
constexpr uint64_t kNodeOverIp = makeName(0x200, 273, 4, 140, 40);  // the node's IP twin
constexpr uint64_t kOtherNode = makeName(0x300, 381, 1, 140, 40);
constexpr uint64_t kOtherOverIp = makeName(0x300, 381, 2, 140, 40);  // a twin with no address
constexpr uint64_t kIpOnly = makeName(0x400, 273, 0, 130, 25);

// Gives the device a product information reply in which the load equivalency is the value that
// matters; the remaining fields are filler.
void setLoad(NMEADeviceInfo& d, uint8_t load) {
  DecodeNMEAProductInfo_s reply = Pelorvane::testing::productInfoReply("M", "1", "1", "5");
  reply.loadEquivalency = load;
  d.applyProductInfo(reply);
}

// Serial discovery with a fixed device list, for the manager's paths without a unified map.
class ListedSerialDiscovery : public Discovery::SerialDeviceDiscovery {
 public:
  explicit ListedSerialDiscovery(MapSource& list) : list_(list) {}
  // Replaces the listing of devices, the one discovery call the manager's lookups make.
  void forEachIdentifiedDevice(NmeaDeviceInfoMap& target) override {
    list_.forEachIdentifiedDevice(target);
  }

 private:
  MapSource& list_;
};

// The parameter is true for the run through the unified map and false for the run through the two
// discoveries.
class RuntimeManagerLookupTest : public ::testing::TestWithParam<bool> {
 protected:
  // The gateway has the same NAME on both sides, kNode has a twin with an address, kOtherNode has
  // one without, and kIpOnly has no serial entry. That makes three serial devices and four IP
  // devices.
  void SetUp() override {
    serial.map.insertDevice(busDevice(kGateway, 10, true));
    serial.map.insertDevice(busDevice(kNode, 35));
    serial.map.insertDevice(busDevice(kOtherNode, 36));
    ip.map.insertDevice(ipDevice(kGateway, "192.168.1.10"));
    ip.map.insertDevice(ipDevice(kNodeOverIp, "192.168.1.35"));
    ip.map.insertDevice(ipDevice(kOtherOverIp, ""));
    ip.map.insertDevice(ipDevice(kIpOnly, "192.168.1.40"));
    if (unified()) {
      // The manager gets either the map or the discoveries, not both, so a result cannot come from
      // the wrong path unnoticed.
      map.setSources(&serial, &ip);
      manager.setUnifiedDeviceMap(&map);
    } else {
      manager.setSerialDiscovery(&serialDiscovery);
      manager.setIpDiscovery(&ip);
    }
  }
  bool unified() const { return GetParam(); }
  // Returns the very object that was inserted. The gateway's NAME is on both sides, so only the
  // pointer tells which side a lookup used.
  std::shared_ptr<NMEADeviceInfo> onSerial(uint64_t name) { return serial.map.findDevice(name); }
  std::shared_ptr<NMEADeviceInfo> onIp(uint64_t name) { return ip.map.findDevice(name); }

  MapSource serial;
  MapSource ip;
  // Members are built in this order and destroyed in reverse: `serial` exists before this one
  // refers to it, and the manager goes before the objects it is bound to.
  ListedSerialDiscovery serialDiscovery{serial};
  Discovery::UnifiedDeviceMap map;
  RuntimeManager manager;  // lookups make no runtime
};

TEST_P(RuntimeManagerLookupTest, KeysFindTheirSide) {
  const std::string node = std::to_string(kNode);
  const std::string gateway = std::to_string(kGateway);
  const std::string ipOnly = std::to_string(kIpOnly);
  // The node's NAME with "IPV4" finds nothing because its IP twin has another instance and so
  // another NAME. The 23-digit number does not fit in 64 bits, and trailing "junk" is ignored
  // after the digits.
  const struct {
    std::string key;
    std::shared_ptr<NMEADeviceInfo> expected;
  } cases[] = {
      {node + ",N2K", onSerial(kNode)},
      {gateway + ",Local", onSerial(kGateway)},
      {gateway + ",IPV4", onIp(kGateway)},
      {ipOnly + ",IPV4", onIp(kIpOnly)},
      {ipOnly + ",N2K", nullptr},
      {node + ",IPV4", nullptr},
      {ipOnly, onIp(kIpOnly)},
      {node, onSerial(kNode)},
      // On both sides: serial first through the unified map, IP first without it.
      {gateway, unified() ? onSerial(kGateway) : onIp(kGateway)},
      {"  " + node + ",N2K", onSerial(kNode)},
      {node + "junk,N2K", onSerial(kNode)},
      {"x,N2K", nullptr},
      {"-" + node + ",N2K", nullptr},
      {"99999999999999999999999,N2K", nullptr},
      {",N2K", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(manager.findDeviceByKey(c.key), c.expected) << "key '" << c.key << "'";
  }
  EXPECT_EQ(manager.findDevice(kNode, "Serial"), onSerial(kNode));
  // Found although it has no IP address: an address is a condition of findIpPeer, not of a plain
  // lookup.
  EXPECT_EQ(manager.findDeviceAnySource(kOtherOverIp), onIp(kOtherOverIp));
  // Just for the separate discoveries, since with a unified map the manager does not consult this
  // binding.
  if (!unified()) {
    manager.setIpDiscovery(nullptr);
    EXPECT_EQ(manager.findDevice(kGateway, "IPV4"), nullptr) << "no IP side, no serial instead";
    // The same key gave the IP device in the table above; with that side gone the search moves on
    // to the serial one.
    EXPECT_EQ(manager.findDeviceByKey(std::to_string(kGateway)), onSerial(kGateway));
  }
}

TEST_P(RuntimeManagerLookupTest, CopiesAndSnapshotsHoldTheirSide) {
  NmeaDeviceInfoMap copy;
  // A device from neither side. If the target were not cleared, the count below would be 5 and not
  // 4.
  copy.insertDevice(busDevice(0x99, 99));
  manager.copyDevices(copy, "IPV4");
  EXPECT_EQ(copy.getCount(), 4u) << "cleared first";
  EXPECT_EQ(copy.findDevice(kIpOnly), onIp(kIpOnly));
  manager.copyDevices(copy, "Serial");
  EXPECT_EQ(copy.getCount(), 3u);
  EXPECT_EQ(copy.findDevice(kNode), onSerial(kNode));

  const std::unique_ptr<NmeaDeviceInfoMap> all = manager.getAllDevices();
  EXPECT_EQ(all->findDevice(kNodeOverIp), onIp(kNodeOverIp));
  EXPECT_EQ(all->findDevice(kOtherNode), onSerial(kOtherNode));
  // Each caller has its own: a second snapshot does not change the first.
  serial.map.insertDevice(busDevice(0x98, 98));
  // The map has to take in the late device before the next snapshot; the separate discoveries are
  // read afresh at each call.
  if (unified()) map.merge();
  // Taken after the insertion, so the `before + 1` below also shows that the first snapshot did
  // not pick up the new device.
  const size_t before = all->getCount();
  const std::unique_ptr<NmeaDeviceInfoMap> later = manager.getAllDevices();
  EXPECT_EQ(later->getCount(), before + 1);
  EXPECT_EQ(all->getCount(), before);
}

TEST_P(RuntimeManagerLookupTest, AnIpPeerNeedsAnAddress) {
  // The instances are 0 and 4, and the rest of the two NAMEs is equal.
  EXPECT_EQ(manager.findIpPeer(onSerial(kNode)), onIp(kNodeOverIp)) << "the instance is ignored";
  EXPECT_EQ(manager.findIpPeer(onSerial(kOtherNode)), nullptr) << "its twin has no address";
  EXPECT_EQ(manager.findIpPeer(busDevice(0x500, 50)), nullptr);
  EXPECT_EQ(manager.findIpPeer(nullptr), nullptr);
}

TEST_P(RuntimeManagerLookupTest, TotalLoadCountsEachSerialDeviceOnce) {
  // Bit 32 is where the NAME's device instance starts. kNode has instance 0 there, so the OR
  // yields the same node with instance 3.
  serial.map.insertDevice(busDevice(kNode | 3ULL << 32, 37));  // the node's second function
  setLoad(*onSerial(kNode), 2);
  setLoad(*onSerial(kNode | 3ULL << 32), 3);
  // 255 stands for no usable load, so this device must stay out of both the sum and the count.
  setLoad(*onSerial(kOtherNode), 255);
  setLoad(*onIp(kIpOnly), 4);
  if (unified()) map.merge();
  const Discovery::TotalLen total = manager.getTotalLen();
  // One load unit is 50 mA: the higher of 2 and 3 gives 3 x 50 = 150, where adding them would give
  // 250.
  EXPECT_EQ(total.milliamperes, 150u) << "the highest of the node's two, not their sum";
  EXPECT_EQ(total.deviceCount, 1u) << "255 counts nothing, nor does an IP device";
}

// Names the two runs by their set-up, so that a failure reads "Unified" or "Discoveries" and not a
// bare index.
INSTANTIATE_TEST_SUITE_P(Sources, RuntimeManagerLookupTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Unified" : "Discoveries"; });

// ---- end points, against the simulated gateway and its bus

class RuntimeManagerEndPointTest : public Testing::ManagedNetworkFixture {};

TEST_F(RuntimeManagerEndPointTest, ANodeIsReachedOnlyWhileTheGatewayPassesAllTraffic) {
  addNodes();
  // Node 35 keeps its claim to itself, so that discovery never commands it: the one command it
  // gets is the test's.
  gateway.setIsoAnswer(35, 60928, Simulator::IsoAnswer::kSilent);
  gateway.setOperatingMode(4);
  startDiscovery();
  // Everything up to the mode change relies on this state, so the test stops here if discovery
  // sees it differently.
  ASSERT_FALSE(discovery.isLocalRxAll());
  // Built by hand, which is enough: the manager looks at whether the device is local, whether it
  // has a bus address, and which one.
  const std::shared_ptr<NMEADeviceInfo> node = busDevice(Discovery::testing::kMakerNode, 35);
  EXPECT_FALSE(manager.getEndPointForDevice(node));
  EXPECT_EQ(errorOf([&] { manager.requireEndPointForDevice(node); }),
            "-4495: This device can only be configured when the local KDF/Y4R is in Receive-All "
            "mode.  Please switch the local device to Receive-All mode and try again.");
  const std::shared_ptr<NMEADeviceInfo> local = device(Discovery::testing::kGatewayName);
  ASSERT_TRUE(local);
  // The gateway itself can be reached even now, while nodes behind it cannot.
  EXPECT_EQ(manager.requireEndPointForDevice(local), manager.getEndPoint());

  gateway.setOperatingMode(2);
  // Discovery learns the new mode from its next probe, not at the moment of the change, so time
  // must pass first.
  ticks(Discovery::SerialDeviceDiscovery::kTicksAfterAnswer + 1);  // the next probe
  ASSERT_TRUE(discovery.isLocalRxAll());
  const std::shared_ptr<EndPoint> endPoint = manager.requireEndPointForDevice(node);
  ASSERT_TRUE(endPoint);
  EXPECT_EQ(endPoint, manager.getRemoteEndPoint(35)) << "the node's one end point";
  // Counted just before the command, so that the `before + 1` below means this one request reached
  // the node, once.
  const size_t before = gateway.nodeRequestCount(35);
  DecodeHardwareInfo_s reply{};
  ASSERT_EQ(endPoint->getHardwareInfo(&reply), 0);
  EXPECT_EQ(reply.ack.header.modelId, Discovery::testing::kMakerNodeModel) << "node 35 answered";
  EXPECT_EQ(gateway.nodeRequestCount(35), before + 1);

  // The gateway is in receive-all mode by now, so the refusal comes from the device having no bus
  // address and not from the mode.
  EXPECT_EQ(errorOf([&] { manager.getEndPointForDevice(ipDevice(kIpOnly, "192.168.1.40")); }),
            "-4496: The selected device cannot be addressed");
  EXPECT_EQ(errorOf([&] { manager.requireEndPointForDevice(nullptr); }),
            "-4498: The selected device is no longer available");
}

}  // namespace
}  // namespace Pelorvane
