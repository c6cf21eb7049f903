/*
 * Carries out the commands of a device's menu and builds the menu object that belongs to a command
 * number. An action looks its device up when it runs, then either hands it to the application menu
 * that owns the entry or does the work itself through the route handler. The load, firmware and
 * browser actions run under the guarded runner, while the reboot catches its own errors. The
 * reboot and the address change make their device calls inside runBusy. Availability depends on
 * the document host as well as on the base class.
 */
#include "shell/menus/DeviceCommands.h"

#include <wx/defs.h>

#include <utility>

#include "commands/EndPoint.h"
#include "controllers/ConfigController.h"
#include "controllers/RouteHandler.h"
#include "datamodel/RuntimeManager.h"
#include "discovery/DiscoveryTaskScheduler.h"
#include "discovery/SerialDeviceDiscovery.h"
#include "foundation/DesktopErr.h"
#include "nmea/devices/NMEADeviceInfo.h"
#include "shell/app/UIManager.h"
#include "shell/dialogs/SourceAddressDlg.h"
#include "shell/menus/AppCommands.h"
#include "shell/menus/BusyWork.h"
#include "shell/menus/DeviceChecks.h"
#include "shell/menus/DeviceRepresentation.h"
#include "shell/menus/DocumentHost.h"
#include "shell/menus/GuardedAction.h"
#include "shell/menus/MessageBoxes.h"

