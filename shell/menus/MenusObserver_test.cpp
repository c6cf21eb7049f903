/*
 * Drives the observer with the real menu model and with small hand-made ones, against a panel host
 * that only records what it is asked for. The fixture connects the recorder before any model is
 * sent, so each test can compare panels, buttons, command objects and context entries afterwards.
 * Message boxes go to a recorder too, so no window is opened. The last test leaves the observer
 * out and checks the command objects straight from their factory.
 */
#include "shell/menus/MenusObserver.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "shell/menus/AppCommands.h"
#include "shell/menus/DeviceRepresentation.h"
#include "shell/testing/MessageBoxRecorder.h"

namespace Pelorvane::Quayset {
namespace {

using ::testing::ElementsAre;
using ::testing::Pair;

struct RecordedButton : IMenuButton {
  MenuButtonSpec spec;
  std::vector<std::pair<int, std::string>> items;
  // Starts true, so a button that was never given items counts as one that runs its own command.
  bool runsCommand = true;
  void setSubItems(const std::vector<std::pair<int, std::string>>& subItems,
                   bool runs) override {
    items = subItems;
    runsCommand = runs;
  }
};

// A ribbon category that keeps panels and buttons as plain records.
struct RecordedCategory : IMenuPanelHost {
  std::vector<std::string> panels;
  // Held by pointer because addButton hands out raw pointers, which must stay valid when the
  // vector grows.
  std::vector<std::pair<int, std::unique_ptr<RecordedButton>>> buttons;  // panel, button
  int addPanel(const std::string& title) override {
    panels.push_back(title);
    // The number is the index in panels: the first title gets 0, the next 1, as the interface's
    // numbering in order of adding requires.
    return static_cast<int>(panels.size()) - 1;
  }
  IMenuButton* addButton(int panel, const MenuButtonSpec& spec) override {
    auto button = std::make_unique<RecordedButton>();
    button->spec = spec;
    buttons.emplace_back(panel, std::move(button));
    return buttons.back().second.get();
  }
};

class MenusObserverTest : public ::testing::Test {
 protected:
  // Both are set before any model is sent: the host is needed to make buttons, and the hint
  // provider is copied into each spec as its button is made.
  void SetUp() override {
    observer.setCategory(&category);
    observer.setHintProvider([](int id) { return "hint " + std::to_string(id); });
  }
  // Declared before the observer, so it is destroyed after it; the observer keeps only a raw
  // pointer to it.
  RecordedCategory category;
  MenusObserver observer;
};

TEST_F(MenusObserverTest, ModelBecomesPanelsButtonsObjectsAndContextEntries) {
  observer.onMenusChanged(MenuController::buildMenuModel());

  EXPECT_THAT(category.panels,
              ElementsAre("Device Firmware", "Device Configuration", "Document"));
  // Flattened into tuples because a spec holds a std::function, which cannot be compared with
  // another.
  std::vector<std::tuple<int, int, std::string, int, std::string>> buttons;
  for (const auto& [panel, button] : category.buttons) {
    buttons.emplace_back(panel, button->spec.commandId, button->spec.caption, button->spec.image,
                         button->spec.tooltip);
  }
  using B = std::tuple<int, int, std::string, int, std::string>;
  // The leading number is the panel index, so 0 is Device Firmware, 1 Device Configuration and 2
  // Document. The order is that of the model, not of the ids.
  EXPECT_THAT(buttons,
              ElementsAre(B{0, 10005, "Change Firmware", 4,
                            "Change device firmware to a selected version"},
                          B{1, 10001, "Load from Device", 13,
                            "Load current configuration from selected device"},
                          B{1, 10002, "Send to Device", 15,
                            "Send active device configuration to a selected device"},
                          B{1, 10021, "Preferred Src", 27, "Set preferred source address"},
                          B{1, 10022, "Open config", 16, "Open configuration in web browser"},
                          B{1, 10024, "Reboot Device", 12, "Reboot selected device"},
                          B{2, 10000, "New Config", 0,
                            "Create a new configuration based on a pre-set default"},
                          B{2, 10003, "Load from File", 1,
                            "Load a previously saved device configuration"},
                          B{2, 10004, "Save to File", 2,
                            "Save active device configuration to a file"}));
  // Each button asks the hint provider for its own id.
  EXPECT_EQ(category.buttons[0].second->spec.hint(10005), "hint 10005");

  // The three Document commands are ribbon only, and 10023 appears here in place of 10022, which
  // has just a button.
  std::vector<int> context;
  for (const auto& entry : observer.getContextMenus()) context.push_back(entry.commandId);
  EXPECT_THAT(context, ElementsAre(10005, 10001, 10002, 10021, 10023, 10024));

  // 10020 is on neither the ribbon nor the context menu, yet commands reach it.
  ASSERT_TRUE(observer.getAppMenus().contains(10020));
  // A command without a button still has an object, so it can be run and asked about by id.
  EXPECT_EQ(observer.getAppMenus().at(10020)->getButton(), nullptr);
  EXPECT_TRUE(observer.isAvailable(10020));
  // 10022 and 10023 are two objects of one class.
  EXPECT_NE(observer.getAppMenus().at(10022), observer.getAppMenus().at(10023));
  EXPECT_NE(observer.getAppMenus().at(10022)->getButton(), nullptr);
  EXPECT_EQ(observer.getAppMenus().at(10023)->getButton(), nullptr);

  // The concrete class is needed to reach the confirmation caption, which differs from the
  // button's caption, "Change Firmware".
  auto* upgrade = dynamic_cast<AppUpgradeMenu*>(observer.getAppMenus().at(10005).get());
  ASSERT_NE(upgrade, nullptr);
  EXPECT_EQ(upgrade->confirmCaption(), "Firmware Change");
}

TEST_F(MenusObserverTest, UnknownIdCreatesNothingAndTheNextItemsStillDo) {
  // Both items ask for a button and a context entry, so the missing 4711 shows that a command
  // without a class gets neither.
  AppMenuData model{{{"Group",
                      {{4711, "Unknown", 3, "tip", true, true, "", ""},
                       {10024, "Reboot Device", 12, "Reboot selected device", true, true, "", ""}}}}};
  observer.onMenusChanged(model);
  EXPECT_FALSE(observer.getAppMenus().contains(4711));
  EXPECT_TRUE(observer.getAppMenus().contains(10024));
  ASSERT_EQ(category.buttons.size(), 1u);
  EXPECT_EQ(category.buttons[0].second->spec.commandId, 10024);
  // The one entry left is that of 10024.
  ASSERT_EQ(observer.getContextMenus().size(), 1u);
  EXPECT_FALSE(observer.isAvailable(4711));
  EXPECT_EQ(observer.unavailableHint(4711), "");
  observer.doAction(4711);  // nothing to run, nothing thrown
}

TEST_F(MenusObserverTest, SubEntriesMakeASubmenuOnlyFromTwoOn) {
  observer.onMenusChanged(MenuController::buildMenuModel());
  // Set after the model on purpose: the provider is consulted when the context menus are
  // requested, not when the model is read.
  observer.setSubmenuProvider([](int id) -> std::vector<ContextMenu> {
    if (id == 10005) return {{10007, "1.100 (Latest)", {}}, {10008, "1.000 (Current)", {}}};
    if (id == 10001) return {{10009, "only", {}}};
    return {};
  });
  const auto& entries = observer.getContextMenus();
  ASSERT_EQ(entries.size(), 6u);
  // Entry 0 is 10005 with two sub-entries, which become children. Entry 1 is 10001, whose single
  // sub-entry is dropped, leaving a plain entry.
  ASSERT_EQ(entries[0].children.size(), 2u);
  EXPECT_EQ(entries[0].children[1].caption, "1.000 (Current)");
  EXPECT_TRUE(entries[1].children.empty());
}

TEST_F(MenusObserverTest, MenuErrorShowsTheDescriptionUnderTheObserversCaption) {
  Testing::MessageBoxRecorder boxes;
  // The error brings its own caption, which must not appear; only the description is taken from
  // it.
  observer.onMenuError({"Own caption", "Menu model broken", -1});
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].caption, "MenusObserver::onMenuError");
  EXPECT_EQ(boxes.shown[0].text, "Menu model broken");
  EXPECT_EQ(boxes.shown[0].style, unsigned{kMbIconError});
}

