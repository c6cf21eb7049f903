/*
 * Turns each device-menu record into the command objects of one device and answers what the menus
 * ask about them. update() throws the old set away and builds a new one. commandOf() and
 * doAction() look an id up first among the commands, then among the sub-items. Before a command's
 * own state counts, two things can rule it out: the restart hold-off and the device's absence from
 * the network.
 */
#include "shell/menus/DeviceRepresentation.h"

#include <utility>

#include "datamodel/RuntimeManager.h"
#include "shell/menus/DeviceCommands.h"

namespace Pelorvane::Quayset {

namespace {

DeviceRepresentation::SteadyClock& clockSlot() {
  static DeviceRepresentation::SteadyClock clock;
  return clock;
}

std::chrono::steady_clock::time_point now() {
  return clockSlot() ? clockSlot()() : std::chrono::steady_clock::now();
}

// A command that works on its device is offered only while the device is on the network: the
// record that enabled it was made while it was.
bool awayFromNetwork(const IDeviceMenu& command) {
  // Without a runtime manager findDevice() returns null, so a command that works on its device
  // counts as away then too.
  return command.actsOnDevice() && command.findDevice(commandRuntimeManager()) == nullptr;
}

}  // namespace

void DeviceRepresentation::setClock(SteadyClock clock) { clockSlot() = std::move(clock); }

void DeviceRepresentation::markRestarting() {
  restarting_ = true;
  restartTime_ = now();
}

// The query itself ends the hold-off: marked at 100 s, it answers true at 104.9 s, and at 105 s it
// clears the flag and answers false. Marking again meanwhile starts the five seconds anew.
bool DeviceRepresentation::isRestarting() {
  if (!restarting_) return false;
  if (now() - restartTime_ >= kRestartHoldOff) {
    restarting_ = false;
    return false;
  }
  return true;
}

void DeviceRepresentation::update(const DeviceMenuData& record,
                                  const std::map<int, std::shared_ptr<IAppMenu>>& apps) {
  sourceKind_ = record.connection;
  displayName_ = record.displayName;
  // The sub-items are plain pointers to children owned by the commands in menus_, so both maps are
  // emptied together and the pointers go first.
  subItems_.clear();
  menus_.clear();
  disabledHints_.clear();
  for (const DeviceMenuEntry& entry : record.entries) {
    // A disabled entry leaves no command object of its own, only this hint, so that
    // disabledEntryHint() can still say what is lacking.
    if (!entry.enabled && !entry.unavailableHint.empty()) {
      disabledHints_[entry.commandId] = entry.unavailableHint;
    }
    auto app = apps.find(entry.commandId);
    if (!entry.enabled || app == apps.end()) continue;
    std::shared_ptr<IDeviceMenu> menu =
        createMenu(entry.commandId, entry.enabled, app->second.get(), app->second->getCaption());
    if (!menu) continue;
    menus_[entry.commandId] = menu;
    // The command receives subItems_ to enter its children by id, which is how commandOf() can
    // find them.
    menu->update(app->second.get(), entry, subItems_);
  }
}

std::shared_ptr<IDeviceMenu> DeviceRepresentation::createMenu(int commandId, bool enabled,
                                                              IAppMenu* app,
                                                              const std::string& caption) {
  return makeDeviceMenu(deviceId_, sourceKind_, commandId, caption, app, enabled);
}

bool DeviceRepresentation::hasMenu(int commandId) const {
  return menus_.contains(commandId) || subItems_.contains(commandId);
}

IDeviceMenu* DeviceRepresentation::commandOf(int commandId) const {
  if (auto found = menus_.find(commandId); found != menus_.end()) return found->second.get();
  if (auto item = subItems_.find(commandId); item != subItems_.end()) return item->second;
  return nullptr;
}

bool DeviceRepresentation::isAvailable(int commandId) {
  if (isRestarting()) return false;
  IDeviceMenu* command = commandOf(commandId);
  return command != nullptr && !awayFromNetwork(*command) && command->isAvailable();
}

// The checks follow the order of isAvailable(), so the hint names the same obstacle that made the
// command unavailable. An id without a command gives an empty hint.
std::string DeviceRepresentation::unavailableHint(int commandId) {
  if (isRestarting()) return kRestartingHint;
  IDeviceMenu* command = commandOf(commandId);
  if (command == nullptr) return {};
  if (awayFromNetwork(*command)) return std::string(kDeviceGone) + ". " + command->applicationHint();
  return command->unavailableHint();
}

std::string DeviceRepresentation::disabledEntryHint(int commandId) const {
  const auto found = disabledHints_.find(commandId);
  if (found == disabledHints_.end()) return {};
  // Only while the device is on the network: away from it, it lacks more than that.
  const std::shared_ptr<RuntimeManager> runtime = commandRuntimeManager();
  if (!runtime || runtime->findDevice(deviceId_, sourceKind_) == nullptr) return {};
  return found->second;
}

std::vector<ContextMenu> DeviceRepresentation::getSubmenuItems(int commandId) const {
  std::vector<ContextMenu> entries;
  if (auto found = menus_.find(commandId); found != menus_.end()) {
    found->second->getContextMenus(entries);
  }
  return entries;
}

void DeviceRepresentation::rebuildDeviceItems() {
  for (auto& [id, menu] : menus_) menu->rebuildDeviceItems();
}

void DeviceRepresentation::callHooks() {
  for (auto& [id, menu] : menus_) menu->hook();
}

// An id found in neither map does nothing. Availability is not asked here; isAvailable() is a
// separate call.
void DeviceRepresentation::doAction(int commandId) {
  if (auto found = menus_.find(commandId); found != menus_.end()) {
    found->second->doAction();
  } else if (auto item = subItems_.find(commandId); item != subItems_.end()) {
    item->second->doAction();
  }
}

}  // namespace Pelorvane::Quayset
