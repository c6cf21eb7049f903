/*
 * Checks the entries offered per channel number, the naming of ids and bits, and the ways to
 * select an entry and read it back. Most cases go in by one route and out by another, for example
 * selecting by id and reading the text, so that the list, the names and the lookup have to agree.
 * Recording observers and a parent client show which calls notify and which ones reach the parent
 * as acknowledged.
 */
#include "datamodel/uiclients/SelectParameter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datamodel/testing/UiTestClients.h"
#include "nmea/nmea2000/N2kDictionary.h"

namespace Pelorvane {
namespace {

using Testing::ItemsClient;
using Testing::RecordingReflect;

TEST(SelectParameter, EachChannelStartsOnItsInitialEntry) {
  const struct {
    int32_t channel;
    const char* initial;
    uint64_t entries;
  } cases[] = {
      {14, "Engine Temperature", 11}, {15, "Engine Oil Pressure", 11}, {16, "Channel Off", 11},
      {19, "Channel Off", 11},        {4, "Engine Speed, RPM", 2},     {5, "Channel Off", 2},
      {0, "Battery Voltage", 3},      {3, "Battery Voltage", 3},       {12, "Battery Voltage", 3},
      {6, "Channel Off", 30},         {9, "Channel Off", 30},          {10, "Channel Off", 3},
      {11, "Channel Off", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.channel);
    SelectParameter parameter("Parameter", c.channel, nullptr);
    EXPECT_EQ(parameter.getValue(), c.initial);
    EXPECT_EQ(parameter.itemCount(), c.entries);
    EXPECT_EQ(parameter.getControlName(), "Parameter_" + std::to_string(c.channel));
    EXPECT_TRUE(parameter.isVisible());
  }
}

TEST(SelectParameter, NamesEntriesByDataTypeOrStatusBit) {
  const struct {
    int32_t id;
    uint8_t bit;
    const char* name;
  } cases[] = {
      {0, 255, "Channel Off"},
      {6, 255, "Battery Voltage"},
      {24, 255, "Engine Alternator Potential"},
      {25, 255, "Engine Boost Pressure"},
      {26, 255, "Engine Coolant Pressure"},
      {29, 255, "Engine Fuel Pressure"},
      {31, 255, "Engine Oil Pressure"},
      {32, 255, "Engine Oil Temperature"},
      {36, 255, "Engine Speed, RPM"},
      {37, 255, "Engine Temperature"},
      {38, 255, "Engine Tilt/Trim"},
      {45, 255, "Fluid Level"},
      {98, 255, "Transmission Oil Pressure"},
      {99, 255, "Transmission Oil Temperature"},
      {27, 0, "Check Engine"},
      {27, 15, "Engine Emergency Stop Mode"},
      {28, 7, "Engine Shutting Down"},
      {28, 15, "Engine Reserved Bit 15"},
      {96, 4, "Transmission Sail Drive"},
      {96, 15, "Transmission Reserved Bit 15"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SelectParameter::parameterName(c.id, c.bit), c.name) << c.id << "/" << int{c.bit};
  }
  // A status word without a bit is named as its data type.
  EXPECT_EQ(SelectParameter::parameterName(27, 16), repositoryDataTypeName(27));
  // 16 in the check above is the first bit past the name tables, and 255 is kNoBit; both fall
  // through to the dictionary.
  EXPECT_EQ(SelectParameter::parameterName(28, 255), repositoryDataTypeName(28));
}

TEST(SelectParameter, SwitchChannelsOfferStatusBits) {
  SelectParameter parameter("Parameter", 7, nullptr);
  std::vector<std::string> texts;
  for (uint64_t i = 0; i < parameter.itemCount(); ++i) texts.push_back(parameter.itemText(i));
  ASSERT_EQ(texts.size(), 30u);
  EXPECT_EQ(texts[0], "Channel Off");
  EXPECT_EQ(texts[1], "Check Engine");
  EXPECT_EQ(texts[16], "Engine Emergency Stop Mode");
  // The second status word starts after "Channel Off" and 16 bits, at 1 + 16 = 17, and the third
  // after 8 more, at 25.
  EXPECT_EQ(texts[17], "Warning Level 1");
  EXPECT_EQ(texts[24], "Engine Shutting Down");
  EXPECT_EQ(texts[25], "Check Transmission");
  EXPECT_EQ(texts[29], "Transmission Sail Drive");
  EXPECT_EQ(parameter.itemText(30), "");

  parameter.setValue("Low Oil Level", true);
  EXPECT_EQ(parameter.getSelectedParameterId(), 27);
  // "Low Oil Level" is the fourth name of its table, hence bit 3.
  EXPECT_EQ(parameter.getSelectedParameterSub(), 3);
  parameter.selectByIdAndSub(96, 2);
  EXPECT_EQ(parameter.getValue(), "Transmission Low Oil Pressure");
  // Bit 7 does have a name, but the list stops at bit 4 for this id, so the search finds no entry
  // and the value stays.
  parameter.selectByIdAndSub(96, 7);  // not offered on this channel
  EXPECT_EQ(parameter.getValue(), "Transmission Low Oil Pressure");
  // Eight entries share id 28; the first of them, bit 0, is taken.
  parameter.selectById(28);
  EXPECT_EQ(parameter.getValue(), "Warning Level 1");
}

TEST(SelectParameter, SelectionByIdAndComparison) {
  ItemsClient channel({"x"});
  SelectParameter parameter("Parameter", 14, &channel);
  // Channel 15 starts on id 31 and channel 14 on 37, so the two differ until the first is moved to
  // 31.
  SelectParameter other("Parameter", 15, nullptr);
  RecordingReflect watcher;
  parameter.addObserver(&watcher);

  EXPECT_EQ(parameter.getSelectedParameterId(), 37);
  EXPECT_FALSE(parameter.sameSelection(other));
  parameter.selectById(31);
  EXPECT_EQ(parameter.getValue(), "Engine Oil Pressure");
  EXPECT_EQ(parameter.getSelectedParameterSub(), SelectParameter::kNoBit);
  EXPECT_TRUE(parameter.sameSelection(other));
  EXPECT_EQ(watcher.reflects, 1);

  parameter.selectById(36);  // not offered on channel 14
  EXPECT_EQ(parameter.getValue(), "Engine Oil Pressure");
  // Still 1: an id that is not offered neither changes the value nor notifies.
  EXPECT_EQ(watcher.reflects, 1);

  // selectById does not acknowledge; a plain acknowledged selection goes to the channel.
  channel.setWarnings(2);
  parameter.selectById(45);
  // The warnings act as a marker on the parent: they survive the unacknowledged selection and are
  // cleared by the acknowledged one below.
  EXPECT_EQ(channel.getWarnings(), 2);
  parameter.setValue("Engine Tilt/Trim", true);
  EXPECT_EQ(channel.getWarnings(), 0);

  // A valid name on channel 4, but channel 14 has no such entry. The lookup then returns 0 for the
  // bit as well, not the kNoBit that "Channel Off" would give.
  parameter.setValue("Engine Speed, RPM", true);  // no entry of this channel
  EXPECT_EQ(parameter.getSelectedParameterId(), 0);
  EXPECT_EQ(parameter.getSelectedParameterSub(), 0);
}

TEST(SelectParameter, PassesANotificationOnToItsFollowers) {
  SelectParameter parameter("Parameter", 14, nullptr);
  RecordingReflect follower;
  parameter.addObserver(&follower);
  // No value changes here: the call alone must reach the follower, exactly once.
  parameter.reflect();
  EXPECT_EQ(follower.reflects, 1);
}

}  // namespace
}  // namespace Pelorvane
