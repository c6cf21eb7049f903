/*
 * Covers the plain choice list, the baud rate and P-code lists that follow a button, and the
 * button and progress bar themselves. The follower tests share GatewaySettings, which wires the
 * button to both lists and puts a recording observer behind each list. A value set on the button
 * thus travels through a list to its watcher, and the change in the watcher's count shows whether
 * the list made a selection.
 */
#include "datamodel/uiclients/SelectListGeneric.h"

#include <gtest/gtest.h>

#include <memory>

#include "datamodel/testing/UiTestClients.h"
#include "datamodel/uiclients/SelectButton.h"
#include "datamodel/uiclients/SelectFollowers.h"
#include "datamodel/uiclients/SelectProgress.h"

namespace Pelorvane {
namespace {

using Testing::RecordingReflect;

TEST(SelectListGeneric, BuildsFromItemsAndSelectsByKey) {
  SelectListGeneric list("Trigger", 7);
  EXPECT_EQ(list.getControlName(), "Trigger_7");
  EXPECT_EQ(list.getName(), "Trigger");
  EXPECT_EQ(list.getValue(), "");
  // The constructor has already called setVisible(true), yet a list with no items reports itself
  // hidden; it shows once items are present.
  EXPECT_FALSE(list.isVisible());

  RecordingReflect observer;
  list.addObserver(&observer);
  list.addItem("Below", 0);
  EXPECT_EQ(list.getValue(), "Below");
  list.addItem("Above", 1);
  // Same text as the item before but another key, so that the lookup by text below has two
  // candidates.
  list.addItem("Above", 9);
  EXPECT_EQ(list.getValue(), "Below");
  EXPECT_EQ(observer.reflects, 3);  // every addItem re-selects the first item
  EXPECT_TRUE(list.isVisible());
  EXPECT_EQ(list.maxStringLength(), 5u);

  list.selectByKey(1, false);
  EXPECT_EQ(list.getValue(), "Above");
  EXPECT_EQ(list.selectedKey(), 1);  // equal texts: the first one's key
  list.selectByKey(4, true);
  EXPECT_EQ(list.getValue(), "Above");
  // Three notifications from addItem() and one from selectByKey(1); the unknown key 4 adds none.
  EXPECT_EQ(observer.reflects, 4);
  list.setValue("Sideways", false);
  EXPECT_EQ(list.selectedKey(), 0);
  // Three items were added, so index 3 is the first one past the end.
  EXPECT_EQ(list.itemText(3), "");
  EXPECT_EQ(SelectListGeneric("Current Feed").getControlName(), "Current Feed");
}

// The gateway document's button and the two lists that follow it.
struct GatewaySettings {
  // Declared before the lists because they are given its address.
  SelectButton base{"Choose a new base configuration", 0};
  SelectBaudRate baud{"Serial Baud Rate", &base};
  SelectPCodes pcodes{"ZVR P-Codes", &base};
  RecordingReflect baudWatcher;
  RecordingReflect pcodeWatcher;

  GatewaySettings() {
    Testing::addGatewayListItems(baud, pcodes);
    base.addObserver(&baud);
    base.addObserver(&pcodes);
    baud.addObserver(&baudWatcher);
    pcodes.addObserver(&pcodeWatcher);
    // The starting selections come after the items are filled in, as adding an item selects the
    // first one again. They are also what the "0" and "zero" cases expect to find unchanged.
    baud.selectByKey(115200, true);
    pcodes.selectByKey(2, true);
  }
};

TEST(SelectFollowers, FollowTheBaseConfiguration) {
  const struct {
    const char* button;
    const char* baud;
    const char* pcodes;
  } cases[] = {
      {"5", " 38400", " Permanently enabled"},
      {"4", " 38400", " Permanently enabled"},
      {"7", " 38400", " Permanently enabled"},
      {"3", " 4800", " Permanently disabled"},
      {"8", " 4800", " Permanently disabled"},
      {"2", " 4800", " Permanently disabled"},
      {"0", " 115200", " Temporarily active for Quayset"},
      {"zero", " 115200", " Temporarily active for Quayset"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    GatewaySettings s;
    // The selections in the GatewaySettings constructor have already reached the watchers, so only
    // the difference from here on counts.
    const int baudBefore = s.baudWatcher.reflects;
    const int pcodesBefore = s.pcodeWatcher.reflects;
    s.base.setValue(c.button, true);
    EXPECT_EQ(s.baud.getValue(), c.baud);
    EXPECT_EQ(s.pcodes.getValue(), c.pcodes);
    // A follower that selects tells its own listeners (the transmit-load estimate) in turn.
    const int told = std::string(c.baud) == " 115200" ? 0 : 1;
    EXPECT_EQ(s.baudWatcher.reflects - baudBefore, told);
    EXPECT_EQ(s.pcodeWatcher.reflects - pcodesBefore, told);
  }
}

TEST(SelectFollowers, DefaultItemIsKeyZero) {
  GatewaySettings s;
  s.baud.selectDefaultItem();
  s.pcodes.selectDefaultItem();
  EXPECT_EQ(s.baud.getValue(), " 115200");  // no baud rate has key 0
  // The setup had chosen key 2, so this text proves that the default really was selected, while
  // the baud rate merely kept its value.
  EXPECT_EQ(s.pcodes.getValue(), " Permanently disabled");
}

TEST(SelectButton, KeyIsTheLeadingInteger) {
  const struct {
    // Reading stops at the first character that is no digit, leading blanks and a sign are
    // accepted, text without a number gives 0, and a number too large for int32_t ends at
    // 2147483647.
    const char* value;
    int32_t key;
  } cases[] = {{"12abc", 12}, {"abc", 0}, {"  -3", -3}, {"+8", 8}, {"99999999999", 2147483647}};
  SelectButton button("Choose a new base configuration", 6);
  EXPECT_EQ(button.getValue(), "6");
  EXPECT_EQ(button.getUiType(), kUiButton);
  EXPECT_FALSE(button.showsLabels());
  // Equal to the length of the button's name, not of its value "6".
  EXPECT_EQ(button.maxStringLength(), 31u);
  EXPECT_TRUE(button.isVisible());
  for (const auto& c : cases) {
    button.setValue(c.value, true);
    EXPECT_EQ(button.selectedKey(), c.key) << c.value;
  }
  // A button has no items to choose from by key, so the last text set in the loop stays.
  button.selectByKey(4, true);
  EXPECT_EQ(button.getValue(), "99999999999");
}

TEST(SelectProgress, HoldsItsRangeAndTextValue) {
  SelectProgress progress("Estimated NMEA 0183 Transmit Load", 3, 0, 200);
  EXPECT_EQ(progress.getUiType(), kUiProgressBar);
  EXPECT_EQ(progress.getMin(), 0);
  EXPECT_EQ(progress.getMax(), 200);
  EXPECT_EQ(progress.getValue(), "3");
  EXPECT_EQ(progress.getControlName(), "Estimated NMEA 0183 Transmit Load");
  EXPECT_EQ(progress.maxStringLength(), 1u);
  EXPECT_TRUE(progress.isVisible());
  // The key stays 0 although the value reads "3".
  EXPECT_EQ(progress.selectedKey(), 0);
}

}  // namespace
}  // namespace Pelorvane
