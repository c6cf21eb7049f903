/*
 * Checks the path from a raw bus message to the instancing document: the dictionary lookup says
 * where a PGN keeps its instance, the observer reads those bits and records a sighting, and the
 * store turns sightings and devices into conflicts. Small helpers build messages and devices and
 * parse the document back, so the tests compare conflict keys or the exact JSON text. The store
 * tests skip the observer and pass in times themselves, so nothing waits on a real clock. Tests
 * that need a store build their own, so no sighting carries over.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <vector>

#include "webview/InstanceInventoryObserver.h"
#include "webview/InstanceInventoryStore.h"
#include "webview/PgnInstanceFields.h"

namespace Pelorvane {
namespace {

// The message starts zeroed, so payload bytes past the given data read as 0. The data must fit
// m.data, as the copy takes its length from the vector alone.
N2KMsg_s message(uint32_t pgn, uint8_t source, std::vector<uint8_t> data) {
  N2KMsg_s m{};
  m.pgn = pgn;
  m.source = source;
  // 255 is the global address: the message goes to all nodes.
  m.destination = 255;
  m.length = static_cast<uint32_t>(data.size());
  std::copy(data.begin(), data.end(), m.data);
  return m;
}

// The text fields are the same for each device, so two devices differ only in address, NAME and
// instances. DataConflictText expects these strings in its exact text and must change with them.
InstancingDeviceEntry device(uint8_t address, uint64_t name, uint8_t deviceInstance,
                             uint8_t systemInstance) {
  InstancingDeviceEntry d;
  d.sourceAddress = address;
  d.name = name;
  d.deviceInstance = deviceInstance;
  d.systemInstance = systemInstance;
  d.manufacturer = "Pelorvane";
  d.model = "KDF-1";
  d.serial = "42";
  d.function = "Gateway";
  return d;
}

// Parsing throws on malformed JSON, so a broken document fails the test here.
nlohmann::json doc(const InstanceInventoryStore& store) {
  return nlohmann::json::parse(store.buildInstancingJson());
}

// Keeps the document's order, so comparing the result with a list also checks how the conflicts
// are sorted.
std::vector<std::string> conflictKeys(const InstanceInventoryStore& store) {
  std::vector<std::string> keys;
  // Held in a variable: before C++23, a range-for straight over doc(store)["conflicts"] would walk
  // a temporary that is already destroyed.
  const auto d = doc(store);
  for (const auto& c : d["conflicts"]) keys.push_back(c["key"]);
  return keys;
}

TEST(PgnInstanceFields, SpecsComeFromTheDictionary) {
  struct Case {
    uint32_t pgn;
    bool found;
    uint16_t offset, length;
    bool reference;
    uint16_t referenceOffset, referenceLength;
  };
  // Offsets and lengths are in bits: for 127505 the instance is bits 0 to 3 of the payload and the
  // fluid type bits 4 to 7.
  const Case cases[] = {
      {127488, true, 0, 8, false, 0, 0},   // engine parameters, rapid update
      {127505, true, 0, 4, true, 4, 4},    // fluid level: instance and fluid type
      {127250, false, 0, 0, false, 0, 0},  // a reference field alone makes no spec
      {130311, false, 0, 0, false, 0, 0},  // no table row
      {127999, false, 0, 0, false, 0, 0},  // unknown to the dictionary
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pgn);
    const auto spec = findPgnInstanceFieldSpec(c.pgn);
    ASSERT_EQ(spec.has_value(), c.found);
    // The spec is dereferenced below, so a case that expects none ends here.
    if (!spec) continue;
    EXPECT_EQ(spec->instanceBitOffset, c.offset);
    EXPECT_EQ(spec->instanceBitLength, c.length);
    EXPECT_EQ(spec->hasReference, c.reference);
    EXPECT_EQ(spec->referenceBitOffset, c.referenceOffset);
    EXPECT_EQ(spec->referenceBitLength, c.referenceLength);
  }
  EXPECT_FALSE(getPgnName(127505).empty());
  EXPECT_EQ(getPgnName(127999), "");
}

TEST(PgnInstanceFields, BitsAreReadLeastSignificantFirst) {
  // Taken as one little-endian number the bytes are 0x3CA5, so 8 bits from bit 4 are (0x3CA5 >> 4)
  // & 0xFF = 0xCA.
  const uint8_t data[] = {0xA5, 0x3C};
  EXPECT_EQ(extractInstanceBits(data, 2, 0, 4), 0x5u);
  EXPECT_EQ(extractInstanceBits(data, 2, 4, 8), 0xCAu);  // crosses the byte boundary
  EXPECT_EQ(extractInstanceBits(data, 2, 12, 4), 0x3u);
  EXPECT_EQ(extractInstanceBits(data, 2, 12, 5), std::nullopt);  // past the data
  // A field with all its bits set holds no value, whatever its length: 0xFF in 8 bits, 0xF in 4,
  // 0x7 in 3.
  const uint8_t allSet[] = {0xFF, 0x0F};
  EXPECT_EQ(extractInstanceBits(allSet, 2, 0, 8), std::nullopt);
  EXPECT_EQ(extractInstanceBits(allSet, 2, 8, 4), std::nullopt);
  EXPECT_EQ(extractInstanceBits(allSet, 2, 8, 3), std::nullopt);
  // Bits 9 to 11 are set but bit 12 is clear, so 0x7 is a real value in 4 bits, while in the 3
  // bits above it means none.
  EXPECT_EQ(extractInstanceBits(allSet, 2, 9, 4), 0x7u);
}

TEST(InstanceInventoryObserver, MessagesBecomeObservations) {
  InstanceInventoryStore store;
  store.updateDevices({device(10, 1, 0, 0), device(11, 2, 1, 0)});
  InstanceInventoryObserver observer(store, findPgnInstanceFieldSpec);
  // Two tanks reporting instance 2 of fluid type 1: the one high conflict.
  observer.onN2kMessage(message(127505, 10, {0x12, 0, 0, 0, 0, 0, 0, 0xFF}));
  observer.onN2kMessage(message(127505, 11, {0x12, 0, 0, 0, 0, 0, 0, 0xFF}));
  // Without a usable instance: counted, never in a data conflict.
  observer.onN2kMessage(message(127488, 12, {0xFF, 0, 0, 0, 0, 0, 0, 0}));
  observer.onN2kMessage(message(127488, 13, {0xFF, 0, 0, 0, 0, 0, 0, 0}));
  // 0x1F is fluid type 1 with instance 0xF: all four instance bits are set, so a readable
  // reference does not make the key usable.
  observer.onN2kMessage(message(127505, 14, {0x1F, 0, 0, 0, 0, 0, 0, 0xFF}));
  observer.onN2kMessage(message(127505, 15, {0x1F, 0, 0, 0, 0, 0, 0, 0xFF}));
  // Never recorded.
  observer.onN2kMessage(message(127488, 254, {0x01, 0, 0, 0, 0, 0, 0, 0}));
  observer.onN2kMessage(message(127488, 255, {0x01, 0, 0, 0, 0, 0, 0, 0}));
  // 59904 is network management; 126720 and 65280 are proprietary. Source 20 sends nothing else,
  // so recording any of the three would raise sourceCount to 7.
  observer.onN2kMessage(message(59904, 20, {0, 0xEE, 0}));
  observer.onN2kMessage(message(126720, 20, {0, 0, 0}));
  observer.onN2kMessage(message(65280, 20, {0, 0, 0}));
  const auto d = doc(store);
  EXPECT_EQ(d["sourceCount"], 6);
  EXPECT_EQ(d["pgnCount"], 2);
  // The key gives PGN, system instance, data instance and reference: 0x12 has instance 2 in its
  // low four bits and type 1 in its high four. Devices 10 and 11 differ in device instance, so no
  // device conflict joins it.
  EXPECT_EQ(conflictKeys(store), std::vector<std::string>{"data-127505-0-2-r1"});
}

TEST(InstanceInventoryObserver, ALookupThatThrowsCountsAsNoInstance) {
  InstanceInventoryStore store;
  int calls = 0;
  InstanceInventoryObserver observer(store, [&](uint32_t) -> std::optional<PgnInstanceFieldSpec> {
    ++calls;
    throw std::runtime_error("dictionary gone");
  });
  // Both sources send the same instance byte, so a working lookup would yield a conflict; the
  // failed one must still let both sources be counted.
  observer.onN2kMessage(message(127488, 1, {0x01}));
  observer.onN2kMessage(message(127488, 2, {0x01}));
  EXPECT_EQ(calls, 1);  // cached, also when it failed
  EXPECT_EQ(doc(store)["sourceCount"], 2);
  EXPECT_TRUE(conflictKeys(store).empty());
}

TEST(InstanceInventoryStore, EmptyDocumentText) {
  InstanceInventoryStore store;
  // The constructor began period 1, so this reset makes the token 2. observingSince shows the wall
  // time, not the steady 5.
  store.resetAt(5, 1700000000000);
  // The text is compared whole, so member order counts too: the names are alphabetical.
  EXPECT_EQ(store.buildInstancingJson(),
            R"({"conflicts":[],"observingSince":1700000000000,"pgnCount":0,"resetToken":2,)"
            R"("schemaVersion":1,"sourceCount":0,"truncated":false})");
}

TEST(InstanceInventoryStore, DataConflictText) {
  InstanceInventoryStore store;
  // 0xE9 alone is not valid UTF-8. The document must carry the same Latin-1 character as the two
  // bytes C3 A9.
  store.setPgnNameLookup([](uint32_t) { return std::string("Fluid Level\xE9"); });
  // Sightings are dated by the steady time since this reset, modulo 2^32: 0xFFFFFF10 is 16 ms
  // after it and 0x100 is 512 ms after it. firstSeen is therefore 1000000 + 16 = 1000016, although
  // 0x100 is the smaller tick.
  store.resetAt(0xFFFFFF00u, 1000000);
  auto known = device(10, 0xAB, 3, 2);
  known.local = true;
  store.updateDevices({known, device(11, 0xCD, 4, 2)});
  // The second sighting comes after the 32-bit tick wrapped.
  store.recordObservation(127505, 11, InstanceKey{2, 1}, 0x100);
  // Address 10 is recorded after 11, yet the document lists the devices by address.
  store.recordObservation(127505, 10, InstanceKey{2, 1}, 0xFFFFFF10u);
  EXPECT_EQ(
      store.buildInstancingJson(),
      R"({"conflicts":[{"devices":[{"address":10,"dataInstances":[{"instance":2,"reference":1}],)"
      R"("deviceInstance":3,"function":"Gateway","known":true,"local":true,"manufacturer":)"
      R"("Pelorvane","model":"KDF-1","nameKey":"00000000000000AB","serial":"42",)"
      R"("systemInstance":2},{"address":11,"dataInstances":[{"instance":2,"reference":1}],)"
      R"("deviceInstance":4,"function":"Gateway","known":true,"local":false,"manufacturer":)"
      R"("Pelorvane","model":"KDF-1","nameKey":"00000000000000CD","serial":"42",)"
      R"("systemInstance":2}],"firstSeen":1000016,"instance":2,"key":"data-127505-2-2-r1",)"
      R"("kind":"dataInstance","pgn":127505,"pgnName":"Fluid Level)" "\xC3\xA9" R"(","reference":1,)"
      R"("severity":"high","systemInstance":2}],"observingSince":1000000,"pgnCount":1,)"
      R"("resetToken":2,"schemaVersion":1,"sourceCount":2,"truncated":false})");
}

TEST(InstanceInventoryStore, ConflictsByGroup) {
  struct Sighting {
    uint32_t pgn;
    uint8_t source;
    std::optional<InstanceKey> key;
  };
  struct Case {
    const char* what;
    std::vector<InstancingDeviceEntry> devices;
    std::vector<Sighting> sightings;
    std::vector<std::string> keys;
  };
  // A key starts with "data" for a shared data instance or "dev" for a shared device instance,
  // then gives PGN, system instance and the shared instance: "dev-130311-3-5" is device instance 5
  // within system instance 3.
  const Case cases[] = {
      {"other fluid types: none",
       {device(10, 1, 0, 0), device(11, 2, 1, 0)},
       {{127505, 10, InstanceKey{2, 1}}, {127505, 11, InstanceKey{2, 0}}},
       {}},
      {"other system instances: none",
       {device(10, 1, 0, 1), device(11, 2, 1, 2)},
       {{127488, 10, InstanceKey{0, {}}}, {127488, 11, InstanceKey{0, {}}}},
       {}},
      {"unknown sources count as system instance 0",
       {},
       {{127488, 10, InstanceKey{0, {}}}, {127488, 11, InstanceKey{0, {}}}},
       {"data-127488-0-0"}},
      {"one device instance without data instances: warning",
       {device(10, 1, 5, 3), device(11, 2, 5, 3)},
       {{130311, 10, {}}, {130311, 11, {}}},
       {"dev-130311-3-5"}},
      {"navigation data: info after the warnings",
       {device(10, 1, 5, 3), device(11, 2, 5, 3)},
       {{129025, 10, {}}, {129025, 11, {}}, {130311, 10, {}}, {130311, 11, {}}},
       {"dev-130311-3-5", "dev-129025-3-5"}},
      {"a PGN with data instances: high data conflict first, device conflict info",
       {device(10, 1, 5, 3), device(11, 2, 5, 3)},
       {{127488, 10, InstanceKey{1, {}}}, {127488, 11, InstanceKey{1, {}}}},
       {"data-127488-3-1", "dev-127488-3-5"}},
      {"one NAME at two addresses is one device",
       {device(10, 7, 5, 3), device(11, 7, 5, 3)},
       {{130311, 10, {}}, {130311, 11, {}}},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InstanceInventoryStore store;
    store.updateDevices(c.devices);
    // All sightings get the same time, so the expected order cannot come from when a conflict was
    // first seen.
    for (const Sighting& s : c.sightings) store.recordObservation(s.pgn, s.source, s.key, 1);
    EXPECT_EQ(conflictKeys(store), c.keys);
  }
}

TEST(InstanceInventoryStore, ATwoNameGroupListsEachNameOnce) {
  InstanceInventoryStore store;
  // Three addresses but two devices: NAME 7 sits at 10 and 11 and is shown by the lower one, and
  // 12 stands for NAME 8.
  store.updateDevices({device(10, 7, 5, 3), device(11, 7, 5, 3), device(12, 8, 5, 3)});
  for (uint8_t source : {10, 11, 12}) store.recordObservation(130311, source, {}, 1);
  const auto d = doc(store);
  ASSERT_EQ(d["conflicts"].size(), 1u);
  EXPECT_EQ(d["conflicts"][0]["devices"].size(), 2u);
  EXPECT_EQ(d["conflicts"][0]["devices"][0]["address"], 10);
  EXPECT_EQ(d["conflicts"][0]["devices"][1]["address"], 12);
}

TEST(InstanceInventoryStore, DevicesTheRefresherNoLongerListsAreDropped) {
  InstanceInventoryStore store;
  store.updateDevices({device(10, 1, 5, 3), device(11, 2, 5, 3), device(254, 3, 5, 3)});
  store.recordObservation(130311, 10, {}, 1);
  store.recordObservation(130311, 11, {}, 1);
  EXPECT_EQ(conflictKeys(store), std::vector<std::string>{"dev-130311-3-5"});
  // The device at 11 left the bus: its old entry must not keep the conflict alive.
  store.updateDevices({device(10, 1, 5, 3)});
  EXPECT_TRUE(conflictKeys(store).empty());
  // A reset keeps the devices.
  store.reset();
  // Puts 11 back before the second reset, so the conflict found at the end can only rest on device
  // entries that outlived that reset.
  store.updateDevices({device(10, 1, 5, 3), device(11, 2, 5, 3)});
  store.reset();
  // The reset cleared the sightings, so both sources must be seen again before they can conflict.
  store.recordObservation(130311, 10, {}, 1);
  store.recordObservation(130311, 11, {}, 1);
  EXPECT_EQ(conflictKeys(store).size(), 1u);
}

TEST(InstanceInventoryStore, TheKeyPastTheCapSetsTruncatedUntilReset) {
  InstanceInventoryStore store;
  for (uint32_t i = 0; i < InstanceInventoryStore::kMaxKeys; ++i) {
    // Each i gives a key of its own: i / 250 picks the PGN and i % 250 a source below the ignored
    // 254. The last, i = 8191, is PGN 127520 from source 191, which fills the store exactly to its
    // cap.
    store.recordObservation(127488 + i / 250, static_cast<uint8_t>(i % 250), {}, 1);
  }
  EXPECT_EQ(doc(store)["truncated"], false);
  store.recordObservation(127488, 0, {}, 2);  // already held: no harm
  EXPECT_EQ(doc(store)["truncated"], false);
  // PGN 130000 is outside the range filled above, so this is a new key, one more than the store
  // holds.
  store.recordObservation(130000, 1, {}, 3);
  const auto full = doc(store);
  EXPECT_EQ(full["truncated"], true);
  store.reset();
  const auto after = doc(store);
  EXPECT_EQ(after["truncated"], false);
  // Compared with the token read before the reset, so the check holds whatever count the store
  // started from.
  EXPECT_EQ(after["resetToken"], full["resetToken"].get<uint32_t>() + 1);
  EXPECT_EQ(after["sourceCount"], 0);
}

}  // namespace
}  // namespace Pelorvane
