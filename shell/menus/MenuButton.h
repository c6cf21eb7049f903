// What the menu framework asks of the ribbon: a panel per menu group and a button per ribbon
// command. The ribbon implements it; the framework itself needs no window.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace Pelorvane::Quayset {

using HintProvider = std::function<std::string(int commandId)>;

class IMenuButton {
 public:
  virtual ~IMenuButton() = default;
  // Drop-down items (id, caption), in order; with `runsCommand` pressing the button runs its own
  // command, otherwise it opens the items.
  virtual void setSubItems(const std::vector<std::pair<int, std::string>>& items,
                           bool runsCommand) = 0;
};

struct MenuButtonSpec {
  int commandId = 0;
  std::string caption;
  int image = 0;  // small and large
  std::string tooltip;
  HintProvider hint;  // the disabled reason of the command
};

class IMenuPanelHost {
 public:
  virtual ~IMenuPanelHost() = default;
  // Panels are numbered in the order they are added.
  virtual int addPanel(const std::string& title) = 0;
  // The host owns the button.
  virtual IMenuButton* addButton(int panel, const MenuButtonSpec& spec) = 0;
};

}  // namespace Pelorvane::Quayset
