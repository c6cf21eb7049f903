/*
 * Implements the small application commands and the factory that builds them from a command id.
 * Document commands go straight to the document host and do nothing when there is none, while
 * sending to a device runs through a guarded action. Device commands mostly supply just the
 * sentence that tells the user what to select first. The upgrade and reboot commands also keep
 * confirmation texts taken from their menu item, so update() has to run before those texts are
 * read.
 */
#include "shell/menus/AppCommands.h"

#include "shell/menus/DocumentHost.h"
#include "shell/menus/GuardedAction.h"

namespace Pelorvane::Quayset {

void AppNewBlankConfigMenu::doAction() {
  if (IDocumentHost* host = documentHost()) host->newDocument();
}

std::string AppLoadConfigFromDeviceMenu::unavailableHint() {
  return "Select a connected device that supports configuration to load its settings.";
}

void AppSaveConfigToDeviceMenu::doAction() {
  // The lambda holds a bare this, so the command object must stay alive while the action runs.
  runGuardedAction("Save configuration to device", [this] { sendConfigToDevice(); });
}

std::string AppSaveConfigToDeviceMenu::unavailableHint() {
  return "Select a connected device that supports configuration to send settings to it.";
}

void AppConfigureFromFileMenu::doAction() {
  if (IDocumentHost* host = documentHost()) host->openDocument();
}

void AppSaveConfigureToFileMenu::doAction() {
  IDocumentHost* host = documentHost();
  // Repeats the test of isAvailable(), so a call made without asking first does nothing when no
  // configuration is active.
  if (host != nullptr && host->hasActiveConfigDocument()) host->saveActiveDocument();
}

bool AppSaveConfigureToFileMenu::isAvailable() {
  IDocumentHost* host = documentHost();
  return host != nullptr && host->hasActiveConfigDocument();
}

std::string AppSaveConfigureToFileMenu::unavailableHint() {
  return "No configuration is open. Open or create a configuration before saving it to a file.";
}

void AppUpgradeMenu::update(const MenuItem& item) {
  // Both texts are replaced together; until the first update they are empty strings.
  confirmCaption_ = item.confirmCaption;
  confirmText_ = item.confirmText;
}

std::string AppUpgradeMenu::unavailableHint() {
  return "Select a connected device that supports firmware changes.";
}

std::string AppPreferredSourceAddressMenu::unavailableHint() {
  return "Select a connected device that supports a preferred source address.";
}

std::string AppOpenWebBrowserMenu::unavailableHint() {
  return "Select a connected device that has a web interface.";
}

void AppRebootDeviceMenu::update(const MenuItem& item) {
  confirmCaption_ = item.confirmCaption;
  confirmText_ = item.confirmText;
}

std::string AppRebootDeviceMenu::unavailableHint() {
  return "Select a connected device to reboot.";
}

std::shared_ptr<IAppMenu> makeAppMenu(int commandId, const std::string& caption) {
  switch (commandId) {
    case 10000: return std::make_shared<AppNewBlankConfigMenu>(commandId, caption);
    case 10001: return std::make_shared<AppLoadConfigFromDeviceMenu>(commandId, caption);
    case 10002: return std::make_shared<AppSaveConfigToDeviceMenu>(commandId, caption);
    case 10003: return std::make_shared<AppConfigureFromFileMenu>(commandId, caption);
    case 10004: return std::make_shared<AppSaveConfigureToFileMenu>(commandId, caption);
    case 10005: return std::make_shared<AppUpgradeMenu>(commandId, caption);
    case 10020: return std::make_shared<AppDataViewMenu>(commandId, caption);
    case 10021: return std::make_shared<AppPreferredSourceAddressMenu>(commandId, caption);
    case 10022:
    // Ids 10022 and 10023 share one class and differ in the id passed on: 10023 gives an
    // AppOpenWebBrowserMenu built with 10023.
    case 10023: return std::make_shared<AppOpenWebBrowserMenu>(commandId, caption);
    case 10024: return std::make_shared<AppRebootDeviceMenu>(commandId, caption);
    default: return nullptr;
  }
}

}  // namespace Pelorvane::Quayset
