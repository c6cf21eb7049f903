/*
 * Drives a map with bus frames, service passes and a tick set by hand, then checks the records,
 * the changed flag and the queued requests. The scheduler in the fixture only records hardware
 * requests, so a test plays the node's part by passing the answer to setHardwareInfo() itself.
 * Nothing is sent: pending() reads the queue, and its order is compared too. A node has to claim
 * first, because its other messages do not create a record.
 */
#include "nmea/devices/NmeaDeviceInfoMap.h"

#include <gtest/gtest.h>

#include "foundation/Tick.h"
#include "nmea/devices/IPeerDeviceInfoProvider.h"
#include "nmea/devices/testing/IdentityFrames.h"
#include "nmea/devices/testing/RecordingNetwork.h"

namespace Pelorvane {
namespace nmea_device_info_map_test {

using namespace testing;

constexpr uint32_t kStart = 500000;

// Packs a NAME from its fields: identity from bit 0, maker from 21, instance from 32, function
// from 40, class from 49, industry group 4 from 60, and the top bit set. The widening to 64 bits
// is needed because shifting a 32-bit value that far is undefined. The identity must stay below
// 2^21 or it runs into the maker code.
constexpr uint64_t makeName(uint32_t identity, uint16_t maker, uint8_t instance, uint8_t function,
                            uint8_t deviceClass) {
  return identity | uint64_t{maker} << 21 | uint64_t{instance} << 32 | uint64_t{function} << 40 |
         uint64_t{deviceClass} << 49 | 4ULL << 60 | 1ULL << 63;
}

// The class sits above the maker code, so this NAME with class 25 sorts before kOtherName with
// class 40. Instance 0 makes both NAMEs equal to their own base key.
constexpr uint64_t kMakerName = makeName(0x1235, 273, 0, 130, 25);
constexpr uint64_t kOtherName = makeName(0x2236, 381, 0, 140, 40);

std::vector<std::pair<uint32_t, uint8_t>> pending(const NmeaDeviceInfoMap& map) {
  std::vector<std::pair<uint32_t, uint8_t>> out;
  for (const PendingIsoRequest& r : map.pendingRequests())
    out.emplace_back(r.pgn(), r.destination());
  return out;
}

class DeviceMapTest : public ::testing::Test {
 protected:
  void at(uint32_t offsetMs) { setTickMs(kStart + offsetMs); }
  void claim(uint64_t name, uint8_t address) { map.onN2kMessage(addressClaimFrame(name, address)); }
  std::shared_ptr<NMEADeviceInfo> node(uint64_t name) { return map.findDevice(name); }

  // Members are built in declaration order, so the tick is set before the map exists, and the
  // scheduler outlives the map that points to it.
  const bool clockSet_ = (setTickMs(kStart), true);
  RecordingScheduler scheduler;
  NmeaDeviceInfoMap map{&scheduler};
};

TEST_F(DeviceMapTest, AddressClaimCreatesABusRecordOnce) {
  // The flag starts as true, so it is taken down before the claim.
  map.consumeChangedFlag();
  claim(kMakerName, 35);
  ASSERT_EQ(map.getCount(), 1u);
  std::shared_ptr<NMEADeviceInfo> d = node(kMakerName);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->getN2kState(), kItemRequested);
  EXPECT_EQ(d->getSourceAddress(), 35);
  EXPECT_EQ(d->getDeviceKey(), std::to_string(kMakerName) + ",N2K");
  EXPECT_TRUE(map.consumeChangedFlag());

  claim(kMakerName, 35);
  EXPECT_EQ(map.getCount(), 1u);
  EXPECT_FALSE(map.consumeChangedFlag()) << "the same claim changes nothing";
  EXPECT_EQ(node(kMakerName), d);

  claim(kMakerName, 40);
  EXPECT_EQ(d->getSourceAddress(), 40);
  EXPECT_TRUE(map.consumeChangedFlag());

