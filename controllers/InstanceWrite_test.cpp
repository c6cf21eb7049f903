// Device-instance writes posted to the serial discovery's scheduler and carried through the real
// serial port to the simulated gateway and the nodes behind it.
#include "controllers/InstanceWrite.h"

#include <gtest/gtest.h>

#include <latch>

#include "controllers/DevicePropertiesController.h"
#include "controllers/testing/ControllerFixture.h"
#include "datamodel/IGrid.h"
#include "datamodel/NMEAname_R.h"
#include "datamodel/testing/RecordingGridObserver.h"
#include "discovery/DiscoveryTaskScheduler.h"
#include "nmea/devices/NMEADeviceInfo.h"

namespace Pelorvane::Quayset {
namespace instance_write_test {

using Discovery::testing::kGatewayName;
using Discovery::testing::kMakerNode;
using Simulator::InstanceAnswer;
using Bytes = std::vector<uint8_t>;

constexpr uint64_t kDeviceInstanceBits = 0xFFull << 32;

class InstanceWriteTest : public Testing::ControllerFixture {
 protected:
  void SetUp() override {
    ControllerFixture::SetUp();
    addNodes();
    openPort();
    ASSERT_TRUE(tickUntil([&] {
      auto node = device(kMakerNode);
      return device(kGatewayName) && node && node->getSourceAddress() == 35;
    }));
  }
  int write(const std::shared_ptr<NMEADeviceInfo>& record, InstanceField field, uint8_t value) {
    return scheduleInstanceWrite(routeHandler, runtimeManager, record, field, value);
  }
  // Returns once everything queued on the scheduler before has run.
  void drainScheduler() {
    std::latch ran(1);
    ASSERT_TRUE(serial().getScheduler()->enqueue([&] { ran.count_down(); }));
    ran.wait();
  }
  size_t count(const std::string& line) {
    const auto lines = logLines();
    return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
  }
  std::string change(const char* field, const std::shared_ptr<NMEADeviceInfo>& record) {
    return std::string("Change '") + field + "' for device:'" + record->getDisplayName() + "'";
  }
};

TEST_F(InstanceWriteTest, LocalGatewayIsWrittenWithItsCanConfiguration) {
  auto local = device(kGatewayName);
  const Simulator::GatewayState before = gateway.state();
  ASSERT_EQ(write(local, InstanceField::kSystemInstance, 5), IInstanceWriteService::kQueued);
  drainScheduler();
  const Simulator::GatewayState after = gateway.state();
  EXPECT_EQ(after.name[7] & 0x0F, 5) << "system instance";
  EXPECT_EQ(after.name[4], before.name[4]) << "device instance left alone (255)";
  EXPECT_EQ(after.preferredAddress, before.preferredAddress) << "address left alone (255)";
  EXPECT_EQ(count("[0] " + change("System Instance", local)), 1u);

  // The read-back NAME confirms a record that holds it: writing the device instance it has.
  Simulator::GatewayState same = gateway.state();
  for (int i = 0; i < 8; ++i) same.name[i] = static_cast<uint8_t>(kGatewayName >> (8 * i));
  gateway.setState(same);
  local->setNameState(kItemStale);
  ASSERT_EQ(write(local, InstanceField::kDeviceInstance, 0), IInstanceWriteService::kQueued);
  drainScheduler();
  EXPECT_EQ(local->getNameState(), kItemValid);
}

// The gateway's new NAME comes in no claim of its own: after its write the program reads its
// identity again, and the list, the choice and the properties go to the record of what it read,
// also when the gateway then stands on another address. A value the gateway refused leaves it
// as it was. The nodes behind it are not touched.
TEST_F(InstanceWriteTest, TheGatewaysNewNameReachesTheListAndItsChoiceFollows) {
  struct Case {
    const char* what;
    InstanceField field;
    uint8_t value;
    uint8_t address;  // where the gateway stands after the write
    bool refused;
  };
  const Case cases[] = {
      {"device instance 7", InstanceField::kDeviceInstance, 7, 10, false},
      {"system instance 3", InstanceField::kSystemInstance, 3, 10, false},
      {"device instance 9, then on address 12", InstanceField::kDeviceInstance, 9, 12, false},
      {"device instance 4, refused", InstanceField::kDeviceInstance, 4, 12, true},
  };
  const auto gatewayName = [&] {
    uint64_t name = 0;
    for (int i = 7; i >= 0; --i) name = name << 8 | gateway.state().name[i];
    return name;
  };
  const auto node = device(kMakerNode);
  const auto list = mapController().getDeviceMap();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint64_t before = gatewayName();
    const auto local = device(before);
    ASSERT_TRUE(local);
    const std::string text = change(
        c.field == InstanceField::kSystemInstance ? "System Instance" : "Device Instance", local);
    const uint64_t field =
        c.field == InstanceField::kSystemInstance ? 0xFull << 56 : kDeviceInstanceBits;
    const int shift = c.field == InstanceField::kSystemInstance ? 56 : 32;
    const uint64_t after = c.refused ? before : (before & ~field) | uint64_t{c.value} << shift;
    // The installer chose the gateway in the list to edit its instance.
    list->setCellMetaData(0, 0, Testing::key(before, "Local"));
    listKeys();
    Simulator::GatewayState moved = gateway.state();
    moved.currentAddress = c.address;
    gateway.setState(moved);
    if (c.refused) gateway.setAnswer(0x42, Simulator::GatewayAnswer::kDeviceError);
    const size_t reads = gateway.requestCount(0x42);

    ASSERT_EQ(write(local, c.field, c.value), IInstanceWriteService::kQueued);
    drainScheduler();
    gateway.setAnswer(0x42, Simulator::GatewayAnswer::kReply);
    EXPECT_EQ(gatewayName(), after);
    const auto lines = logLines();
    EXPECT_EQ(count("[0] " + text), c.refused ? 0u : 1u) << ::testing::PrintToString(lines);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [&](const std::string& l) { return l.ends_with("] " + text); }),
              1)
        << ::testing::PrintToString(lines);

