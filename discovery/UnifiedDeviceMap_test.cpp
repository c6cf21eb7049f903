/*
 * Checks how the unified map pairs, finds, links and sums the records of two sources, first with
 * plain in-memory maps on both sides, then with serial discovery against a simulated gateway. The
 * in-memory sources announce nothing, so records added or removed show only after another merge,
 * while a change inside a record shows at once because map and sources share the objects. In the
 * last test the discovery thread drives the merges, one manual clock tick at a time.
 */
#include "discovery/UnifiedDeviceMap.h"

#include <gtest/gtest.h>

#include "discovery/SerialDeviceDiscovery.h"
#include "discovery/testing/MapSource.h"
#include "discovery/testing/NetworkFixture.h"
#include "nmea/devices/testing/IdentityFrames.h"

namespace Pelorvane::Discovery {
namespace {

using namespace testing;

// The arguments are identity, maker, instance, function and device class. Instance, function and
// class lie from bit 32 upward and outweigh the other two when NAMEs are compared: instance 3 (3
// << 32) sorts above maker 381 (381 << 21).
constexpr uint64_t kLocalName = makeName(0x100, 273, 0, 130, 25);
constexpr uint64_t kFunctionA = makeName(0x200, 273, 0, 140, 40);
constexpr uint64_t kFunctionB = makeName(0x200, 273, 3, 140, 40);  // same device, instance 3
constexpr uint64_t kTwinOfAB = makeName(0x200, 273, 7, 140, 40);   // same device, seen over IP
constexpr uint64_t kForeignNode = makeName(0x300, 381, 0, 140, 40);
constexpr uint64_t kIpOnly = makeName(0x400, 273, 0, 130, 25);

std::vector<std::string> labels(const std::vector<UnifiedDeviceEntry>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.sourceLabel());
  return out;
}

void setLoad(NMEADeviceInfo& d, uint8_t load) {
  DecodeNMEAProductInfo_s reply = Pelorvane::testing::productInfoReply("M", "1", "1", "5");
  reply.loadEquivalency = load;
  d.applyProductInfo(reply);
}

class UnifiedMapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    serial.map.insertDevice(busDevice(kLocalName, 10, true));
    serial.map.insertDevice(busDevice(kFunctionA, 35));
    serial.map.insertDevice(busDevice(kFunctionB, 36));
    serial.map.insertDevice(busDevice(kForeignNode, 37));
    ip.map.insertDevice(ipDevice(kLocalName, "192.168.1.10"));
    ip.map.insertDevice(ipDevice(kTwinOfAB, "192.168.1.20"));
    ip.map.insertDevice(ipDevice(kIpOnly, "192.168.1.40"));
    map.setSources(&serial, &ip);
  }

  // Declared before the map, so both are destroyed after it: bound sources must outlive the
  // binding.
  MapSource serial;
  MapSource ip;
  UnifiedDeviceMap map;
};

TEST_F(UnifiedMapTest, RowsPairTheRecordsOfOneDevice) {
  const std::vector<UnifiedDeviceEntry> rows = map.getEntries();
  // NAME order: the instance byte sorts the second function after the other maker's node.
  ASSERT_EQ(labels(rows), (std::vector<std::string>{"Local+IP", "N2K+IP", "N2K", "N2K+IP", "IP"}));
  EXPECT_EQ(rows[0].ip->getNmeaName().getName(), kLocalName) << "the same NAME";
  EXPECT_EQ(rows[0].ipAddress(), "192.168.1.10");
  // Both functions of the device take its one IP record, which gets no row of its own.
  EXPECT_EQ(rows[1].ip, rows[3].ip);
  EXPECT_EQ(rows[1].ip->getNmeaName().getName(), kTwinOfAB);
  EXPECT_EQ(rows[4].ip->getNmeaName().getName(), kIpOnly) << "unpaired IP records come last";
  EXPECT_EQ(rows[2].ipAddress(), "");

  const SourceFilter busOnly{true, false, false};
  const SourceFilter ipOnly{false, false, true};
  EXPECT_FALSE(rows[0].passesSourceFilter(busOnly));
  EXPECT_TRUE(rows[0].passesSourceFilter(ipOnly));
  EXPECT_TRUE(rows[2].passesSourceFilter(busOnly));
  EXPECT_FALSE(rows[2].passesSourceFilter(ipOnly));
  EXPECT_TRUE(rows[4].passesSourceFilter(ipOnly));

  EXPECT_EQ(rows[0].preferredDevice(), rows[0].serial) << "neither valid: the serial side";
  // Rows hold the shared records, so product information given to the IP record changes the choice
  // of this row copy without a new merge.
  rows[0].ip->applyProductInfo(Pelorvane::testing::productInfoReply("ZQM-1", "1", "1", "9"));
  EXPECT_EQ(rows[0].preferredDevice(), rows[0].ip);
  EXPECT_EQ(rows[4].preferredDevice(), rows[4].ip);
}

TEST_F(UnifiedMapTest, LookupsByNameAndPeers) {
  EXPECT_EQ(map.findDevice(kLocalName), serial.map.findDevice(kLocalName)) << "serial first";
  EXPECT_EQ(map.findIpDevice(kLocalName), ip.map.findDevice(kLocalName));
  EXPECT_EQ(map.findDevice(kIpOnly), ip.map.findDevice(kIpOnly));
  EXPECT_FALSE(map.findSerialDevice(kIpOnly));
  // kFunctionB has instance 3 and the IP record instance 7; with the instance taken out, both give
  // the same key.
  EXPECT_EQ(map.findPeerDevice(nameWithoutInstance(kFunctionB)), ip.map.findDevice(kTwinOfAB));
  EXPECT_FALSE(map.findPeerDevice(nameWithoutInstance(kForeignNode))) << "the IP side only";
  EXPECT_EQ(map.getAllDeviceInfos().size(), 7u);

  NmeaDeviceInfoMap copy;
  map.copyDevices(copy, true);
  EXPECT_EQ(copy.getCount(), 3u);
  map.copyAllDevices(copy);
  EXPECT_EQ(copy.getCount(), 6u) << "a NAME seen on both sides is one record";
}

