// The source of the device list's own context menu, used when the device table offers no
// commands of its own: entries with sub-entries, and whether each is offered now. The menu
// framework implements it; the device grid control asks it on the user-interface thread.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace Pelorvane {

class ContextMenu {
 public:
  ContextMenu(int id, std::string text) : commandId(id), caption(std::move(text)) {}

  int commandId;
  std::string caption;
  std::vector<ContextMenu> children;  // empty for a plain entry
};

class IContextMenuObserver {
 public:
  virtual ~IContextMenuObserver() = default;
  // The reference stays valid until the next call.
  virtual const std::vector<ContextMenu>& getContextMenus() = 0;
  virtual bool isEnabled(int commandId) {
    (void)commandId;
    return true;
  }
};

}  // namespace Pelorvane