TEST_F(MenusObserverTest, DeviceChildrenBecomeTheOwnerButtonsDropDown) {
  observer.onMenusChanged(MenuController::buildMenuModel());
  // The first button is 10005, as the firmware group comes first in the model and holds that one
  // command.
  RecordedButton* firmwareButton = category.buttons[0].second.get();

  // A device command with its children, as the firmware command keeps its version items.
  struct WithChildren : IDeviceMenu {
    using IDeviceMenu::IDeviceMenu;
    // Children are stored under their id, which also fixes their order in the drop-down.
    void addChild(int id, const std::string& caption) {
      children()[id] = std::make_shared<IDeviceMenu>(getName(), getSourceKind(), id, caption,
                                                     owner(), true);
    }
  };
  // A raw pointer is enough here, since the observer's map keeps the object alive as long as no
  // new model arrives.
  IAppMenu* owner = observer.getAppMenus().at(10005).get();
  WithChildren command(42, "N2K", 10005, "Change Firmware", owner, true);
  EXPECT_EQ(command.getDeviceKey(), "42,N2K");

  command.rebuildDeviceItems();
  // With no children the button stays plain and runs its own command.
  EXPECT_TRUE(firmwareButton->items.empty());
  EXPECT_TRUE(firmwareButton->runsCommand);

  command.addChild(10008, "1.000 (Current)");
  command.rebuildDeviceItems();
  // One child is not a choice, so the button still runs its command, matching the context menu's
  // rule of two or more.
  EXPECT_TRUE(firmwareButton->runsCommand);

  command.addChild(10007, "1.100 (Latest)");
  command.rebuildDeviceItems();
  // From two children on, pressing opens the items. 10007 was added last yet comes first, because
  // the items follow ascending ids.
  EXPECT_THAT(firmwareButton->items,
              ElementsAre(Pair(10007, "1.100 (Latest)"), Pair(10008, "1.000 (Current)")));
  EXPECT_FALSE(firmwareButton->runsCommand);
}