  EXPECT_FALSE(map.getDeviceAt(map.getCount()));
  N2KMsg_s shortClaim = addressClaimFrame(kOtherName, 36);
  shortClaim.length = 7;
  map.onN2kMessage(shortClaim);
  EXPECT_EQ(map.getCount(), 1u) << "a claim without its whole NAME";
}

TEST_F(DeviceMapTest, FunctionsOfOneDeviceShareItsSettingsUntilCleared) {
  // The same NAME with instance 3, so both share one base key.
  const uint64_t second = kMakerName | uint64_t{3} << 32;
  claim(kMakerName, 35);
  claim(second, 36);
  claim(kOtherName, 37);
  ASSERT_EQ(map.getCount(), 3u);
  EXPECT_EQ(map.getDeviceAt(0)->getNmeaName().getName(), kMakerName) << "ascending NAME order";
  auto shared = node(kMakerName)->getSharedSettings();
  ASSERT_TRUE(shared);
  EXPECT_EQ(node(second)->getSharedSettings(), shared);
  EXPECT_NE(node(kOtherName)->getSharedSettings(), shared);

  // A record that brings settings of its own keeps them when it is the first of its device.
  auto local =
      std::make_shared<NMEADeviceInfo>(NMEAname(kOtherName | 1ULL << 32), 10, true, true, true);
  // Also forgets the settings by device. Otherwise the earlier claim of kOtherName would already
  // have fixed them, and `own` would be replaced on insertion.
  map.clear();
  auto own = std::make_shared<SharedPhysicalSettings>();
  local->setSharedSettings(own);
  map.insertDevice(local);
  claim(kOtherName, 37);
  EXPECT_EQ(node(kOtherName)->getSharedSettings(), own);
  claim(kMakerName, 35);
  // The test still holds `shared`, so new settings cannot happen to get its address.
  EXPECT_NE(node(kMakerName)->getSharedSettings(), shared) << "fresh after clear";
}

TEST_F(DeviceMapTest, ProductThenConfigurationRequestedAndAnswered) {
  claim(kMakerName, 35);
  map.service(false);
  EXPECT_EQ(node(kMakerName)->getProductInfoState(), kItemRequested);
  EXPECT_EQ(pending(map), (std::vector<std::pair<uint32_t, uint8_t>>{{126996, 35}}))
      << "configuration only after valid product information";

  map.onN2kMessage(productInfoFrame("KDF-1", "2.0", "HW 1", "0042", 2100, 2, 35));
  EXPECT_EQ(node(kMakerName)->getProductInfoState(), kItemValid);
  EXPECT_TRUE(pending(map).empty());
  map.service(false);
  EXPECT_EQ(node(kMakerName)->getConfigInfoState(), kItemRequested);
  EXPECT_EQ(pending(map), (std::vector<std::pair<uint32_t, uint8_t>>{{126998, 35}}));

  // An answer removes only its own request.
  claim(kOtherName, 36);
  // The first node's configuration is already requested and is not queued twice; the second node
  // starts with its product information.
  map.service(false);
  EXPECT_EQ(pending(map), (std::vector<std::pair<uint32_t, uint8_t>>{{126998, 35}, {126996, 36}}));
  map.onN2kMessage(configInfoFrame({"Engine room", "Port"}, 35));
  EXPECT_EQ(pending(map), (std::vector<std::pair<uint32_t, uint8_t>>{{126996, 36}}));
  EXPECT_EQ(node(kMakerName)->getConfigInfoState(), kItemValid);
  EXPECT_EQ(node(kMakerName)->getConfigText(0), "Engine room");
  // "0042" is read as decimal 42; as octal it would be 34.
  EXPECT_EQ(findDeviceBySerialNumber(42, map), node(kMakerName));
  EXPECT_FALSE(findDeviceBySerialNumber(43, map));
}

TEST_F(DeviceMapTest, NegativeAcknowledgementFailsTheItem) {
  claim(kMakerName, 35);
  map.service(false);
  N2KMsg_s positive = isoNakFrame(126996, 35);
  positive.data[0] = 0;
  map.onN2kMessage(positive);
  EXPECT_EQ(node(kMakerName)->getProductInfoState(), kItemRequested) << "a positive one";

  map.onN2kMessage(isoNakFrame(126996, 35));
  EXPECT_EQ(node(kMakerName)->getProductInfoState(), kItemFailed);
  // The refusal did not take the request off the list, so a second one is not added and the state
  // stays failed.
  map.service(false);
  EXPECT_EQ(node(kMakerName)->getProductInfoState(), kItemFailed)
      << "the unanswered request still holds its place";
  EXPECT_EQ(pending(map), (std::vector<std::pair<uint32_t, uint8_t>>{{126996, 35}}));
}

TEST_F(DeviceMapTest, UnknownSourceIsAskedToClaimOnce) {
  auto local =
      std::make_shared<NMEADeviceInfo>(NMEAname(kMakerName | 9ULL << 32), 10, true, true, true);
  map.insertDevice(local);
  map.setOwnAddress(10);
  // Moves the tick away from the creation time, so that a fresh last-seen stamp can be told apart.
  at(5000);
  // 127250 has no case of its own in the map, so it only touches the sender and the gateway's own
  // address.
  const N2KMsg_s heading = FrameBuilder(127250, 50).u8(1).u16(1000).record();
  map.onN2kMessage(heading);
  map.onN2kMessage(heading);
  EXPECT_EQ(pending(map), (std::vector<std::pair<uint32_t, uint8_t>>{{60928, 50}}));
  EXPECT_EQ(local->getLastSeenMs(), kStart + 5000) << "traffic shows the gateway is there";
  map.removeDevice(kMakerName | 9ULL << 32);

  claim(kMakerName, 35);
  claim(kOtherName, 36);
  // The claim requests to addresses 50 and 10 go as well; the one to 36 is added after the
  // clearing.
  map.removeDevice(kOtherName);
  EXPECT_EQ(pending(map), (std::vector<std::pair<uint32_t, uint8_t>>{{60928, 36}}))
      << "removal clears every request";
  EXPECT_EQ(map.getCount(), 1u);
}

TEST_F(DeviceMapTest, HardwareInformationOnlyOfTheMakersNodesAndRetriedAfterABackOff) {
  claim(kMakerName, 35);
  claim(kOtherName, 36);
  map.service(false);
  EXPECT_TRUE(scheduler.requests.empty()) << "not while the gateway passes only some traffic";
  map.service(true);
  ASSERT_EQ(scheduler.requests.size(), 1u);
  EXPECT_EQ(scheduler.requests[0].name, kMakerName);
  EXPECT_EQ(scheduler.requests[0].address, 35);
  EXPECT_EQ(node(kMakerName)->getHardwareInfoState(), kItemRequested);

  at(1000);
  map.setHardwareInfo(kMakerName, hardwareReply(14, 1, 2), true);
  EXPECT_EQ(node(kMakerName)->getHardwareInfoState(), kItemFailed);
  // The last pass of the loop is at 30900, 29900 ms after the failure at 1000. The one at 31000 is
  // exactly 30000 ms after it and therefore due.
  for (uint32_t t = 1100; t < 1000 + NmeaDeviceInfoMap::kHardwareRetryMs; t += 100) {
    at(t);
    map.service(true);
  }
  EXPECT_EQ(scheduler.requests.size(), 1u) << "no request on every pass after a failure";
  at(1000 + NmeaDeviceInfoMap::kHardwareRetryMs);
  map.service(true);
  EXPECT_EQ(scheduler.requests.size(), 2u);

  // The third value of the reply is the operating mode, which ends up in the shared settings and
  // is read below under their own mutex.
  map.setHardwareInfo(kMakerName, hardwareReply(14, 1, 2), false);
  auto d = node(kMakerName);
  EXPECT_EQ(d->getHardwareInfoState(), kItemValid);
  EXPECT_EQ(d->getHardwareInfo().getModelId(), 14);
  std::lock_guard lock(d->getSharedSettings()->mutex);
  EXPECT_TRUE(d->getSharedSettings()->operatingModeValid);
  EXPECT_EQ(d->getSharedSettings()->operatingMode, 2);
}

TEST_F(DeviceMapTest, EngineGatewayWithoutHardwareAnswerIsTakenAsItsModel) {
  const uint64_t engineGateway = makeName(0x77, 273, 0, 160, 50);
  claim(engineGateway, 40);
  // The failed reply names no model of its own; class 50 and function 160 in the NAME decide
  // instead.
  map.setHardwareInfo(engineGateway, hardwareReply(0xFFFF, 0xFFFF, 0, -2990), true);
  auto d = node(engineGateway);
  EXPECT_EQ(d->getHardwareInfoState(), kItemFailed);
  EXPECT_EQ(d->getHardwareInfo().getModelId(), 24);
  EXPECT_EQ(d->getHardwareInfo().getModelSubId(), 2);
  EXPECT_EQ(d->getPortPCodesState(), kItemUnknown) << "the model's items are enabled";
  map.setHardwareInfo(kOtherName, hardwareReply(14, 1, 2), false);  // unknown NAME: nothing
  EXPECT_EQ(map.getCount(), 1u);
}

TEST_F(DeviceMapTest, ResetKeepsTheLocalGatewayAndAsksEveryoneToClaim) {
  // The last argument makes the record the local one, which resetNetwork() keeps.
  map.insertDevice(std::make_shared<NMEADeviceInfo>(NMEAname(kMakerName), 10, true, true, true));
  claim(kOtherName, 36);
  EXPECT_TRUE(map.hasRemoteDevices());
  map.resetNetwork();
  EXPECT_EQ(map.getCount(), 1u);
  EXPECT_FALSE(map.hasRemoteDevices());
  EXPECT_EQ(pending(map), (std::vector<std::pair<uint32_t, uint8_t>>{{60928, 255}}));
}

// The gateway read back under a new NAME (its instance written) replaces its record; the nodes and
// the requests queued for them stay. A record that the gateway's own claim on the bus made of its
// new NAME goes too: the NAME has one record, the local one.
TEST_F(DeviceMapTest, TheGatewaysNewRecordIsTheOneRecordOfItsName) {
  const uint64_t renamedName = kMakerName | uint64_t{4} << 32;
  for (const bool claimedOnTheBus : {false, true}) {
    SCOPED_TRACE(claimedOnTheBus ? "its new NAME listed from its claim" : "its new NAME unknown");
    map.clear();
    map.insertDevice(std::make_shared<NMEADeviceInfo>(NMEAname(kMakerName), 10, true, true, true));
    claim(kOtherName, 36);
    // This claim makes a record that is not local, so erasing by the local flag alone would leave
    // it in place.
    if (claimedOnTheBus) claim(renamedName, 10);
    map.service(false);  // asks for what the records lack
    const auto node36 = node(kOtherName);
    const auto queued = pending(map);
    ASSERT_FALSE(queued.empty());
    const auto renamed =
        std::make_shared<NMEADeviceInfo>(NMEAname(renamedName), 12, true, true, true);
    map.replaceLocalDevice(renamed);
    // The renamed gateway and the other node are left, whether or not the new NAME was listed
    // before.
    EXPECT_EQ(map.getCount(), 2u);
    EXPECT_EQ(node(renamedName), renamed);
    EXPECT_FALSE(node(kMakerName));
    EXPECT_EQ(node(kOtherName), node36);
    EXPECT_EQ(pending(map), queued);
    EXPECT_EQ(map.getOwnAddress(), 12);
  }
}

TEST_F(DeviceMapTest, BaseNameOperationsAndListedDevices) {
  const uint64_t second = kOtherName | uint64_t{2} << 32;
  claim(kOtherName, 36);
  claim(second, 37);
  // The key drops instance 2, so the record with instance 0 goes stale too.
  map.invalidateByBaseName(nameWithoutInstance(second));
  EXPECT_EQ(node(second)->getHardwareInfoState(), kItemStale);
  EXPECT_EQ(node(kOtherName)->getProductInfoState(), kItemStale);

  size_t listed = 0;
  DeviceVisitorFn count([&](const std::shared_ptr<NMEADeviceInfo>&) { ++listed; });
  map.forEachListedDevice(count);
  EXPECT_EQ(listed, 2u) << "claimed bus records are listed at once";
  listed = 0;
  map.forEachIdentifiedDevice(count);
  EXPECT_EQ(listed, 0u) << "identified only once the claim has stood";

  map.removeByBaseName(nameWithoutInstance(kOtherName));
  EXPECT_EQ(map.getCount(), 0u);
  // Requests are queued in NAME order, so instance 0 at address 36 comes before instance 2 at 37.
  EXPECT_EQ(pending(map), (std::vector<std::pair<uint32_t, uint8_t>>{{60928, 36}, {60928, 37}}));
}

// Answers with the same record whatever the key and notes the keys, so a test can see what the map
// asked for.
class FixedPeer : public IPeerDeviceInfoProvider {
 public:
  std::shared_ptr<NMEADeviceInfo> findPeerDevice(uint64_t key) override {
    keys.push_back(key);
    return peer;
  }
  std::shared_ptr<NMEADeviceInfo> peer;
  std::vector<uint64_t> keys;
};

TEST_F(DeviceMapTest, ServicePassTakesProductInformationFromThePeer) {
  FixedPeer provider;
  provider.peer = std::make_shared<NMEADeviceInfo>(false, true, false);
  provider.peer->applyProductInfo(productInfoReply("ZQM-1", "1.2", "HW 2", "0077"));
  map.setPeerProvider(&provider);
  const uint64_t withInstance = kMakerName | uint64_t{5} << 32;
  claim(withInstance, 35);
  map.service(false);
  // The map asks with the instance cleared, which turns instance 5 into kMakerName.
  EXPECT_EQ(provider.keys, std::vector<uint64_t>{kMakerName});
  EXPECT_EQ(node(withInstance)->getProductInfoState(), kItemValid);
  // The peer's data is adopted before the states are read, so product information needs no request
  // and configuration is queued in the same pass.
  EXPECT_EQ(pending(map), (std::vector<std::pair<uint32_t, uint8_t>>{{126998, 35}}));
}

}  // namespace nmea_device_info_map_test
}  // namespace Pelorvane
