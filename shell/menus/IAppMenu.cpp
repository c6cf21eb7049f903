/*
 * Supplies the default behaviour of the two command kinds. An application command does nothing and
 * is unavailable unless a subclass says otherwise. A device command takes its availability from
 * the flag given at construction and its hint from the application command that owns it. Its
 * children, keyed by id, feed both the ribbon button's drop-down and the context menu.
 */
#include "shell/menus/IAppMenu.h"

#include <utility>

#include "datamodel/RuntimeManager.h"
#include "nmea/devices/NMEADeviceInfo.h"
#include "shell/menus/MenuButton.h"

namespace Pelorvane::Quayset {

IAppMenu::IAppMenu(int commandId, std::string caption)
    : commandId_(commandId), caption_(std::move(caption)) {}
IAppMenu::~IAppMenu() = default;
void IAppMenu::update(const MenuItem&) {}
void IAppMenu::hook(int) {}
void IAppMenu::doAction() {}
bool IAppMenu::isAvailable() { return false; }
std::string IAppMenu::unavailableHint() { return {}; }

// deviceKey_ is built from the member, since the argument has been moved from by then; this relies
// on sourceKind_ being declared first. Name 42 of kind N2K gives "42,N2K".
IDeviceMenu::IDeviceMenu(uint64_t name, std::string sourceKind, int commandId,
                         std::string caption, IAppMenu* owner, bool enabled)
    : name_(name),
      sourceKind_(std::move(sourceKind)),
      deviceKey_(std::to_string(name) + "," + sourceKind_),
      caption_(std::move(caption)),
      commandId_(commandId),
      owner_(owner),
      enabled_(enabled ? 1 : 0) {}
IDeviceMenu::~IDeviceMenu() = default;

void IDeviceMenu::update(IAppMenu*, const DeviceMenuEntry&, std::map<int, IDeviceMenu*>&) {}

// Without an owner, or while the owner has no button, there is nothing to fill.
void IDeviceMenu::rebuildDeviceItems() {
  IMenuButton* button = owner_ != nullptr ? owner_->getButton() : nullptr;
  if (button == nullptr) return;
  std::vector<std::pair<int, std::string>> items;
  for (const auto& [id, child] : children_) items.emplace_back(id, child->getCaption());
  // The flag is true for no child or one, and false from two on.
  button->setSubItems(items, children_.size() <= 1);
}

void IDeviceMenu::doAction() {}
bool IDeviceMenu::isAvailable() { return enabled_ != 0; }
std::string IDeviceMenu::unavailableHint() { return applicationHint(); }
std::string IDeviceMenu::applicationHint() const {
  return owner_ != nullptr ? owner_->unavailableHint() : std::string();
}
void IDeviceMenu::hook() {}

std::shared_ptr<NMEADeviceInfo> IDeviceMenu::findDevice(
    const std::shared_ptr<RuntimeManager>& runtime) const {
  if (!runtime) return nullptr;
  return runtime->findDevice(name_, sourceKind_);
}

void IDeviceMenu::getContextMenus(std::vector<ContextMenu>& entries) const {
  for (const auto& [id, child] : children_) entries.emplace_back(id, child->getCaption());
}

}  // namespace Pelorvane::Quayset
