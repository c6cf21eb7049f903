/*
 * Supplies the command menus as a table of literals and hangs submenus on context menu entries
 * passed in by the caller. Neither function keeps state: each returns its result by value, so a
 * caller may change what it gets.
 */
#include "controllers/MenuController.h"

namespace Pelorvane::Quayset {

MenuController::MenuController(const std::shared_ptr<RuntimeManager>& runtimeManager,
                               std::weak_ptr<RouteHandler> routeHandler)
    : IController(runtimeManager, std::move(routeHandler), nullptr, nullptr) {}

// Items are filled by position in MenuItem's order, and the two flags are context, then ribbon;
// swapping them would still compile. So 10022 (false, true) is on the ribbon only, 10023 (true,
// false) in the context menu only, and 10020 (false, false) in neither.
AppMenuData MenuController::buildMenuModel() {
  const std::string noTip;
  return AppMenuData{{
      {"Device Firmware",
       {{10005, "Change Firmware", 4, "Change device firmware to a selected version", true, true,
         "Firmware Change",
         "You are about to downgrade your device firmware and you may lose features. Do you want "
         "to proceed?"}}},
      {"Device Configuration",
       {{10001, "Load from Device", 13, "Load current configuration from selected device", true,
         true},
        {10002, "Send to Device", 15, "Send active device configuration to a selected device", true,
         true},
        {10020, "Connect to Data Server", 4, noTip, false, false},
        {10021, "Preferred Src", 27, "Set preferred source address", true, true},
        {10022, "Open config", 16, "Open configuration in web browser", false, true},
        {10023, "Open configuration in web browser", 16, noTip, true, false},
        {10024, "Reboot Device", 12, "Reboot selected device", true, true, "Reboot Device",
         "This will reboot the selected device. Do you want to proceed?"}}},
      {"Document",
       {{10000, "New Config", 0, "Create a new configuration based on a pre-set default", false,
         true},
        {10003, "Load from File", 1, "Load a previously saved device configuration", false, true},
        {10004, "Save to File", 2, "Save active device configuration to a file", false, true}}},
  }};
}

std::vector<ContextMenu> attachSubmenus(const std::vector<ContextMenu>& entries,
                                        const SubmenuProvider& provider) {
  std::vector<ContextMenu> out = entries;
  // Calling an empty std::function throws, so this return has to come before the loop.
  if (!provider) return out;
  for (ContextMenu& entry : out) {
    // Asked once for each top-level entry; nested entries are not visited.
    std::vector<ContextMenu> submenu = provider(entry.id);
    // A single choice is no choice: the command runs it directly.
    if (submenu.size() > 1) entry.submenu = std::move(submenu);
  }
  return out;
}

}  // namespace Pelorvane::Quayset