TEST_F(UnifiedMapTest, OneSettingsObjectPerPhysicalDeviceWhileItIsThere) {
  const auto settingsOf = [&](uint64_t name, bool ipSide) {
    return (ipSide ? ip : serial).map.findDevice(name)->getSharedSettings();
  };
  const auto deviceSettings = settingsOf(kFunctionA, false);
  ASSERT_TRUE(deviceSettings);
  EXPECT_EQ(settingsOf(kFunctionB, false), deviceSettings);
  EXPECT_EQ(settingsOf(kTwinOfAB, true), deviceSettings) << "the serial side's object wins";
  EXPECT_EQ(settingsOf(kLocalName, true), settingsOf(kLocalName, false));
  EXPECT_NE(settingsOf(kForeignNode, false), deviceSettings);

  // Every record of the device goes; at the next merge its settings entry goes too.
  serial.map.removeByBaseName(nameWithoutInstance(kFunctionA));
  ip.map.removeByBaseName(nameWithoutInstance(kFunctionA));
  // This merge between removal and return is what drops the entry. Without it the next merge would
  // find the device present again and keep the old settings.
  map.merge();
  serial.map.clear();
  auto back = busDevice(kFunctionA, 35);
  serial.map.insertDevice(back);
  map.merge();
  ASSERT_TRUE(back->getSharedSettings());
  // deviceSettings still holds the old object, so a new one cannot reuse its address and pass for
  // it.
  EXPECT_NE(back->getSharedSettings(), deviceSettings) << "a fresh start, not the old object";
}

TEST_F(UnifiedMapTest, LoadEquivalencyCountsEachPhysicalDeviceOnce) {
  // The two functions get different loads so that the highest can be told from a sum: max(2, 3) *
  // 50 is 150 mA, where adding them would give 250.
  setLoad(*serial.map.findDevice(kFunctionA), 2);
  setLoad(*serial.map.findDevice(kFunctionB), 3);
  setLoad(*serial.map.findDevice(kForeignNode), 255);
  setLoad(*serial.map.findDevice(kLocalName), 1);
  setLoad(*ip.map.findDevice(kIpOnly), 4);
  const TotalLen bus = map.getTotalLen(0);
  EXPECT_EQ(bus.milliamperes, 200u) << "150 mA for the device with two functions, 50 for the gateway";
  EXPECT_EQ(bus.deviceCount, 2u) << "255 counts nothing";
  const TotalLen overIp = map.getTotalLen(1);
  EXPECT_EQ(overIp.milliamperes, 200u);
  EXPECT_EQ(overIp.deviceCount, 1u) << "records without product information count nothing";
}

// With serial discovery as its source: the gateway seen over IP too, and a node's product
// information taken from its IP twin when the bus does not give it.
class UnifiedDiscoveryTest : public NetworkFixture {
 protected:
  void TearDown() override {
    // Unbinding comes first so that discovery no longer reports to the map while it stops. The
    // runtime is detached before the base class destroys it.
    unified.bindSources(nullptr, nullptr);
    discovery.stop();
    discovery.setRuntime(nullptr);
    NetworkFixture::TearDown();
  }

  SerialDeviceDiscovery discovery{clock};
  MapSource ipSource;
  UnifiedDeviceMap unified;
};

TEST_F(UnifiedDiscoveryTest, SerialAndIpRecordsMergeByName) {
  addNodes();
  // Node 36 carries the same model ID itself, so its silence on this request is what lets the last
  // check show that the IP record supplied it.
  gateway.setIsoAnswer(36, 126996, Simulator::IsoAnswer::kSilent);
  // kOtherNode has instance 0, so the OR yields instance 4: the NAMEs differ, and the two pair
  // only as one physical device.
  auto twin = ipDevice(kOtherNode | 4ULL << 32, "192.168.1.36");
  twin->applyProductInfo(Pelorvane::testing::productInfoReply("Depth 9", "3.1", "B", "0036"));
  ipSource.map.insertDevice(ipDevice(kGatewayName, "192.168.1.10"));
  ipSource.map.insertDevice(twin);
  discovery.setRuntime(runtime);
  // The IP records are in place before this call because their source announces nothing; discovery
  // starts after it so that the map observes its changes from the beginning.
  unified.bindSerialWithIpSource(&discovery, &ipSource);
  discovery.start();
  ASSERT_TRUE(clock.waitForWaits(1));
  sync();
  // The row count alone would not do: while node 36 is missing, its twin can stand as an unpaired
  // third row behind the gateway and node 35, with no serial side.
  ASSERT_TRUE(tickUntil([&] {
    const auto rows = unified.getEntries();
    return rows.size() == 3 && rows[2].serial && rows[2].serial->isIdentified();
  }));
  const auto rows = unified.getEntries();
  EXPECT_EQ(labels(rows), (std::vector<std::string>{"Local+IP", "N2K", "N2K+IP"}));
  EXPECT_EQ(rows[2].ip, twin);
  ASSERT_TRUE(tickUntil([&] {
    return discovery.networkInfo().map().findDevice(kOtherNode)->getProductInfoState() ==
           kItemValid;
  }));
  EXPECT_EQ(discovery.networkInfo().map().findDevice(kOtherNode)->getProductInfo().getModelId(),
            "Depth 9")
      << "taken over from the device's IP record";
}

}  // namespace
}  // namespace Pelorvane::Discovery