// Nothing is selected and no document is open, so commands that need a device or a configuration
// are unavailable and must say what is missing. The others are available and give an empty hint.
TEST(AppCommands, OnlyTheirOwnWorkRunsAndTheHintsNameWhatIsMissing) {
  struct Case {
    int id;
    bool available;
    const char* hint;
  };
  const Case cases[] = {
      {10000, true, ""},
      {10001, false,
       "Select a connected device that supports configuration to load its settings."},
      {10002, false,
       "Select a connected device that supports configuration to send settings to it."},
      {10003, true, ""},
      {10004, false,
       "No configuration is open. Open or create a configuration before saving it to a file."},
      {10005, false, "Select a connected device that supports firmware changes."},
      {10020, true, ""},
      {10021, false, "Select a connected device that supports a preferred source address."},
      {10022, false, "Select a connected device that has a web interface."},
      {10023, false, "Select a connected device that has a web interface."},
      {10024, false, "Select a connected device to reboot."},
  };
  for (const Case& c : cases) {
    // Names the command id in any failure message, since all cases share the same checks.
    SCOPED_TRACE(c.id);
    auto menu = makeAppMenu(c.id, "caption");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->isAvailable(), c.available);
    EXPECT_EQ(menu->unavailableHint(), c.hint);
    menu->doAction();  // without a document host, nothing happens
  }
  // An id without a command class gives null instead of a placeholder object.
  EXPECT_EQ(makeAppMenu(10006, "x"), nullptr);
}

}  // namespace
}  // namespace Pelorvane::Quayset