namespace Pelorvane::Quayset {

namespace {

// Models from this number up are rebooted with the newer command: 42 gets the older one, 43 the
// newer.
constexpr uint16_t kFirstBootloaderRebootModel = 43;

// The reboot's code: the command's, or the device's error from the reply header.
int rebootDevice(RouteHandler& routeHandler, const std::shared_ptr<NMEADeviceInfo>& device,
                 bool newCommand) {
  // A local device is rebooted through the discovery scheduler, with a hold-off time. If there is
  // no serial discovery or no scheduler, control falls through to the end point path that the
  // other devices use.
  if (device->isLocal()) {
    Discovery::SerialDeviceDiscovery* serial = routeHandler.getSerialDeviceDiscovery();
    if (Discovery::DiscoveryTaskScheduler* scheduler =
            serial != nullptr ? serial->getScheduler() : nullptr) {
      return scheduler->rebootLocalDevice(newCommand, RebootDeviceMenu::kLocalHoldOffMs);
    }
  }
  const std::shared_ptr<RuntimeManager> runtime = routeHandler.getRuntimeManager();
  if (!runtime) throw DesktopErr(-4498, "The runtime is no longer available");
  const std::shared_ptr<EndPoint> endPoint = runtime->requireEndPointForDevice(device);
  if (newCommand) {
    DecodeBootConnect_s reply{};
    int result = endPoint->bootloaderConnect(0, &reply);
    // The device's error is taken only when the call itself returned 0, so a failed call keeps its
    // own code: result -1 with header error 5 stays -1.
    if (result == 0 && reply.ack.header.error != 0) result = reply.ack.header.error;
    return result;
  }
  DecodeAck_s reply{};
  int result = endPoint->reInitMainApp(&reply);
  // Here the header's error takes precedence: result -1 with header error 5 becomes 5. The reply
  // starts zeroed, so a header that was not filled in leaves the result alone.
  if (reply.header.error != 0) result = reply.header.error;
  return result;
}

}  // namespace

// Null when no UI manager is active, so the result has to be tested before use.
std::shared_ptr<RouteHandler> commandRouteHandler() {
  UIManager* ui = activeUIManager();
  return ui != nullptr ? ui->getRouteHandler() : nullptr;
}

std::shared_ptr<RuntimeManager> commandRuntimeManager() {
  const std::shared_ptr<RouteHandler> routeHandler = commandRouteHandler();
  return routeHandler ? routeHandler->getRuntimeManager() : nullptr;
}

// ---- configuration commands

void LoadDeviceConfigureMenu::doAction() {
  runGuardedAction("Load configuration from device", [this] {
    // With no owner, or an owner of another type, the cast gives null and the command ends without
    // a message.
    auto* app = dynamic_cast<AppLoadConfigFromDeviceMenu*>(owner());
    if (app == nullptr) return;
    const std::shared_ptr<NMEADeviceInfo> device = findDevice(commandRuntimeManager());
    std::string notice;
    // A missing device stops the condition before isDeviceConfigurable is called, so notice stays
    // empty and the box below asks for a selection. A device that is refused fills notice, and the
    // box shows that instead.
    if (device && isDeviceConfigurable(device, notice)) {
      app->loadFromDevice(device);
      return;
    }
    showMessage(nullptr, kApplicationTitle,
                notice.empty() ? "Please select a device from the list." : notice, kMbOk);
  });
}

// An open document of this device blocks loading it again. Without a host or a device that test is
// skipped and the base class decides alone.
bool LoadDeviceConfigureMenu::isAvailable() {
  IDocumentHost* host = documentHost();
  if (host != nullptr) {
    if (const std::shared_ptr<NMEADeviceInfo> device = findDevice(commandRuntimeManager())) {
      if (host->documentTitleForDevice(*device)) return false;
    }
  }
  return IDeviceMenu::isAvailable();
}

std::string LoadDeviceConfigureMenu::unavailableHint() {
  return "This device's configuration is already open. Close that configuration before loading "
         "it again.";
}

bool SaveDeviceConfigureMenu::isAvailable() {
  IDocumentHost* host = documentHost();
  // Any active configuration document will do; it need not belong to this device.
  return host != nullptr && host->activeConfigDocumentTitle() && IDeviceMenu::isAvailable();
}

std::string SaveDeviceConfigureMenu::unavailableHint() {
  return "No configuration is open. Open or load a configuration before sending it to the "
         "device.";
}

// Follows the owning application menu alone; unlike the two commands above, it does not ask the
// base class.
bool SaveDeviceConfigureToFileMenu::isAvailable() {
  return owner() != nullptr && owner()->isAvailable();
}

// ---- firmware

DeviceFirmwareVersionMenu::DeviceFirmwareVersionMenu(uint64_t name, std::string sourceKind,
                                                     int commandId, std::string caption,
                                                     IAppMenu* owner, uint32_t currentVersion,
                                                     uint32_t version, bool lastResort)
    : IDeviceMenu(name, std::move(sourceKind), commandId, std::move(caption), owner, true),
      currentVersion_(currentVersion),
      version_(version),
      lastResort_(lastResort) {}

void DeviceFirmwareVersionMenu::doAction() {
  runGuardedAction("Firmware version", [this] {
    auto* app = dynamic_cast<AppUpgradeMenu*>(owner());
    if (app == nullptr) return;
    // The fourth argument is where DeviceUpgradeMenu passes its choose-file flag. This entry
    // stands for one given version, so it passes false.
    app->changeFirmware(findDevice(commandRuntimeManager()), currentVersion_, version_, false,
                        lastResort_);
  });
}

void DeviceUpgradeMenu::update(IAppMenu* owner, const DeviceMenuEntry& entry,
                               std::map<int, IDeviceMenu*>& subItems) {
  // These are set before the loop because the children are built from currentVersion_ and
  // lastResort_; set later, they would hand over the values of the previous update.
  latestVersion_ = entry.newestVersion;
  currentVersion_ = entry.currentVersion;
  chooseFile_ = entry.upgradeFromZip;
  lastResort_ = entry.lastResortUpgrade;
  for (const FirmwareMenuItem& item : entry.submenu) {
    auto child = std::make_shared<DeviceFirmwareVersionMenu>(
        getName(), getSourceKind(), item.commandId, item.caption, owner, currentVersion_,
        item.version, lastResort_);
    // The child is stored here as a shared pointer, while subItems gets a raw one that is valid
    // only as long as the child lives. A repeated command number replaces the earlier child in
    // both.
    children()[item.commandId] = child;
    subItems[item.commandId] = child.get();
  }
}

void DeviceUpgradeMenu::doAction() {
  runGuardedAction("Device upgrade", [this] {
    auto* app = dynamic_cast<AppUpgradeMenu*>(owner());
    if (app == nullptr) return;
    // The versions and flags are those of the last update() call, not read from the device found
    // now.
    app->changeFirmware(findDevice(commandRuntimeManager()), currentVersion_, latestVersion_,
                        chooseFile_, lastResort_);
  });
}

// ---- device actions

void PreferredSourceAddressMenu::doAction() {
  const std::shared_ptr<RouteHandler> routeHandler = commandRouteHandler();
  if (!routeHandler) return;
  std::shared_ptr<NMEADeviceInfo> device = findDevice(routeHandler->getRuntimeManager());
  if (!device) {
    showErrorMessage(nullptr, "Preferred Source Address", kDeviceGone);
    return;
  }
  // The address the device holds now: OK alone changes nothing.
  const uint8_t current = device->getSourceAddress();
  // An address above kHighestAddress is not used as the starting value; the dialog then opens at
  // 0.
  SourceAddressDlg dialog(nullptr, current <= SourceAddressDlg::kHighestAddress ? current : 0);
  if (dialog.ShowModal() != wxID_OK) return;
  // Looked up again because the network can change while the dialog is open, and the earlier
  // record may no longer be the current one.
  device = findDevice(routeHandler->getRuntimeManager());
  if (const std::shared_ptr<ConfigController> config = routeHandler->getConfigController()) {
    // Read out before runBusy, so the work uses a plain number and does not touch the dialog.
    const auto address = static_cast<uint8_t>(dialog.getAddress());
    runBusy([&] { config->setPreferredSourceAddress(device, address); });
  }
}

// Commands 10022 and 10023 both create this class, and the action makes no difference between
// them.
void OpenWebBrowserMenu::doAction() {
  runGuardedAction("Open web browser", [this] {
    const std::shared_ptr<RouteHandler> routeHandler = commandRouteHandler();
    if (!routeHandler) return;
    const std::shared_ptr<NMEADeviceInfo> device = findDevice(routeHandler->getRuntimeManager());
    if (const std::shared_ptr<ConfigController> config = routeHandler->getConfigController()) {
      config->openDeviceInBrowser(device);
    }
  });
}

// With the name Bridge, "Restart the selected device now?" becomes "Restart the selected device
// 'Bridge' now?". Only the first occurrence is extended; a text without the phrase gets the name
// on a line of its own at the end.
std::string RebootDeviceMenu::confirmationText(const std::string& modelText,
                                               const std::string& deviceName) {
  // The model's text speaks of "the selected device": the question names it.
  const std::string selected = "the selected device";
  const size_t at = modelText.find(selected);
  if (at == std::string::npos) return modelText + "\n\nDevice: '" + deviceName + "'";
  std::string text = modelText;
  text.insert(at + selected.size(), " '" + deviceName + "'");
  return text;
}

void RebootDeviceMenu::doAction() {
  constexpr const char* kCaption = "Reboot Device";
  try {
    const std::shared_ptr<RouteHandler> routeHandler = commandRouteHandler();
    const std::shared_ptr<NMEADeviceInfo> device =
        routeHandler ? findDevice(routeHandler->getRuntimeManager()) : nullptr;
    if (!device) {
      showErrorMessage(nullptr, kCaption, kDeviceGone);
      return;
    }
    // The model's confirmation: a reboot interrupts whatever the device is doing.
    if (auto* app = dynamic_cast<AppRebootDeviceMenu*>(owner());
        app != nullptr && !app->confirmText().empty() &&
        showMessage(nullptr, app->confirmCaption(),
                    confirmationText(app->confirmText(), device->getDisplayName()),
                    kMbIconQuestion | kMbYesNo) != kIdYes) {
      // Reached on an answer other than Yes. When the owner is of another type or has no
      // confirmation text, the condition ends before a box is shown and the reboot goes ahead
      // unasked.
      return;
    }
    const bool newCommand =
        device->getHardwareInfo().getProductModel().getModelId() >= kFirstBootloaderRebootModel;
    int result = 0;
    // The route handler cannot be null here, since the device was found through it. The result is
    // read straight afterwards, so runBusy must not return before the work is done.
    runBusy([&] { result = rebootDevice(*routeHandler, device, newCommand); });
    if (result != 0) {
      showErrorMessage(nullptr, kCaption,
                       "Failed to send reboot command to device. Error: " + std::to_string(result));
      return;
    }
    if (UIManager* ui = activeUIManager()) {
      // Reached only after the command succeeded, so a failed reboot leaves the device's state
      // unchanged. Records whose names differ only in the instance are marked too.
      ui->getDeviceRegistry().forEachIgnoringInstance(
          device->getNmeaName().getName(),
          [](DeviceRepresentation& representation) { representation.markRestarting(); });
    }
  } catch (const DesktopErr& error) {
    showErrorMessage(nullptr, kCaption, error.message());
  } catch (const std::exception& error) {
    showErrorMessage(nullptr, kCaption, error.what());
  }
}

namespace {

using DeviceMenuFactory = std::shared_ptr<IDeviceMenu> (*)(uint64_t, const std::string&, int,
                                                           const std::string&, IAppMenu*, bool);

// Gives the table below one function signature for all menu classes. A class used with it needs a
// constructor taking these six arguments.
template <class Menu>
std::shared_ptr<IDeviceMenu> make(uint64_t name, const std::string& sourceKind, int commandId,
                                  const std::string& caption, IAppMenu* owner, bool enabled) {
  return std::make_shared<Menu>(name, sourceKind, commandId, caption, owner, enabled);
}

}  // namespace

// Returns null for a number missing from the table, so the caller must test the result. Firmware
// version entries are not made here, because they also need version numbers;
// DeviceUpgradeMenu::update creates them.
std::shared_ptr<IDeviceMenu> makeDeviceMenu(uint64_t name, const std::string& sourceKind,
                                            int commandId, const std::string& caption,
                                            IAppMenu* owner, bool enabled) {
  // Built once, on the first call, and only read after that. A new device command needs its entry
  // here.
  static const std::map<int, DeviceMenuFactory> kFactories{
      {10001, &make<LoadDeviceConfigureMenu>},     {10002, &make<SaveDeviceConfigureMenu>},
      {10003, &make<DeviceConfigureFromFileMenu>}, {10004, &make<SaveDeviceConfigureToFileMenu>},
      {10005, &make<DeviceUpgradeMenu>},           {10021, &make<PreferredSourceAddressMenu>},
      {10022, &make<OpenWebBrowserMenu>},          {10023, &make<OpenWebBrowserMenu>},
      {10024, &make<RebootDeviceMenu>},
  };
  auto found = kFactories.find(commandId);
  return found != kFactories.end()
             ? found->second(name, sourceKind, commandId, caption, owner, enabled)
             : nullptr;
}

}  // namespace Pelorvane::Quayset