    // Read again at the next probe, without Refresh.
    const std::string key = Testing::key(after, "Local");
    ASSERT_TRUE(tickUntil(
        [&] {
          const auto keys = listKeys();
          const auto shown = device(after);
          return gateway.requestCount(0x42) > reads + (c.refused ? 1 : 2) &&
                 std::find(keys.begin(), keys.end(), key) != keys.end() && shown &&
                 shown->getSourceAddress() == c.address && list->getSelectedKey() == key &&
                 routeHandler->devicePropertiesController()->selectedName() == after;
        },
        30))
        << list->getSelectedKey() << " "
        << routeHandler->devicePropertiesController()->selectedName() << " "
        << ::testing::PrintToString(listKeys());
    const auto keys = listKeys();
    if (after != before) {
      EXPECT_EQ(std::find(keys.begin(), keys.end(), Testing::key(before, "Local")), keys.end())
          << "one gateway, one row: " << ::testing::PrintToString(keys);
    }
    const auto shown = device(after);
    EXPECT_EQ(shown->getNameState(), kItemValid);
    EXPECT_EQ(shown->getProductInfoState(), kItemValid);
    EXPECT_EQ(shown->getHardwareInfoState(), kItemValid);
    EXPECT_EQ(device(kMakerNode), node) << "the node's record stays";
    EXPECT_EQ(std::find(keys.begin(), keys.end(), Testing::key(kMakerNode, "N2K")) != keys.end(),
              true);
  }
}

// The properties of a device whose instance was written are made again from its record, in place
// of the value typed into them, until the device has confirmed a new NAME, whose record brings
// its own: the gateway confirms it in the configuration it reads back, so the old record's value
// is never shown again; the value it had leaves its NAME as it was; a node confirms its new NAME
// only in the claim that follows, which the port's end may forestall.
TEST_F(InstanceWriteTest, ThePropertiesShowTheRecordUntilTheDeviceConfirmsANewName) {
  struct Case {
    const char* what;
    bool gateway;
    uint8_t value;  // the device instance written; 0: the one it has
    bool remade;    // the record's properties follow the write
  };
  const Case cases[] = {
      {"the gateway, the value it has", true, 0, true},
      {"the gateway, a new value", true, 7, false},
      {"a node, a new value", false, 5, true},
  };
  const auto gatewayName = [&] {
    uint64_t name = 0;
    for (int i = 7; i >= 0; --i) name = name << 8 | gateway.state().name[i];
    return name;
  };
  Pelorvane::Testing::RecordingGridObserver shown;
  const auto properties = routeHandler->devicePropertiesController();
  properties->setGridObserver(&shown);
  // The NAME of each grid the properties were given from the `first` on; 0 for the empty grid.
  const auto namesShown = [&](size_t first) {
    std::vector<uint64_t> names;
    const auto grids = shown.grids();
    for (size_t i = first; i < grids.size(); ++i) {
      const auto table =
          grids[i]->getTableCount() == 0
              ? nullptr
              : std::dynamic_pointer_cast<DIZozadAri::NMEAname_R>(grids[i]->getTable(uint64_t{0}));
      names.push_back(table ? static_cast<const NMEAname&>(*table).getName() : 0);
    }
    return names;
  };
  const auto list = mapController().getDeviceMap();
  // Until asked: the node's new NAME waits for the next tick, as after a port that ended.
  gateway.setInstanceClaim(35, Simulator::InstanceClaim::kWhenAsked);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint64_t before = c.gateway ? gatewayName() : gateway.nodeName(35);
    const char* kind = c.gateway ? "Local" : "N2K";
    const auto record = device(before);
    ASSERT_TRUE(record);
    ASSERT_TRUE(tickUntil([&] { return runtimeManager->findDevice(before, kind) == record; }));
    const uint8_t value = c.value != 0 ? c.value : static_cast<uint8_t>(before >> 32);
    const uint64_t after = (before & ~kDeviceInstanceBits) | uint64_t{value} << 32;
    // The installer chose the device in the list to edit its instance.
    list->setCellMetaData(0, 0, Testing::key(before, kind));
    listKeys();
    ASSERT_EQ(properties->selectedName(), before);
    const size_t first = shown.grids().size();

    ASSERT_EQ(write(record, InstanceField::kDeviceInstance, value), IInstanceWriteService::kQueued);
    drainScheduler();
    const auto written = namesShown(first);
    EXPECT_EQ(std::count(written.begin(), written.end(), before) > 0, c.remade)
        << ::testing::PrintToString(written);
    // The record of the NAME the device has now brings its properties.
    EXPECT_TRUE(tickUntil(
        [&] {
          listKeys();
          const auto names = namesShown(first);
          return properties->selectedName() == after && !names.empty() && names.back() == after;
        },
        30))
        << ::testing::PrintToString(namesShown(first));
    if (!c.remade) {
      const auto names = namesShown(first);
      EXPECT_EQ(std::count(names.begin(), names.end(), before), 0)
          << "the old record's value shown: " << ::testing::PrintToString(names);
    }
  }
  properties->setGridObserver(nullptr);
}

