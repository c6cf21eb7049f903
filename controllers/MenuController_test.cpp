/*
 * Compares the built menu model with a flat table of expected rows, then checks that built models
 * are independent and how submenus are attached. The first test walks groups and items in nested
 * loops while one index runs through the table, so an item that is added, missing or out of place
 * shows as a mismatch. The submenu test passes a lookup callback that answers by command id with
 * lists of different lengths.
 */
#include "controllers/MenuController.h"

#include <gtest/gtest.h>

namespace Pelorvane::Quayset {
namespace {

// One expected item, with its group's caption repeated on each row so that the nested model can be
// checked from a flat list. The tooltip is recorded only as present or absent, so its wording may
// change without touching the table.
struct Row {
  const char* group;
  int id;
  const char* caption;
  int image;
  bool hasTooltip;
  bool context;
  bool ribbon;
  const char* confirmCaption;
};

// The shell's ribbon and context menu as they must come out of the model.
const Row kExpected[] = {
    {"Device Firmware", 10005, "Change Firmware", 4, true, true, true, "Firmware Change"},
    {"Device Configuration", 10001, "Load from Device", 13, true, true, true, ""},
    {"Device Configuration", 10002, "Send to Device", 15, true, true, true, ""},
    {"Device Configuration", 10020, "Connect to Data Server", 4, false, false, false, ""},
    {"Device Configuration", 10021, "Preferred Src", 27, true, true, true, ""},
    {"Device Configuration", 10022, "Open config", 16, true, false, true, ""},
    {"Device Configuration", 10023, "Open configuration in web browser", 16, false, true, false,
     ""},
    {"Device Configuration", 10024, "Reboot Device", 12, true, true, true, "Reboot Device"},
    {"Document", 10000, "New Config", 0, true, false, true, ""},
    {"Document", 10003, "Load from File", 1, true, false, true, ""},
    {"Document", 10004, "Save to File", 2, true, false, true, ""},
};

TEST(MenuController, ModelHoldsTheThreeGroupsInOrder) {
  const AppMenuData model = MenuController::buildMenuModel();
  // Must stop the test on failure, because the lines below index groups 0 to 2.
  ASSERT_EQ(model.groups.size(), 3u);
  EXPECT_EQ(model.groups[0].caption, "Device Firmware");
  EXPECT_EQ(model.groups[1].caption, "Device Configuration");
  EXPECT_EQ(model.groups[2].caption, "Document");
  EXPECT_EQ(model.groups[0].items.size(), 1u);
  EXPECT_EQ(model.groups[1].items.size(), 7u);
  EXPECT_EQ(model.groups[2].items.size(), 3u);

  // Position in kExpected across all groups; it is not reset between them, so the 1 + 7 + 3 items
  // use up the 11 rows in order.
  size_t at = 0;
  for (const MenuGroup& group : model.groups) {
    for (const MenuItem& item : group.items) {
      // Stops before reading past the table when the model holds more items than expected.
      ASSERT_LT(at, std::size(kExpected));
      const Row& row = kExpected[at++];
      SCOPED_TRACE(row.id);
      EXPECT_EQ(group.caption, row.group);
      EXPECT_EQ(item.commandId, row.id);
      EXPECT_EQ(item.caption, row.caption);
      EXPECT_EQ(item.image, row.image);
      EXPECT_EQ(!item.tooltip.empty(), row.hasTooltip);
      EXPECT_EQ(item.context, row.context);
      EXPECT_EQ(item.ribbon, row.ribbon);
      EXPECT_EQ(item.confirmCaption, row.confirmCaption);
      // Confirmation text and caption go together: an item has both or neither.
      EXPECT_EQ(item.confirmText.empty(), item.confirmCaption.empty());
    }
  }
  // Catches a model that ends early, which the loop alone would pass.
  EXPECT_EQ(at, std::size(kExpected));
  EXPECT_EQ(model.groups[0].items[0].confirmText,
            "You are about to downgrade your device firmware and you may lose features. Do you "
            "want to proceed?");
  // Index 6 is the seventh item of the configuration group, command 10024.
  EXPECT_EQ(model.groups[1].items[6].confirmText,
            "This will reboot the selected device. Do you want to proceed?");
}

// Emptying one returned model must not reach the next caller's, so no group storage may be shared
// between calls.
TEST(MenuController, EveryCallGivesAnUntouchedCopy) {
  AppMenuData first = MenuController::buildMenuModel();
  first.groups.clear();
  EXPECT_EQ(MenuController::buildMenuModel().groups.size(), 3u);
}

TEST(MenuController, SubmenusAreAttachedOnlyForTwoOrMoreEntries) {
  // Already has a submenu of its own, to show when attachSubmenus keeps it and when it replaces
  // it.
  const ContextMenu kept{2, "Other", {{9, "kept", {}}}};
  const std::vector<ContextMenu> entries{
      {10005, "Change Firmware", {}}, {10024, "Reboot", {}}, kept};
  const std::vector<ContextMenu> versions{{10007, "2.500 (Latest)", {}}, {10008, "2.419", {}}};

  // Without a callback the entries come back unchanged.
  EXPECT_EQ(attachSubmenus(entries, nullptr), entries);

  const auto out = attachSubmenus(entries, [&](int id) -> std::vector<ContextMenu> {
    if (id == 10005) return versions;
    if (id == 10024) return {{10007, "only one", {}}};
    if (id == 2) return {};
    return {};
  });
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].submenu, versions);
  // A single entry offers no choice, so 10024 stays a plain command.
  EXPECT_TRUE(out[1].submenu.empty());
  EXPECT_EQ(out[2], kept);  // an empty list leaves the submenu it had
  // A longer list replaces a submenu already there.
  const auto replaced = attachSubmenus({kept}, [&](int) { return versions; });
  EXPECT_EQ(replaced[0].submenu, versions);
}

}  // namespace
}  // namespace Pelorvane::Quayset
