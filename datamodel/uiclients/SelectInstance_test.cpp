/*
 * Exercises the instance list and the reference value list against a real parameter, because both
 * take their limits or items from it. Each test builds a Channel, changes the parameter and then
 * checks what its two dependants report. Order matters in these checks: a new parameter moves the
 * instance's maximum at once, while the stored instance is corrected only by a later setValue().
 */
#include "datamodel/uiclients/SelectInstance.h"

#include <gtest/gtest.h>

#include "datamodel/testing/UiTestClients.h"
#include "datamodel/uiclients/SelectParameter.h"
#include "datamodel/uiclients/SelectRefVal.h"

namespace Pelorvane {
namespace {

using Testing::RecordingReflect;

// A tank or engine channel's parameter with its instance and reference clients.
struct Channel {
  explicit Channel(int32_t number) : parameter("Parameter", number, nullptr) {}
  SelectParameter parameter;
  // The parameter has to stay declared above the two clients: members are initialised in
  // declaration order, and both read its channel number and keep its address.
  SelectInstance instance{"Instance", parameter.channel(), &parameter, nullptr};
  SelectRefVal reference{"Reference", parameter.channel(), &parameter, nullptr};
};

TEST(SelectInstance, KeepsTheValueWithinTheParametersRange) {
  const struct {
    const char* parameter;
    const char* typed;
    const char* stored;
    int32_t key;
  } cases[] = {
      {"Engine Temperature", "200", "200", 200},
      {"Engine Temperature", "252", "252", 252},
      {"Engine Temperature", "300", "252", 252},
      {"Engine Temperature", "-1", "252", 252},
      {"Engine Temperature", "99999999999", "252", 252},
      {"Engine Temperature", "abc", "abc", 0},  // reads as 0: in range, kept as typed
      {"Engine Temperature", " 7 tanks", " 7 tanks", 7},
      {"Fluid Level", "20", "15", 15},
      {"Fluid Level", "15", "15", 15},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.parameter) + " / " + c.typed);
    // A fresh channel for each case, so neither the parameter nor the value of the case before can
    // influence the result.
    Channel channel(14);
    // The parameter goes first so that its maximum is in force when the text arrives: with "Fluid
    // Level" selected, "20" is above 15 and is stored as "15".
    channel.parameter.setValue(c.parameter, false);
    channel.instance.setValue(c.typed, true);
    EXPECT_EQ(channel.instance.getValue(), c.stored);
    EXPECT_EQ(channel.instance.selectedKey(), c.key);
  }
}

TEST(SelectInstance, FollowsTheParameterWithoutTouchingTheValue) {
  Channel channel(14);
  EXPECT_EQ(channel.instance.getValue(), "0");
  EXPECT_EQ(channel.instance.getControlName(), "Instance_14");
  // Both ends count: 252 - 0 + 1.
  EXPECT_EQ(channel.instance.itemCount(), 253u);
  RecordingReflect watcher;
  channel.instance.addObserver(&watcher);
  channel.instance.setValue("200", true);
  channel.parameter.setValue("Fluid Level", true);
  EXPECT_EQ(channel.instance.maximum(), 15);
  // One notification comes from setValue("200"), the other from the parameter's change.
  EXPECT_EQ(watcher.reflects, 2);  // the instance re-publishes after the parameter changes
  EXPECT_EQ(channel.instance.getValue(), "200");  // until the next setValue
  ASSERT_EQ(channel.instance.itemCount(), 16u);
  EXPECT_EQ(channel.instance.itemText(0), "0");
  EXPECT_EQ(channel.instance.itemText(15), "15");
  EXPECT_EQ(channel.instance.itemText(16), "");
  EXPECT_EQ(channel.instance.maxStringLength(), 3u);
  // An empty text leaves the old value standing, even though 200 is now above the maximum of 15.
  // The "16" that follows is a real number out of range and so is replaced.
  channel.instance.setValue("", true);
  EXPECT_EQ(channel.instance.getValue(), "200");
  channel.instance.setValue("16", true);
  EXPECT_EQ(channel.instance.getValue(), "15");
}

TEST(SelectRefVal, OffersTheDataTypesValueSetOnly) {
  Channel channel(16);  // starts on "Channel Off": no value set
  SelectRefVal& ref = channel.reference;
  EXPECT_EQ(ref.getControlName(), "RefVal_16");
  EXPECT_EQ(ref.getValue(), "Channel Off");  // the parameter's text until something is chosen
  EXPECT_FALSE(ref.isVisible());
  ASSERT_EQ(ref.itemCount(), 1u);
  EXPECT_EQ(ref.itemText(0), "Null Reference Type ");
  EXPECT_EQ(ref.selectedKey(), 255);
  ref.selectByKey(3, true);
  EXPECT_EQ(ref.getValue(), "Special 'Null' reference detail value");
  EXPECT_EQ(ref.selectedKey(), 255);

  RecordingReflect watcher;
  ref.addObserver(&watcher);
  channel.parameter.setValue("Fluid Level", true);
  EXPECT_EQ(watcher.reflects, 1);
  EXPECT_TRUE(ref.isVisible());
  ASSERT_EQ(ref.itemCount(), 7u);
  EXPECT_EQ(ref.itemText(0), "Fuel");
  EXPECT_EQ(ref.itemText(6), "Fuel (Gasoline)");
  EXPECT_EQ(ref.itemText(7), "");
  EXPECT_EQ(ref.maxStringLength(), 20u);  // "Black Water (Sewage)"
  ref.selectByKey(5, true);
  EXPECT_EQ(ref.getValue(), "Black Water (Sewage)");
  ref.setValue("Oil", true);
  EXPECT_EQ(ref.selectedKey(), 4);
  ref.selectByKey(9, true);  // no such value: unchanged
  EXPECT_EQ(ref.getValue(), "Oil");
  ref.setValue("Olive Oil", true);
  // Containing the text of an item is not enough: "Olive Oil" does not get the key 4 of "Oil".
  EXPECT_EQ(ref.selectedKey(), 0);
}

}  // namespace
}  // namespace Pelorvane