TEST_F(InstanceWriteTest, NodesAreCommandedOverTheBusAndRereadTheirClaim) {
  struct Case {
    const char* what;
    InstanceField field;
    uint8_t value;
    InstanceAnswer answer;
    Bytes sent;
    int code;  // logged
    uint64_t newName;
  };
  const Case cases[] = {
      {"device instance 43",
       InstanceField::kDeviceInstance,
       43,
       InstanceAnswer::kAcknowledge,
       {0x01, 0x00, 0xEE, 0x00, 0xF8, 0x02, 0x03, 0x03, 0x04, 0x05},
       0,
       (kMakerNode & ~kDeviceInstanceBits) | uint64_t{43} << 32},
      {"system instance 12",
       InstanceField::kSystemInstance,
       12,
       InstanceAnswer::kAcknowledge,
       {0x01, 0x00, 0xEE, 0x00, 0xF8, 0x01, 0x08, 0x0C},
       0,
       (((kMakerNode & ~kDeviceInstanceBits) | uint64_t{43} << 32) & ~(0xFull << 56)) | uint64_t{12}
                                                                                            << 56},
      {"refused by the node",
       InstanceField::kSystemInstance,
       3,
       InstanceAnswer::kErrorAcknowledge,
       {0x01, 0x00, 0xEE, 0x00, 0xF8, 0x01, 0x08, 0x03},
       -999,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gateway.setInstanceAnswer(35, c.answer);
    const uint64_t nameBefore = gateway.nodeName(35);
    auto node = serial().networkInfo().map().findDevice(nameBefore);
    ASSERT_TRUE(node);
    const std::string text = change(
        c.field == InstanceField::kSystemInstance ? "System Instance" : "Device Instance", node);
    const size_t claimsAsked = isoRequestsTo(60928, 35);
    // The installer chose the node in the list to edit its instance.
    const auto list = mapController().getDeviceMap();
    list->setCellMetaData(0, 0, Testing::key(nameBefore, "N2K"));
    ASSERT_EQ(write(node, c.field, c.value), IInstanceWriteService::kQueued);
    drainScheduler();
    ASSERT_FALSE(gateway.groupFunctions().empty());
    EXPECT_EQ(gateway.groupFunctions().back().destination, 35);
    EXPECT_EQ(gateway.groupFunctions().back().data, c.sent);
    EXPECT_EQ(count("[" + std::to_string(c.code) + "] " + text), 1u)
        << ::testing::PrintToString(logLines());
    // The Address Claim is asked for again, the device instance not looked at.
    ASSERT_TRUE(tickUntil([&] { return isoRequestsTo(60928, 35) > claimsAsked; }));
    if (c.newName != 0) {
      EXPECT_EQ(gateway.nodeName(35), c.newName);
      ASSERT_TRUE(tickUntil([&] {
        const auto keys = listKeys();
        return std::find(keys.begin(), keys.end(), Testing::key(c.newName, "N2K")) != keys.end();
      })) << "the new NAME reaches the device list";
      // One node, one row: the old NAME's record is gone, and the new one is the node's whole.
      const auto keys = listKeys();
      EXPECT_EQ(std::find(keys.begin(), keys.end(), Testing::key(nameBefore, "N2K")), keys.end())
          << ::testing::PrintToString(keys);
      size_t atAddress = 0;
      DeviceVisitorFn countAt([&](const std::shared_ptr<NMEADeviceInfo>& d) {
        atAddress += !d->isLocal() && d->getSourceAddress() == 35 ? 1 : 0;
      });
      serial().networkInfo().map().forEachDevice(countAt);
      EXPECT_EQ(atAddress, 1u);
      // The choice follows the node: the list, then the properties and the commands, which hear
      // of it once the list is synchronised on the choosing thread and the new NAME is read.
      EXPECT_TRUE(tickUntil([&] {
        listKeys();
        return list->getSelectedKey() == Testing::key(c.newName, "N2K") &&
               routeHandler->devicePropertiesController()->selectedName() == c.newName;
      })) << list->getSelectedKey()
          << " " << routeHandler->devicePropertiesController()->selectedName();
      const auto fresh = serial().networkInfo().map().findDevice(c.newName);
      ASSERT_TRUE(fresh);
      EXPECT_TRUE(tickUntil([&] {
        return fresh->getProductInfo().getModelSerialCode() == "0035" &&
               fresh->getHardwareInfo().getModelId() != 0;
      })) << "the new NAME's record has the node's product and hardware information";
    } else {
      EXPECT_EQ(gateway.nodeName(35), nameBefore);
      listKeys();
      EXPECT_EQ(list->getSelectedKey(), Testing::key(nameBefore, "N2K"));
    }
  }
}

TEST_F(InstanceWriteTest, RefusalsAndMissingRoutes) {
  // A device no command can reach is refused by the task, which was queued all the same.
  auto ipOnly = std::make_shared<NMEADeviceInfo>(false, false, false);
  ASSERT_EQ(write(ipOnly, InstanceField::kDeviceInstance, 7), IInstanceWriteService::kQueued);
  drainScheduler();
  EXPECT_EQ(count("[-1998] " + change("Device Instance", ipOnly) +
                  " refused: device has no NMEA 2000 address"),
            1u);

  // A system instance beyond the range the NAME table offers (0 to 12) is refused before anything
  // is queued, in the table's words; four bits would hold up to 15.
  auto node = device(kMakerNode);
  const size_t sent = gateway.groupFunctions().size();
  for (const int value : {13, 15, 16}) {
    SCOPED_TRACE(value);
    EXPECT_EQ(write(node, InstanceField::kSystemInstance, static_cast<uint8_t>(value)),
              IInstanceWriteService::kRefused);
    EXPECT_EQ(count("[-1] " + change("System Instance", node) + " refused: '" +
                    std::to_string(value) + "' is not between 0 and 12"),
              1u)
        << ::testing::PrintToString(logLines());
  }
  drainScheduler();
  EXPECT_EQ(gateway.groupFunctions().size(), sent);

  EXPECT_EQ(write(nullptr, InstanceField::kDeviceInstance, 1), IInstanceWriteService::kNoDevice);
  EXPECT_EQ(scheduleInstanceWrite(routeHandler, nullptr, node, InstanceField::kDeviceInstance, 1),
            IInstanceWriteService::kNoRoute);
  auto bare = std::make_shared<RouteHandler>();  // no serial discovery at all
  EXPECT_EQ(scheduleInstanceWrite(bare, runtimeManager, node, InstanceField::kDeviceInstance, 1),
            IInstanceWriteService::kNoRoute);
  mapController().changeComPort("Offline", "Offline", 0);  // no scheduler without a port
  for (InstanceField field : {InstanceField::kDeviceInstance, InstanceField::kSystemInstance}) {
    EXPECT_EQ(write(node, field, 1), IInstanceWriteService::kNoRoute);
  }
  // The service the route handler hands to the NAME table takes the same road.
  EXPECT_EQ(routeHandler->getInstanceWriteService()->scheduleInstanceWrite(
                routeHandler, runtimeManager, node, true, 1),
            IInstanceWriteService::kNoRoute);
}

TEST(OperatingModeWritableTest, OnlyTheOneCombination) {
  for (int bits = 0; bits < 32; ++bits) {
    const bool b[5] = {(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0, (bits & 8) != 0,
                       (bits & 16) != 0};
    EXPECT_EQ(isOperatingModeWritable(b[0], b[1], b[2], b[3], b[4]), bits == (1 | 4 | 8 | 16))
        << bits;
  }
}

}  // namespace instance_write_test
}  // namespace Pelorvane::Quayset
