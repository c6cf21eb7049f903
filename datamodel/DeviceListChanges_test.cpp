/*
 * Checks the list routines on small made-up networks, without a list, timer or thread. Rows come
 * from splitVisibleEntries and go through computeDeviceListChanges, whose returned key sets feed
 * the following call just as successive rebuilds do. Results are compared as device keys, which
 * the keysOf helpers extract from entries or records. The sort keys and the property grid decision
 * are checked with tables of cases, each failure naming its case.
 */
#include "datamodel/DeviceListChanges.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "discovery/testing/MapSource.h"

namespace Pelorvane::DIZozadAri {
namespace {

using Discovery::testing::busDevice;
using Discovery::testing::ipDevice;

// A bus record with its address, NAME and (when `known`) product information in hand.
std::shared_ptr<NMEADeviceInfo> node(uint64_t name, uint8_t address, bool local = false,
                                     bool known = true) {
  auto d = busDevice(name, address, local);
  // Without this state the record does not count as known, which is how a test gets a device that
  // is still being probed.
  if (known) d->setProductInfoState(kItemValid);
  return d;
}

// Keeps the input order, so a comparison also checks the order of the rows.
std::vector<std::string> keysOf(const std::vector<UnifiedDeviceEntry>& entries) {
  std::vector<std::string> keys;
  for (const auto& e : entries) keys.push_back(entryKey(e));
  return keys;
}

std::vector<std::string> keysOf(const std::vector<std::shared_ptr<NMEADeviceInfo>>& devices) {
  std::vector<std::string> keys;
  for (const auto& d : devices) keys.push_back(d->getDeviceKey());
  return keys;
}

// Takes a copy to sort, because a KeySet iterates in no fixed order and could not be compared with
// a list directly.
std::vector<std::string> sorted(std::vector<std::string> keys) {
  std::sort(keys.begin(), keys.end());
  return keys;
}

// One device of each kind: the gateway, a plain bus node, a node seen on both bus and IP, and one
// seen on IP alone. The two records of the paired device share NAME 2036.
struct Network {
  std::shared_ptr<NMEADeviceInfo> local = node(1001, 10, true);
  std::shared_ptr<NMEADeviceInfo> bus = node(2035, 35);
  std::shared_ptr<NMEADeviceInfo> twin = ipDevice(2036, "10.0.0.36");
  std::shared_ptr<NMEADeviceInfo> pairedBus = node(2036, 36);
  std::shared_ptr<NMEADeviceInfo> ipOnly = ipDevice(3001, "10.0.0.1");
  std::vector<UnifiedDeviceEntry> entries() const {
    // Tests rely on these positions: 1 is the plain bus node, 2 the paired entry, 3 the IP-only
    // device.
    return {{local, nullptr}, {bus, nullptr}, {pairedBus, twin}, {nullptr, ipOnly}};
  }
  std::vector<std::shared_ptr<NMEADeviceInfo>> all() const {
    // Five records for four entries, since the paired entry holds two. The calls hand out the same
    // shared records, so matching by pointer works across rebuilds.
    return {local, bus, pairedBus, twin, ipOnly};
  }
};

TEST(DeviceListChangesTest, TheSourceFilterPicksEntriesInOrder) {
  const Network net;
  const std::string local = net.local->getDeviceKey(), bus = net.bus->getDeviceKey(),
                    paired = net.pairedBus->getDeviceKey(), ip = net.ipOnly->getDeviceKey();
  struct Case {
    const char* what;
    SourceFilter filter;
    std::vector<std::string> keys;
  };
  // The filter's flags are bus devices, the gateway and IP, in that order.
  const Case cases[] = {
      {"everything", {true, true, true}, {local, bus, paired, ip}},
      {"only IP: paired passes, the gateway does not", {false, false, true}, {paired, ip}},
      {"no IP: the paired entry still passes by its bus side",
       {true, true, false},
       {local, bus, paired}},
      {"only the gateway", {false, true, false}, {local}},
      {"nothing", {false, false, false}, {}},
  };
  for (const Case& c : cases) {
    // With requireKnown off, only the filter decides, so the identity of the IP records plays no
    // part.
    EXPECT_EQ(keysOf(splitVisibleEntries(net.entries(), c.filter, false)), c.keys) << c.what;
  }
}

TEST(DeviceListChangesTest, RequireKnownHoldsBackDevicesStillBeingProbed) {
  const auto probing = node(4040, 40, false, false);
  const auto known = node(4041, 41);
  const std::vector<UnifiedDeviceEntry> entries{{probing, nullptr}, {known, nullptr}};
  std::vector<UnifiedDeviceEntry> hidden;
  // The default filter lets both bus entries through, so only the missing product information can
  // hold one back.
  EXPECT_EQ(keysOf(splitVisibleEntries(entries, {}, true, &hidden)),
            std::vector<std::string>{known->getDeviceKey()});
  EXPECT_EQ(keysOf(hidden), std::vector<std::string>{probing->getDeviceKey()});
  EXPECT_EQ(splitVisibleEntries(entries, {}, true).size(), 1u) << "dropped without a hidden list";

  // Once known it is listed, and only then counts as added.
  const DeviceListChanges first =
      computeDeviceListChanges(splitVisibleEntries(entries, {}, true), {probing, known}, {}, {});
  // The entries share this record, so changing its state is enough for the next split to let it
  // through.
  probing->setProductInfoState(kItemValid);
  const DeviceListChanges second =
      computeDeviceListChanges(splitVisibleEntries(entries, {}, true), {probing, known},
                               first.visibleKeys, first.filteredKeys);
  // The known device is in the previous visible set, so only the newly identified one is reported.
  EXPECT_EQ(keysOf(second.added), std::vector<std::string>{probing->getDeviceKey()});
  EXPECT_TRUE(second.dropped.empty()) << "filtered, then visible: not dropped";
}

TEST(DeviceListChangesTest, ChangesBetweenRebuilds) {
  Network net;
  // Closing the filter for IP hides just the IP-only entry; the paired one passes by its bus side.
  const SourceFilter noIp{true, true, false};
  const DeviceListChanges first =
      computeDeviceListChanges(splitVisibleEntries(net.entries(), noIp, false), net.all(), {}, {});
  EXPECT_EQ(keysOf(first.added).size(), 3u);
  // Five records are discovered and four belong to the three rows, the twin by pointer only, as
  // its key is not a row's key.
  EXPECT_EQ(keysOf(first.newlyFiltered), std::vector<std::string>{net.ipOnly->getDeviceKey()})
      << "the IP twin of a listed device belongs to its row";
  EXPECT_TRUE(first.removed.empty());
  EXPECT_TRUE(first.dropped.empty());

  // Feeding a pass its own result with nothing changed must report nothing and return equal sets,
  // or each rebuild would log the same devices again.
  const DeviceListChanges same =
      computeDeviceListChanges(splitVisibleEntries(net.entries(), noIp, false), net.all(),
                               first.visibleKeys, first.filteredKeys);
  EXPECT_TRUE(same.added.empty());
  EXPECT_TRUE(same.removed.empty());
  EXPECT_TRUE(same.newlyFiltered.empty());
  EXPECT_TRUE(same.dropped.empty());
  EXPECT_EQ(same.visibleKeys, first.visibleKeys);
  EXPECT_EQ(same.filteredKeys, first.filteredKeys);

  // The bus node leaves, the filtered IP device leaves discovery, the filter opens for IP.
  const std::vector<UnifiedDeviceEntry> later{{net.local, nullptr}, {net.pairedBus, net.twin}};
  // The bus node was visible, so it shows up as removed; the IP-only device was filtered, so its
  // absence from the discovered records makes it dropped. The two rows left were visible before
  // and are not added.
  const DeviceListChanges next = computeDeviceListChanges(splitVisibleEntries(later, {}, false),
                                                          {net.local, net.pairedBus, net.twin},
                                                          first.visibleKeys, first.filteredKeys);
  EXPECT_TRUE(next.added.empty());
  EXPECT_EQ(next.removed, std::vector<std::string>{net.bus->getDeviceKey()});
  EXPECT_EQ(next.dropped, std::vector<std::string>{net.ipOnly->getDeviceKey()});
  EXPECT_TRUE(next.filteredKeys.empty());
  EXPECT_EQ(sorted({next.visibleKeys.begin(), next.visibleKeys.end()}),
            sorted({net.local->getDeviceKey(), net.pairedBus->getDeviceKey()}));
}

TEST(DeviceListChangesTest, KeysAndSortKeys) {
  const Network net;
  const auto entries = net.entries();
  EXPECT_EQ(findEntryIndexByKey(entries, net.pairedBus->getDeviceKey()), 2);
  // The twin sits in entry 2, yet its own key finds no row because the bus side speaks for the
  // entry.
  EXPECT_EQ(findEntryIndexByKey(entries, net.twin->getDeviceKey()), -1)
      << "an entry's key is its bus side's";
  EXPECT_EQ(findEntryIndexByKey(entries, ""), -1);
  EXPECT_EQ(findEntryIndexByKey(entries, net.bus->getDeviceKey() + " "), -1) << "exact only";
  EXPECT_EQ(entrySourceAddressKey(entries[1]), 35);
  // One above the largest 8-bit address, so it cannot tie with a bus device.
  EXPECT_EQ(entrySourceAddressKey(entries[3]), 256);

  struct Case {
    const char* text;
    uint64_t value;
  };
  // Digits after a letter do not count, leading zeros do not matter, and the last three cases sit
  // at and beyond the 64-bit limit.
  const Case cases[] = {
      {"12345A6", 12345},
      {"A12", 0},
      {"", 0},
      {"0035", 35},
      {"9999999999", 9999999999ULL},  // past 32 bits
      {"18446744073709551615", 18446744073709551615ULL},
      {"18446744073709551616", 18446744073709551615ULL},  // saturates
      {"99999999999999999999999", 18446744073709551615ULL},
  };
  for (const Case& c : cases) EXPECT_EQ(leadingDecimalValue(c.text), c.value) << c.text;
}

TEST(DeviceListChangesTest, HowMuchOfThePropertyGridAChangeRedraws) {
  // `a` serves as the cached state in all cases; `b` differs from it by one parameter, which is a
  // structural change.
  const DeviceStateSnapshot a{1, 0, 0}, b{2, 0, 0};
  struct Case {
    const char* what;
    bool applicable, physical, selected, sameName;
    DeviceStateSnapshot current;
    uint8_t level;
    bool update;
  };
  // The first case sets all flags to show that `applicable` overrides them. The twin with state
  // `b` still gets 1, as states are compared for the selected device only.
  const Case cases[] = {
      {"not applicable", false, true, true, true, b, 0, false},
      {"physical settings of the selected device", true, true, true, false, a, 2, true},
      {"physical settings of its twin", true, true, false, true, a, 2, false},
      {"selected, same state: values only", true, false, true, false, a, 1, true},
      {"selected, new parameter", true, false, true, false, b, 2, true},
      {"its twin", true, false, false, true, b, 1, false},
      {"another device", true, true, false, false, b, 0, false},
  };
  for (const Case& c : cases) {
    const PropertiesRefresh r =
        classifyPropertiesRefresh(c.applicable, c.physical, c.selected, c.sameName, c.current, a);
    EXPECT_EQ(r.level, c.level) << c.what;
    EXPECT_EQ(r.updateCache, c.update) << c.what;
  }
  EXPECT_EQ(maxByte(1, 2), 2);
}

}  // namespace
}  // namespace Pelorvane::DIZozadAri
