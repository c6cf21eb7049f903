/*
 * Checks the analogue list by composing whole images and reading them back, with a temporary gauge
 * folder holding one custom gauge. The first tests compare the written bytes and then a round trip
 * into a second, fresh tree. The others feed in records that must be ignored or only partly
 * applied, and check duplicate warnings, grouping and the tree dump.
 */
#include "configdb/DBEl_AnlgIns.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "configdb/DBAnlg.h"
#include "configdb/DBEl_AnlgIn.h"
#include "configdb/DBMemImage.h"
#include "configdb/DBRecordKeys.h"
#include "configdb/ImageBytes.h"
#include "configdb/TreeNode.h"
#include "configdb/testing/RecordWriter.h"
#include "configdb/testing/TreeImage.h"
#include "gauges/catalogue/Gauges.h"
#include "gauges/testing/GaugeHome.h"
#include "nmea/nmea2000/N2kDictionary.h"

namespace Pelorvane {
namespace {

using Testing::Bytes;
using Testing::operator+;

// An analogue tree holding only the "AnlgIns" list.
struct AnalogueTree {
  AnalogueTree() {
    list = new DBEl_AnlgIns(0, "AnlgIns", nullptr);
    root.add(list);
  }
  DBEl_AnlgIn& channel(uint32_t id) {
    for (DBEl_AnlgIn* c : list->channels()) {
      if (c->getId() == id) return *c;
    }
    // A wrong id ends the test here, as there is no channel a reference could be returned to.
    throw std::runtime_error("no such channel");
  }
  Bytes compose() {
    Testing::composeImage(image, root, kDbKindAnalogue, "Engine");
    // Copies only the used part, so the bytes stay valid when the tree composes again or goes
    // away.
    return Bytes(image.data(), image.data() + image.usedSize());
  }

