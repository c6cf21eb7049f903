// The model of the application's configuration and device commands: command groups, each command
// with its id, caption, ribbon picture, tooltip, where it is offered and the question the user must
// confirm. The shell builds its ribbon panels and device context menu from it and emits the model
// on the menus signal itself; this controller never emits. Any thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controllers/IController.h"
#include "controllers/SignalRecords.h"
#include "foundation/Signal.h"

namespace Pelorvane::Quayset {

struct MenuItem {
  int commandId = 0;
  std::string caption;
  int image = 0;  // index in the ribbon image list
  std::string tooltip;
  bool context = false;        // offered in the device context menu
  bool ribbon = false;         // shown on the ribbon
  std::string confirmCaption{};  // empty: the command asks nothing
  std::string confirmText{};
  bool operator==(const MenuItem&) const = default;
};

struct MenuGroup {
  std::string caption;  // the ribbon panel's caption
  std::vector<MenuItem> items;
  bool operator==(const MenuGroup&) const = default;
};

struct AppMenuData {
  std::vector<MenuGroup> groups;
  bool operator==(const AppMenuData&) const = default;
};

// One entry of the shell's context menu.
struct ContextMenu {
  int id = 0;
  std::string caption;
  std::vector<ContextMenu> submenu;
  bool operator==(const ContextMenu&) const = default;
};

using SubmenuProvider = std::function<std::vector<ContextMenu>(int commandId)>;

// A copy of `entries` in which every entry for which the provider lists two or more entries gets
// that list as its submenu; a shorter list leaves the entry as it was. No provider: a plain copy.
std::vector<ContextMenu> attachSubmenus(const std::vector<ContextMenu>& entries,
                                        const SubmenuProvider& provider);

class MenuController : public IController {
 public:
  MenuController(const std::shared_ptr<RuntimeManager>& runtimeManager,
                 std::weak_ptr<RouteHandler> routeHandler);

  // A new copy of the constant model on every call.
  static AppMenuData buildMenuModel();

  Signal<const AppMenuData&>& menusSignal() { return menus_; }
  // Menu operations raise no errors of their own; the shell reports through it.
  Signal<const ErrorData&>& errorSignal() { return error_; }

 private:
  Signal<const AppMenuData&> menus_;
  Signal<const ErrorData&> error_;
};

}  // namespace Pelorvane::Quayset
