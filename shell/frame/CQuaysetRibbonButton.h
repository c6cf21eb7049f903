// One menu command's ribbon button: its record in a button bar, its tooltip with the disabled
// reason, and its drop-down items. User-interface thread only.
#pragma once

#include <wx/ribbon/buttonbar.h>

#include <string>
#include <utility>
#include <vector>

#include "shell/menus/MenuButton.h"

namespace Pelorvane::Quayset {

class CQuaysetRibbonButton : public IMenuButton {
 public:
  CQuaysetRibbonButton(wxRibbonButtonBar* bar, MenuButtonSpec spec);

  void setSubItems(const std::vector<std::pair<int, std::string>>& items,
                   bool runsCommand) override;

  int commandId() const { return spec_.commandId; }
  const std::string& caption() const { return spec_.caption; }
  // The tooltip, and after a blank line the reason the command is disabled, if it is.
  std::string tooltipText() const;
  const std::string& tooltip() const { return spec_.tooltip; }
  // Why the command is disabled; empty while it is enabled.
  std::string hint() const;
  const std::vector<std::pair<int, std::string>>& subItems() const { return items_; }
  bool runsCommand() const { return runsCommand_; }

 private:
  void insert(bool dropDown);

  wxRibbonButtonBar* bar_;  // owned by the ribbon
  MenuButtonSpec spec_;
  std::vector<std::pair<int, std::string>> items_;
  bool runsCommand_ = true;
};

}  // namespace Pelorvane::Quayset