  DBComponent root;
  DBEl_AnlgIns* list;
  DBMemImage image;
};

// The custom gauge file is in place before a test body builds its first tree, because SetUp runs
// ahead of each test.
class AnalogueInputs : public ::testing::Test {
 protected:
  void SetUp() override {
    home_.put("Sump.pvnj",
              R"({"rdt": 31, "points": [{"in": 0.5, "out": 0}, {"in": 4.5, "out": 10}]})");
  }
  Testing::GaugeHome home_;
};

// std::span has no equality operator, so records are compared as byte vectors.
Bytes span(const std::span<const uint8_t> bytes) { return Bytes(bytes.begin(), bytes.end()); }

// The key must name a gauge found under that rdt, since the lookup result is used directly.
Bytes gaugeRecord(uint32_t rdt, const std::string& key) {
  Gauges catalogue;
  catalogue.filterByRdt(rdt);
  uint32_t length = 0;
  const auto record = catalogue.findByKey(key)->toDeviceRecord(key, length);
  return Bytes(record.get(), record.get() + length);
}

Bytes i32s(std::initializer_list<int32_t> values) {
  Bytes out;
  for (int32_t v : values) Testing::putU32(out, static_cast<uint32_t>(v));
  return out;
}

TEST_F(AnalogueInputs, ChannelsWriteTheirRecordsInAscendingId) {
  AnalogueTree tree;
  const Bytes image = tree.compose();
  const DBAnlg access(image.data(), image.size(), kDbKindAnalogue);
  EXPECT_EQ(access.extraCount(), 0u);
  // Position in this array is also the record index: channel 6 is at 3, channel 14 at 7 and
  // channel 16 at 9.
  const uint32_t ids[] = {0, 4, 5, 6, 7, 8, 9, 14, 15, 16, 17, 18, 19};
  ASSERT_EQ(access.channelCount(), 13u);
  ASSERT_EQ(access.parameterCount(), 13u);
  for (uint8_t i = 0; i < 13; ++i) {
    const auto id = static_cast<uint8_t>(ids[i]);
    const uint8_t feed = id >= 14 ? 3 : 0;  // "Auto"
    // The last argument is the expected parameter index. It equals the channel's position because
    // each of these channels has exactly one record type.
    EXPECT_EQ(Bytes(access.channelRecord(i), access.channelRecord(i) + 8),
              Testing::channelRecord(id, feed, i))
        << "channel " << int{id};
  }
  // One sample for each form of data: none, pulse ratio, trigger level, a real gauge, and the 1 to
  // 1 placeholder of channel 16, which has no gauge by default.
  const struct {
    uint32_t index;
    Bytes record;
  } parameters[] = {
      {0, Testing::parameterRecord(6, 200, 0, kParamPlain)},
      {1, Testing::parameterRecord(36, 0, 0, kParamPulseRatio, i32s({60000, 4000, 0, 1}))},
      {2, Testing::parameterRecord(0, 1, 0, kParamPulseRatio, i32s({60000, 4000, 0, 1}))},
      {3, Testing::parameterRecord(0, 0, 0, kParamTriggerLevel,
                                   Bytes{0xFF, 0, 0xFD, 0} + i32s({5000, 50}))},
      {7, Testing::parameterRecord(37, 0, 255, kParamSenderGauge,
                                   gaugeRecord(37, tree.channel(14).gauge()->selectedGaugeKey()))},
      {9, Testing::parameterRecord(0, 0, 255, kParamSenderGauge, i32s({1, 1, 0, 1}))},
  };
  for (const auto& p : parameters) {
    // A record spans up to the next one, its alignment padding included.
    Bytes expected = p.record;
    // Rounds up to a multiple of 4 and fills with 0xFF: 30 bytes become 32, while 24 stay 24.
    expected.resize((expected.size() + 3) / 4 * 4, 0xFF);
    EXPECT_EQ(span(access.parameterRecordBytes(p.index)), expected) << "parameter " << p.index;
  }
  // All three analogue blocks were asked for offset tables; the empty one has none.
  DBSubRecord extras;
  // Stops the test on failure, because the checks after it read through extras.data.
  ASSERT_EQ(findSubRecord(image.data(), extras, kDbKeyAnalogueExtras, image.size()), 0);
  EXPECT_EQ(extras.offsets, nullptr);
  EXPECT_EQ(readLe32(extras.data - 4), 0u);
  EXPECT_EQ(readLe32(extras.data - 12), 16u);
}

TEST_F(AnalogueInputs, ApplyingTheImageRestoresEveryClient) {
  // The values differ from the initial ones, so a client that was not restored shows up as a
  // difference.
  AnalogueTree written;
  written.channel(0).instance()->setValue("7", true);
  written.channel(4).number()->setValue("12.5", true);
  DBEl_AnlgIn& seven = written.channel(7);
  seven.parameter()->setValue("Low Oil Level", true);
  seven.trigger()->setValue("Above", true);
  seven.number()->setValue("12.3", true);
  seven.instance()->setValue("2", true);
  DBEl_AnlgIn& tank = written.channel(14);
  // Set before the gauge and the reference, which are both built on this parameter.
  tank.parameter()->setValue("Fluid Level", true);
  tank.gauge()->selectByGaugeKey("EQ21_L_T_2");
  tank.reference()->setValue("Oil", true);
  tank.currentFeed()->setValue("High", true);
  tank.instance()->setValue("3", true);
  DBEl_AnlgIn& sump = written.channel(15);  // "Engine Oil Pressure"
  sump.gauge()->selectByGaugeKey("Sump");
  sump.currentFeed()->setValue("Off", true);
  written.channel(19).parameter()->setValue("Engine Boost Pressure", true);
  const Bytes image = written.compose();

  AnalogueTree fresh;
  fresh.list->applyImage(image.data(), image.size());
  // Clients are compared pairwise by position, which works because the same id gives the same
  // clients in the same order.
  for (DBEl_AnlgIn* channel : written.list->channels()) {
    DBEl_AnlgIn& other = fresh.channel(channel->getId());
    UiClients& a = channel->children();
    UiClients& b = other.children();
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
      // A reference without a value set is stored as its key, the 'null' value.
      if (a.at(i) == channel->reference()) {
        EXPECT_EQ(b.at(i)->selectedKey(), a.at(i)->selectedKey()) << channel->getId();
        continue;
      }
      EXPECT_EQ(b.at(i)->getValue(), a.at(i)->getValue())
          << channel->uiClient()->getName() << " " << a.at(i)->getName();
    }
  }
  // Shows that the sub id made the trip, which the parameter id in the header alone would not
  // carry.
  EXPECT_EQ(fresh.channel(7).parameter()->getSelectedParameterSub(), 3);
  // 12.5 is stored as 12500, read back as "12.500000" and shown with the two decimals of the
  // ratio.
  EXPECT_EQ(fresh.channel(4).number()->getValue(), "12.50");
  EXPECT_EQ(fresh.channel(14).gauge()->selectedGaugeKey(), "EQ21_L_T_2");
  EXPECT_EQ(fresh.channel(14).reference()->getValue(), "Oil");
  EXPECT_TRUE(fresh.channel(15).gauge()->getSelectedGauge()->isCustom());
  EXPECT_TRUE(fresh.list->usesCustomGauge());
  // The counter-check: a tree with initial values has no custom gauge selected.
  EXPECT_FALSE(AnalogueTree().list->usesCustomGauge());
}

// A device naming a custom gauge whose file this computer lacks must not come back with the
// catalogue's first gauge in its place: the name stays and the channel is reported.
TEST_F(AnalogueInputs, AGaugeThisComputerLacksKeepsItsNameAndIsReported) {
  AnalogueTree written;
  ASSERT_TRUE(written.channel(15).gauge()->selectByGaugeKey("Sump"));
  const Bytes image = written.compose();
  EXPECT_TRUE(written.list->missingGauges().empty());

  // Removed after composing and before the second tree is built, so the image names a gauge that
  // tree cannot find.
  std::filesystem::remove(home_.folder() / "Sump.pvnj");
  AnalogueTree fresh;
  fresh.list->applyImage(image.data(), image.size());
  SelectGauge& sump = *fresh.channel(15).gauge();
  EXPECT_EQ(sump.getValue(), "Sump");
  // The name is kept as text only; no gauge object stands behind it.
  EXPECT_EQ(sump.getSelectedGauge(), nullptr);
  EXPECT_EQ(sump.missingGauge(), "Sump");
  EXPECT_EQ(sump.itemText(sump.itemCount() - 1), "Sump") << "the list shows what is named";
  // Channel 15 is reported under its display name, "G2".
  EXPECT_EQ(fresh.list->missingGauges(), (std::vector<MissingGauge>{{"G2", "Sump"}}));

  // Choosing a gauge that is there ends it.
  sump.setValue(sump.itemText(0), true);
  EXPECT_EQ(sump.missingGauge(), "");
  EXPECT_TRUE(fresh.list->missingGauges().empty());
}

TEST_F(AnalogueInputs, RecordsThatNameAnotherChannelOrRunPastTheirBytesAreIgnored) {
  // Channel 14's record must carry 22 in its second byte.
  const Bytes wrongByte = Testing::image(
      kDbKindAnalogue, "Engine",
      {Testing::block(kDbKeyAnalogueChannels, {Bytes{14, 23, 0xFF, 0xFF, 0xFF, 2, 0xFF, 0}}, true),
       Testing::block(
           kDbKeyAnalogueParameters,
           {Testing::parameterRecord(45, 9, 4, kParamSenderGauge, gaugeRecord(45, "EQ21_L_T_2"))},
           true)});
  AnalogueTree tree;
  // The stored record has parameter 45 and instance 9, so either one showing up on the channel
  // would mean the mismatched record had been applied.
  const std::string before = tree.channel(14).parameter()->getValue();
  tree.list->applyImage(wrongByte.data(), wrongByte.size());
  EXPECT_EQ(tree.channel(14).parameter()->getValue(), before);
  EXPECT_EQ(tree.channel(14).instance()->getValue(), "0");

  // A gauge name longer than what is left of the image is not read.
  Bytes gauge = gaugeRecord(45, "EQ21_L_T_2");
  // Overwrites the length of the gauge name with 255, far more than the image has left.
  gauge[26] = 255;
  const Bytes longName = Testing::image(
      kDbKindAnalogue, "Engine",
      {Testing::block(kDbKeyAnalogueChannels, {Testing::channelRecord(14, 2, 0)}, true),
       Testing::block(kDbKeyAnalogueParameters,
                      {Testing::parameterRecord(45, 9, 4, kParamSenderGauge, gauge)}, true)});
  const size_t used = readLe32(longName.data() + 4);
  // A heap block of exactly the used size leaves no spare bytes behind the image, so a memory
  // checker can notice a read past its end.
  const auto exact = std::make_unique<uint8_t[]>(used);
  std::memcpy(exact.get(), longName.data(), used);
  AnalogueTree other;
  other.list->applyImage(exact.get(), used);
  DBEl_AnlgIn& tank = other.channel(14);
  // The header and the channel record are still applied: instance 9, feed key 2 for "High" and
  // reference key 4 for "Oil". Only the gauge, whose name could not be read, stays at its default.
  EXPECT_EQ(tank.parameter()->getValue(), "Fluid Level");
  EXPECT_EQ(tank.instance()->getValue(), "9");
  EXPECT_EQ(tank.gauge()->getValue(), tank.gauge()->itemText(0));  // unchanged default
  EXPECT_EQ(tank.currentFeed()->getValue(), "High");
  EXPECT_EQ(tank.reference()->getValue(), "Oil");
}

TEST_F(AnalogueInputs, ChannelsReportingTheSameValueAreWarned) {
  AnalogueTree tree;
  // No reference clients: one warning each.
  tree.channel(6).parameter()->setValue("Check Engine", true);
  tree.channel(7).parameter()->setValue("Check Engine", true);
  // No explicit re-evaluation is needed here: setting the parameter has already updated both
  // channels.
  EXPECT_EQ(tree.channel(6).uiClient()->getWarnings(), 1);
  EXPECT_EQ(tree.channel(7).parameter()->getWarnings(), 1);
  EXPECT_EQ(tree.channel(8).uiClient()->getWarnings(), 0);
  // Another instance resolves it.
  tree.channel(7).instance()->setValue("1", true);
  // Checked on channel 6 although channel 7 was changed, as the warning has to go on both sides.
  EXPECT_EQ(tree.channel(6).uiClient()->getWarnings(), 0);

  // Reference clients both on the null reference: two each.
  tree.channel(16).parameter()->setValue("Engine Oil Pressure", true);
  tree.channel(16).acknowledgeWarnings();
  // One for the null reference and one for the equal references.
  EXPECT_EQ(tree.channel(15).uiClient()->getWarnings(), 2);
  EXPECT_EQ(tree.channel(16).reference()->getWarnings(), 2);
  // The sum over the channels: 2 each from 15 and 16, and nothing left from 6 and 7.
  EXPECT_EQ(tree.list->getWarnings(), 4);
}

TEST_F(AnalogueInputs, ChannelsAreGroupsOfTheirClients) {
  AnalogueTree tree;
  std::vector<std::string> names;
  for (size_t i = 0; i < tree.list->children().size(); ++i) {
    names.push_back(tree.list->children().at(i)->getName());
  }
  // The order is that of populate, not of the ids: channel 0 first, then 14 to 19, 6 to 9, and 4
  // and 5.
  EXPECT_EQ(names, (std::vector<std::string>{"BAT", "G1", "G2", "G3", "G4", "G5", "G6", "A1", "A2",
                                             "A3", "A4", "T1", "T2"}));
  DBEl_AnlgIn& seven = tree.channel(7);
  EXPECT_TRUE(seven.uiClient()->isGroup());
  std::vector<std::string> clients;
  for (size_t i = 0; i < seven.children().size(); ++i) {
    clients.push_back(seven.children().at(i)->getControlName());
  }
  EXPECT_EQ(clients, (std::vector<std::string>{"Instance_7", "Parameter_7", "Trigger_7",
                                               "Level (Volts)_7"}));
  // Any name other than "AnlgIns" leaves the list without channels.
  DBEl_AnlgIns renamed(0, "Other", nullptr);
  EXPECT_EQ(renamed.childCount(), 0u);
  tree.list->populate();  // a refill leaves no client of the old channels listed
  // Still 13 and not 26, because populate clears the UI list before it adds the new channels.
  EXPECT_EQ(tree.list->children().size(), 13u);

  TreeNode node;
  tree.channel(14).dumpTree(node);
  EXPECT_EQ(node.text(), "Channel_id 14");
  std::vector<std::string> lines;
  for (const TreeNode& line : node.children()) lines.push_back(line.text());
  ASSERT_EQ(lines.size(), 7u);
  // The last three lines are the ones the channel adds itself, after those of its base class.
  EXPECT_EQ(lines[4], "Enabled : False");
  EXPECT_EQ(lines[5], std::string("Repository ") + getRepositoryDataType(37)->name);
  EXPECT_EQ(lines[6], "rdt_: 37");
}

}  // namespace
}  // namespace Pelorvane
