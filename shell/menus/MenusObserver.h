// Turns the application menu model into ribbon panels and buttons, command objects and the device
// list's context entries, and answers for a command id: run it, is it enabled, why not.
// User-interface thread only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "controllers/MenuController.h"
#include "controllers/SignalRecords.h"
#include "controls/IContextMenuObserver.h"
#include "shell/menus/IAppMenu.h"
#include "shell/menus/MenuButton.h"

namespace Pelorvane::Quayset {

class MenusObserver : public Pelorvane::IContextMenuObserver {
 public:
  void onMenusChanged(const AppMenuData& model);
  void onMenuError(const ErrorData& error);

  void doAction(int commandId);
  bool isAvailable(int commandId);
  std::string unavailableHint(int commandId);

  const std::vector<Pelorvane::ContextMenu>& getContextMenus() override;
  bool isEnabled(int commandId) override;

  void setCategory(IMenuPanelHost* category) { category_ = category; }
  // The ribbon is going away: the commands forget their buttons.
  void releaseButtons();
  void setEnabledQuery(std::function<bool(int)> query) { enabledQuery_ = std::move(query); }
  void setHintProvider(HintProvider provider) { hintProvider_ = std::move(provider); }
  void setSubmenuProvider(SubmenuProvider provider) { submenuProvider_ = std::move(provider); }

  const std::map<int, std::shared_ptr<IAppMenu>>& getAppMenus() const { return menus_; }
  // The entries in model order, before sub-entries are attached.
  const std::vector<ContextMenu>& contextEntries() const { return contextEntries_; }

 private:
  void addMenu(const MenuItem& item, int panel);

  std::vector<ContextMenu> contextEntries_;
  std::vector<Pelorvane::ContextMenu> lastAnswer_;
  SubmenuProvider submenuProvider_;
  std::map<int, std::shared_ptr<IAppMenu>> menus_;
  std::function<bool(int)> enabledQuery_;
  HintProvider hintProvider_;
  IMenuPanelHost* category_ = nullptr;  // not owned
};

}  // namespace Pelorvane::Quayset
