/*
 * Each new model discards the old command objects and context entries and rebuilds them, group by
 * group. The id-keyed map filled there serves the later run, availability and hint calls, which
 * treat an unknown id as nothing to do. Context entries are kept flat, and sub-entries are
 * attached anew on each request. The panel host must be set before a model arrives, because
 * buttons are made only during the rebuild.
 */
#include "shell/menus/MenusObserver.h"

#include "shell/menus/AppCommands.h"
#include "shell/menus/MessageBoxes.h"

namespace Pelorvane::Quayset {

namespace {

Pelorvane::ContextMenu toEntry(const ContextMenu& entry) {
  Pelorvane::ContextMenu result(entry.id, entry.caption);
  for (const ContextMenu& child : entry.submenu) result.children.push_back(toEntry(child));
  return result;
}

}  // namespace

void MenusObserver::onMenusChanged(const AppMenuData& model) {
  contextEntries_.clear();
  menus_.clear();
  for (const MenuGroup& group : model.groups) {
    // Without a host the panel is -1, which goes unused because addMenu makes no button then
    // either.
    const int panel = category_ != nullptr ? category_->addPanel(group.caption) : -1;
    for (const MenuItem& item : group.items) {
      addMenu(item, panel);
      // Looked up again because addMenu stores nothing for an id that has no command class.
      if (auto found = menus_.find(item.commandId); found != menus_.end()) {
        found->second->update(item);
      }
    }
  }
}

void MenusObserver::addMenu(const MenuItem& item, int panel) {
  std::shared_ptr<IAppMenu> menu = makeAppMenu(item.commandId, item.caption);
  // Returning here also keeps an unknown id off the ribbon and out of the context entries.
  if (!menu) return;
  menus_[item.commandId] = menu;
  if (item.context) contextEntries_.push_back({item.commandId, item.caption, {}});
  if (item.ribbon && category_ != nullptr) {
    MenuButtonSpec spec{item.commandId, item.caption, item.image, item.tooltip, hintProvider_};
    menu->setButton(category_->addButton(panel, spec));
  }
}

void MenusObserver::releaseButtons() {
  category_ = nullptr;
  for (auto& [id, menu] : menus_) menu->setButton(nullptr);
}

void MenusObserver::onMenuError(const ErrorData& error) {
  showErrorMessage(nullptr, "MenusObserver::onMenuError", error.description);
}

void MenusObserver::doAction(int commandId) {
  if (auto found = menus_.find(commandId); found != menus_.end()) found->second->doAction();
}

bool MenusObserver::isAvailable(int commandId) {
  auto found = menus_.find(commandId);
  return found != menus_.end() && found->second->isAvailable();
}

std::string MenusObserver::unavailableHint(int commandId) {
  auto found = menus_.find(commandId);
  return found != menus_.end() ? found->second->unavailableHint() : std::string();
}

const std::vector<Pelorvane::ContextMenu>& MenusObserver::getContextMenus() {
  // The caller gets a reference to this member, so the next call overwrites the previous answer.
  lastAnswer_.clear();
  for (const ContextMenu& entry : attachSubmenus(contextEntries_, submenuProvider_)) {
    lastAnswer_.push_back(toEntry(entry));
  }
  return lastAnswer_;
}

bool MenusObserver::isEnabled(int commandId) {
  return enabledQuery_ ? enabledQuery_(commandId) : true;
}

}  // namespace Pelorvane::Quayset
