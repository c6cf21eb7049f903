/*
 * Moves configurations between documents and devices, in both directions, with the checks and
 * questions that come first. Loading reads the device under a progress dialog and opens the result
 * as a new document. Sending starts from the active document, lets the user choose a target,
 * settles which document represents that device, writes it, and then marks the document in or out
 * of step. Both directions share the Convert mode handling: the user is asked early, but the
 * switch itself runs as the dialog's preparation, just ahead of the transfer.
 */
#include "shell/menus/ConfigTransfer.h"

#include <wx/defs.h>

#include <cstring>
#include <thread>
#include <utility>

#include "commands/EndPoint.h"
#include "controllers/ConfigController.h"
#include "controllers/DeviceMenuController.h"
#include "controllers/DocumentControls.h"
#include "controllers/RouteHandler.h"
#include "datamodel/RuntimeManager.h"
#include "discovery/IPDeviceDiscovery.h"
#include "discovery/SerialDeviceDiscovery.h"
#include "foundation/DesktopErr.h"
#include "foundation/TraceLogFile.h"
#include "nmea/devices/NMEADeviceInfo.h"
#include "nmea/devices/NmeaDeviceInfoMap.h"
#include "nmea/nmea2000/ProductModel.h"
#include "shell/app/UIManager.h"
#include "shell/dialogs/DeviceConfigProgressDlg.h"
#include "shell/dialogs/SendToDeviceDlg.h"
#include "shell/menus/AppCommands.h"
#include "shell/menus/BusyWork.h"
#include "shell/menus/DeviceChecks.h"
#include "shell/menus/DeviceCommands.h"
#include "shell/menus/DeviceRepresentation.h"
#include "shell/menus/DocumentHost.h"
#include "shell/menus/MessageBoxes.h"

namespace Pelorvane::Quayset {

namespace {

constexpr const char* kChannel = "SaveCfg";
// The id under which makeAppMenu builds the send command; here it selects the possible targets and
// fetches the hint for a device that is not offered.
constexpr int kSendCommand = 10002;
// Tells the caller that no dialog was shown; sendConfigToDevice stops on any answer but kIdOk.
constexpr int kNoTargets = 3;
constexpr int32_t kModeRetries = 3;

// Holds the replacement for the settle wait. While it is empty, switchToConvertMode sleeps for
// real.
std::function<void(std::chrono::milliseconds)>& settleSlot() {
  static std::function<void(std::chrono::milliseconds)> wait;
  return wait;
}

// Without an active UI manager the answer is false, so transfers then run as not advanced.
bool isAdvanced() {
  UIManager* ui = activeUIManager();
  return ui != nullptr && ui->getSettings().isAdvancedUnlocked();
}

// Null when the route handler is gone, so callers have to test the result before using it.
std::shared_ptr<ConfigController> configController() {
  const std::shared_ptr<RouteHandler> routeHandler = commandRouteHandler();
  return routeHandler ? routeHandler->getConfigController() : nullptr;
}

const char* yesNo(bool value) { return value ? "yes" : "no"; }

// What the user is told of a device outside Convert mode, after "The device '<name>".
struct ConvertTexts {
  const char* caption;
  const char* localRefusal;
  const char* question;
};

// The local gateway is refused; a device behind it may be switched when the user agrees. False
// when the flow stops.
bool agreeToConvert(const NMEADeviceInfo& device, const ConvertTexts& texts) {
  // The opening quote is left unclosed here, so both texts must begin with the closing one: "The
  // device 'X" followed by "' is not in Convert mode."
  const std::string name = "The device '" + device.getDisplayName();
  if (device.isLocal()) {
    showErrorMessage(nullptr, texts.caption, name + texts.localRefusal);
    return false;
  }
  return showMessage(nullptr, texts.caption, name + texts.question,
                     kMbIconQuestion | kMbOkCancel) == kIdOk;
}

}  // namespace

// A model with a single mode has nothing to switch between, so it returns false even if that mode
// is Convert. With two or more, Convert must be one of them.
bool offersConvert(const ProductModel& model) {
  const std::vector<ProductModel::Choice> modes = model.getOperatingModes();
  if (modes.size() < 2) return false;
  for (const ProductModel::Choice& mode : modes) {
    if (mode.first == kConvertMode) return true;
  }
  return false;
}

// Passing an empty function brings back the real sleep.
void setConvertSettleWait(std::function<void(std::chrono::milliseconds)> wait) {
  settleSlot() = std::move(wait);
}

// Sends the mode change, updates the known entries of the same device, asks discovery to query
// them again, and then waits for the settle time. It blocks the calling thread and throws
// DesktopErr when the runtime is gone or the device refuses, in which case no known entry has been
// touched.
void switchToConvertMode(const std::shared_ptr<NMEADeviceInfo>& device, bool allSources) {
  const std::shared_ptr<RouteHandler> routeHandler = commandRouteHandler();
  const std::shared_ptr<RuntimeManager> runtime =
      routeHandler ? routeHandler->getRuntimeManager() : nullptr;
  if (!runtime) throw DesktopErr(-4498, "The runtime is no longer available");
  const std::shared_ptr<EndPoint> endPoint = runtime->requireEndPointForDevice(device);
  DecodeOperatingMode_s reply;
  // Success is judged by the result code alone; the filled reply is not read afterwards.
  std::memset(&reply, 0xFF, sizeof reply);
  const int result = endPoint->setOperatingMode(kConvertMode, &reply);
  if (result != 0) throw DesktopErr(result, "Failed to switch device to Convert mode");

  // The instance is left out of the comparison, so entries whose names differ in nothing but the
  // device instance count as the same device.
  const uint64_t key = withoutDeviceInstance(device->getNmeaName().getName());
  std::unique_ptr<NmeaDeviceInfoMap> snapshot;
  // Either the devices of all sources are searched, or just those of the source kind this device
  // was found through.
  if (allSources) {
    snapshot = runtime->getAllDevices();
  } else {
    snapshot = std::make_unique<NmeaDeviceInfoMap>();
    runtime->copyDevices(*snapshot, device->getSourceKind());
  }
  Discovery::SerialDeviceDiscovery* serial = routeHandler->getSerialDeviceDiscovery();
  Discovery::IPDeviceDiscovery* ip = routeHandler->getIPDeviceDiscovery();
  for (size_t i = 0; snapshot && i < snapshot->getCount(); ++i) {
    const std::shared_ptr<NMEADeviceInfo> known = snapshot->getDeviceAt(i);
    if (!known) continue;
    const uint64_t name = known->getNmeaName().getName();
    if (withoutDeviceInstance(name) != key) continue;
    // The entry is set to Convert at once, so code reading the known device does not see the old
    // mode while the new queries are under way.
    known->setOperatingMode(kConvertMode);
    known->markChanged();
    if (serial != nullptr) serial->requeryDevice(name);
    if (ip != nullptr) ip->requeryDevice(name);
  }
  // The wait comes last, so a transfer that follows this call starts after the device has had its
  // settle time.
  if (settleSlot()) {
    settleSlot()(kConvertSettle);
  } else {
    std::this_thread::sleep_for(kConvertSettle);
  }
}

// ---- load

void AppLoadConfigFromDeviceMenu::loadFromDevice(const std::shared_ptr<NMEADeviceInfo>& device) {
  // The device must not be null, since it is dereferenced straight away. The mode is taken from
  // the hardware info already held, whereas the send asks the device itself.
  bool switchToConvert = false;
  const PeloHardwareInfo hardware = device->getHardwareInfo();
  if (offersConvert(hardware.getProductModel()) && hardware.getOperatingMode() != kConvertMode) {
    if (!agreeToConvert(
            *device,
            {"Device Configuration",
             "' must be in Convert mode to configure its database.\n\nPlease change the device "
             "to Convert mode before loading the configuration.",
             "' is not in Convert mode. The database can only be configured in Convert mode.\n\n"
             "Would you like to switch the device to Convert mode now?"})) {
      return;
    }
    // Only noted here; the switch happens inside the progress dialog, before the reading.
    switchToConvert = true;
  }
  std::string configName;
  // False covers both a cancelled dialog and an error that has already been shown, so nothing more
  // is reported.
  if (!getDeviceConfigName(device, configName, switchToConvert)) return;
  UIManager* ui = activeUIManager();
  // The name is known only after the device has been read, which is why the check for an already
  // open configuration comes this late.
  if (ui != nullptr && ui->getConfigFacade().isNewConfigNameUnique(configName, device)) {
    if (IDocumentHost* host = documentHost()) host->openNewConfiguration(configName);
    return;
  }
  showErrorMessage(nullptr, "Device config", "The config: '" + configName + "' is already opened");
}

// Returns true and fills configName only when the dialog ends with OK; on every other path the
// caller's string is left as it was. Exceptions that reach this function are shown in a message
// box and become false.
bool AppLoadConfigFromDeviceMenu::getDeviceConfigName(
    const std::shared_ptr<NMEADeviceInfo>& device, std::string& configName, bool switchToConvert) {
  try {
    const std::shared_ptr<ConfigController> config = configController();
    // Read once before the dialog starts and captured by value, so the work does not consult the
    // UI settings itself.
    const bool advanced = isAdvanced();
    const std::string title = switchToConvert
                                  ? "Switching to Convert mode and reading device config"
                                  : "Reading device config";
    // Thrown inside the try block so that a missing device is reported through the same message
    // box as other failures.
    if (!device) throw DesktopErr(-4499, "Device not found");
    DeviceConfigProgressDlg dialog(
        device->getNmeaName().getName(),
        [config, device, advanced] {
          if (!config) throw DesktopErr(-4498, "The configuration controller is not running");
          config->loadConfigFromDevice(device, advanced);
        },
        title, nullptr);
    // Passing false limits the update of known entries to the source kind the device was found
    // through.
    if (switchToConvert) dialog.setPreparation([device] { switchToConvertMode(device, false); });
    if (dialog.ShowModal() != wxID_OK) return false;
    configName = dialog.getConfigName();
    return true;
  } catch (const DesktopErr& error) {
    showErrorMessage(nullptr, "Load Config", error.message());
  } catch (const std::exception& error) {
    showErrorMessage(nullptr, "Load Config", error.what());
  }
  return false;
}

// ---- send

void AppSaveConfigToDeviceMenu::sendConfigToDevice() {
  // The order matters: everything that can stop the send, from warnings and target choice to mode
  // and document, is settled before the dialog opens and the device is touched. A missing host,
  // controller, runtime or document ends it without a message.
  IDocumentHost* host = documentHost();
  const std::shared_ptr<ConfigController> config = configController();
  const std::shared_ptr<RuntimeManager> runtime = commandRuntimeManager();
  if (host == nullptr || !config || !runtime) return;
  const std::optional<std::string> active = host->activeConfigDocumentTitle();
  // The host may stop the send here, before the user is asked to choose a target.
  if (!active || !host->checkWarningsBeforeSave(*active)) return;
  const std::shared_ptr<DocumentControls> controls = config->findDocControls(*active);
  if (!controls) return;
  // Starts as the document's own name and may come back edited from the target dialog.
  std::string configName = controls->getConfigName();
  uint64_t targetName = 0;
  if (selectTargetDevice(*controls, targetName, configName) != kIdOk) return;

  // Only the device the user chose: another gateway of the family may hold another vessel's
  // configuration.
  std::shared_ptr<NMEADeviceInfo> target = runtime->findDevice(targetName, "Serial");
  // The serial entry is preferred; another source is used only when no serial device carries the
  // chosen NAME.
  if (!target) target = runtime->findDeviceAnySource(targetName);
  if (!target) {
    showMessage(nullptr, kApplicationTitle,
                "The selected device (ID: " + std::to_string(targetName) +
                    ") cannot be found on the network.\n\nThis may occur if:\n- The device was "
                    "disconnected\n- The COM port was changed and the network map is still "
                    "refreshing\n- The device has not yet been discovered\n\nPlease wait for the "
                    "network map to refresh or reconnect the device.",
                kMbIconWarning);
    return;
  }
  std::string notice;
  if (!isDeviceConfigurable(target, notice)) {
    showMessage(nullptr, kApplicationTitle, notice, kMbOk);
    return;
  }
  bool switchToConvert = false;
  if (offersConvert(target->getHardwareInfo().getProductModel())) {
    const std::shared_ptr<EndPoint> endPoint = runtime->requireEndPointForDevice(target);
    // Stays 0 when the device cannot be read, and that 0 is then compared with kConvertMode like a
    // real answer.
    uint16_t mode = 0;
    // Capturing by reference works because runBusy returns only after the work has ended, so mode
    // and endPoint outlive the worker.
    runBusy([&] {
      DecodeOperatingMode_s reply{};
      if (endPoint->getOperatingMode(&reply, kModeRetries) == 0) mode = reply.operatingMode;
    });
    if (mode != kConvertMode) {
      if (!agreeToConvert(
              *target,
              {"Send To Device",
               "' must be in Convert mode to send a configuration database.\n\nPlease change "
               "the device to Convert mode before sending the configuration.",
               "' is not in Convert mode. The configuration database can only be sent in Convert "
               "mode.\n\nWould you like to switch the device to Convert mode now?"})) {
        return;
      }
      // The device is not switched yet, so if the send stops at the document or its requirements,
      // the device keeps its current mode.
      switchToConvert = true;
    }
  }
  // This may be a different document from the active one: when the target has its own, the active
  // configuration is copied into that.
  const std::optional<std::string> sendDoc = getSelectedDocument(target, configName);
  if (!sendDoc) {
    trace(TraceLogFile::kError, kChannel,
          "sendConfigToDevice: getSelectedDocument returned NULL -> send silently aborted");
    return;
  }
  // The requirements are checked on the document that will really be sent, which need not be the
  // one whose warnings were checked at the start.
  const std::shared_ptr<DocumentControls> sendControls = config->findDocControls(*sendDoc);
  const std::string requirements = sendControls ? sendControls->getConfigWarnings() : std::string();
  if (!requirements.empty()) {
    showMessage(nullptr, kApplicationTitle,
                "Cannot send this configuration to the device.\n\n" + requirements, kMbIconError);
    return;
  }
  const std::string title = switchToConvert
                                ? "Switching to Convert mode and sending device config"
                                : "Sending device config";
  const bool advanced = isAdvanced();
  // Shared by the work and by the handlers that run later. It stays empty until sendToDevice has
  // returned a name, and an empty string is read as a send that never began.
  auto result = std::make_shared<std::string>();
  DeviceConfigProgressDlg dialog(
      targetName,
      [config, target, advanced, document = *sendDoc, configName, result] {
        *result = config->sendToDevice(target, advanced, document, configName);
      },
      title, nullptr);
  // The document named as the send began it; empty when it never began.
  const auto sentName = [result] {
    UIManager* ui = activeUIManager();
    return ui != nullptr && !result->empty() ? ui->getConfigFacade().extractNewDocName(*result)
                                             : std::string();
  };
  // A write that began and did not end may have left the device's database erased or half
  // written: the document shows it as the dialog says "Failed", not only once it is closed.
  dialog.setOnFailure([host, document = *sendDoc, result, sentName] {
    if (!result->empty()) host->markOutOfStep(document, sentName());
  });
  if (switchToConvert) {
    // The device is looked up again by its key when the preparation runs, rather than trusting the
    // object found before the dialogs. If it has gone, the throw comes before any mode change.
    // Passing true updates its entries from all sources.
    dialog.setPreparation([runtime, key = target->getDeviceKey()] {
      const std::shared_ptr<NMEADeviceInfo> again = runtime->findDeviceByKey(key);
      if (!again) throw DesktopErr(-4499, "Device not found");
      switchToConvertMode(again, true);
    });
  }
  const bool sent = dialog.ShowModal() == wxID_OK;
  // The send took the document's new name as it began.
  const std::string newName = sentName();
  if (!sent) {
    // Marked already when the dialog saw the failure; this covers an end it did not see.
    if (!result->empty()) host->markOutOfStep(*sendDoc, newName);
    return;
  }
  // Only now is the document in step with the device.
  host->markInStep(*sendDoc, newName);
  host->activateDocumentForDevice(target);
  host->selectDevice(target);
  // If the send renamed the document from A to B, the steps below must use B; with an empty new
  // name, A still applies.
  const std::string sentDoc = newName.empty() ? *sendDoc : newName;
  config->applyControlsSettings(target, sentDoc);
  // Asked after the control settings have been applied, so a document that is no longer in step
  // loses the mark set just above.
  if (!config->isDocSync(sentDoc)) host->markOutOfStep(sentDoc, "");
}

namespace {

// Why the device selected in the list is not among the send targets of the family.
std::string whyNotOffered(UIManager& ui, unsigned family) {
  // An empty text means nothing is selected in the list, and there is then nothing to explain.
  const std::shared_ptr<NMEADeviceInfo> selected = ui.getDeviceRegistry().getSelectedDevice();
  if (!selected) return {};
  const uint64_t name = selected->getNmeaName().getName();
  const std::shared_ptr<DeviceRepresentation> representation = ui.getDeviceRegistry().find(name);
  std::string reason;
  const ProductModel model =
      representation ? ui.getProductModelForDevice(name, representation->getSourceKind())
                     : ProductModel(static_cast<uint16_t>(0xFFFF));
  // Identification is tested first, because comparing the family of an unidentified model would
  // give the user a misleading reason.
  if (!model.isKnown()) {
    reason = "It is not identified yet.";
  } else if (static_cast<unsigned>(model.getFamily()) != family) {
    reason = "It is not a device of this configuration's type.";
  } else {
    // The family fits, so the reason comes from the send command's own hint. That hint may be
    // empty, and the sentence then ends without a reason.
    reason = ui.getUnavailableHint(kSendCommand);
  }
  return "The device selected in the list, '" + ui.getDeviceRegistry().getDisplayName(name) +
         "', cannot take this configuration." + (reason.empty() ? "" : " " + reason);
}

}  // namespace

int AppSaveConfigToDeviceMenu::selectTargetDevice(const DocumentControls& controls,
                                                  uint64_t& targetName, std::string& configName) {
  // Writes targetName and configName only when the dialog ends with OK; after a cancel or an empty
  // list both keep the caller's values.
  UIManager* ui = activeUIManager();
  const auto family = static_cast<unsigned>(controls.getBaseModelId());
  std::vector<std::pair<uint64_t, std::string>> targets;
  // Without a UI manager the list stays empty, so the function returns below with kNoTargets
  // before ui is dereferenced.
  if (ui != nullptr) ui->getAllDevices(targets, family, kSendCommand);
  if (targets.empty()) {
    showMessage(nullptr, "Send To Device",
                "No valid device found on network to perform this operation on.", kMbIconWarning);
    return kNoTargets;
  }
  // An empty string means that the NAME is not among the targets; both the preselection and the
  // note rely on this.
  const auto displayOf = [&](uint64_t wanted) {
    for (const auto& [name, display] : targets) {
      if (name == wanted) return display;
    }
    return std::string();
  };
  // A configuration is offered back to the device it came from, whichever row was clicked last;
  // an offline one to the first device of the list.
  const std::string preselected = displayOf(controls.getDeviceNameKey());
  const std::shared_ptr<NMEADeviceInfo> selected =
      ui != nullptr ? ui->getDeviceRegistry().getSelectedDevice() : nullptr;
  // The note is built only when a device is selected in the list but missing from the targets, so
  // the user learns why it cannot be chosen.
  const std::string note = selected && displayOf(selected->getNmeaName().getName()).empty()
                               ? whyNotOffered(*ui, family)
                               : "";
  SendToDeviceDlg dialog(targets, preselected, configName, nullptr, note);
  if (dialog.ShowModal() != wxID_OK) return kIdCancel;
  targetName = dialog.getChosenDeviceId();
  configName = dialog.getConfigName();
  return kIdOk;
}

// Decides which document is sent. The active one is used when its device is the target, either by
// identity number or, if its device cannot be found any more, by matching characteristics.
// Otherwise the document attached to the target is used, created if necessary, and the active
// configuration is copied into it. Returning none abandons the send, with the reason going to the
// trace only.
std::optional<std::string> AppSaveConfigToDeviceMenu::getSelectedDocument(
    const std::shared_ptr<NMEADeviceInfo>& selected, const std::string& configName) {
  IDocumentHost* host = documentHost();
  const std::shared_ptr<ConfigController> config = configController();
  const std::shared_ptr<RuntimeManager> runtime = commandRuntimeManager();
  const std::optional<std::string> active =
      host != nullptr ? host->activeConfigDocumentTitle() : std::nullopt;
  const std::shared_ptr<DocumentControls> activeControls =
      active && config ? config->findDocControls(*active) : nullptr;
  if (!activeControls || !runtime) {
    trace(TraceLogFile::kError, kChannel,
          "getSelectedDocument: no active doc -> NULL (send aborts)");
    return std::nullopt;
  }
  const uint64_t selectedId = selected ? selected->getNmeaName().getName() : 0;
  const uint64_t activeId = activeControls->getDeviceNameKey();
  trace(TraceLogFile::kInfo, kChannel,
        "getSelectedDocument: selected_device_id={:#018x}, active_doc_device_id={:#018x}",
        selectedId, activeId);
  const std::shared_ptr<NMEADeviceInfo> stored = activeControls->getDevice();
  // The document may hold an old device object, so the runtime is asked for the current one under
  // the same key.
  const std::shared_ptr<NMEADeviceInfo> current =
      stored ? runtime->findDeviceByKey(stored->getDeviceKey()) : nullptr;
  trace(TraceLogFile::kInfo, kChannel,
        "getSelectedDocument: stored_device_info={}, active_device_info re-resolved={}, "
        "stored_ui_string='{}'",
        yesNo(stored != nullptr), yesNo(current != nullptr),
        stored ? stored->getDeviceKey() : std::string("-"));
  // Applies only to a document that belongs to a device which the runtime no longer finds by its
  // key.
  if (activeId != 0 && !current) {
    const uint64_t found = findDeviceByNmeaCharacteristics(
        activeId, static_cast<unsigned>(activeControls->getBaseModelId()));
    trace(TraceLogFile::kInfo, kChannel,
          "getSelectedDocument: re-resolve failed, findDeviceByNmeaCharacteristics={:#018x} "
          "(selected={:#018x})",
          found, selectedId);
    // The test for 0 is needed because selectedId is also 0 when no device was passed, and two
    // zeros would otherwise count as a match.
    if (found != 0 && found == selectedId) {
      // Marked in step only once the send has succeeded.
      trace(TraceLogFile::kInfo, kChannel,
            "getSelectedDocument: matched by NMEA characteristics -> returning active_doc");
      return active;
    }
  }
  const uint32_t activeUid = current ? current->getNmeaName().getIdentityNumber() : 0;
  const uint32_t selectedUid = selected ? selected->getNmeaName().getIdentityNumber() : 0;
  trace(TraceLogFile::kInfo, kChannel,
        "getSelectedDocument: match check -> active_doc_device_id==0:{}, "
        "active_device_info_null:{}, selected_device_info_null:{}, active_uid={:#010x}, "
        "selected_uid={:#010x}",
        activeId == 0, current == nullptr, selected == nullptr, activeUid, selectedUid);
  // Both pointers are tested because a missing device gives identity number 0: two missing devices
  // would compare as 0 == 0 and pass for the same one.
  if (activeId != 0 && current && selected && activeUid == selectedUid) {
    trace(TraceLogFile::kInfo, kChannel,
          "getSelectedDocument: returning active_doc (device identity matched)");
    return active;
  }
  trace(TraceLogFile::kInfo, kChannel,
        "getSelectedDocument: taking identity-mismatch branch (doc device != selected device)");
  // From here on the document is looked up by the target device, and the active document serves
  // only as the source of the copy.
  std::optional<std::string> attached = host->documentAttachedTo(selectedId);
  trace(TraceLogFile::kInfo, kChannel, "getSelectedDocument: getDocumentAttachToDevice(selected)={}",
        attached ? "found" : "null");
  if (!attached) {
    // The device is selected and the load command's id set before the new configuration is opened,
    // as the host call itself receives nothing but a name.
    host->selectDevice(selected);
    if (UIManager* ui = activeUIManager()) ui->setCurrentCommand(10001);
    // A document of that name is open already: making it again would only be refused (-4488),
    // which the host shows as a failure. The search below finds what there is.
    if (config->isNewConfigNameUnique(configName, selected)) {
      host->openNewConfiguration(configName);
    } else {
      trace(TraceLogFile::kInfo, kChannel,
            "getSelectedDocument: a document named '{}' exists -> not created again", configName);
    }
    // Looked up again in both cases, since neither branch above hands back a document. It can
    // still be missing, and then the send is abandoned.
    attached = host->documentAttachedTo(selectedId);
  }
  if (!attached) {
    trace(TraceLogFile::kError, kChannel,
          "getSelectedDocument: no doc attached to selected device and none created -> NULL "
          "(send aborts)");
    return std::nullopt;
  }
  try {
    // Overwrites the target's document with the active configuration before publishing its data.
    // If publishing throws, the send stops but the copy has already been made.
    config->copyConfigToDoc(*active, *attached);
    config->publishControlsData(*attached);
  } catch (const std::exception&) {
    trace(TraceLogFile::kError, kChannel,
          "getSelectedDocument: copyDocConfig/getAllDataForDoc threw -> NULL (send aborts)");
    return std::nullopt;
  }
  trace(TraceLogFile::kInfo, kChannel,
        "getSelectedDocument: returning attached_doc (copied config)");
  return attached;
}

// The stored device's characteristics are read from the serial devices, so 0 is also returned when
// the NAME is not among them. Candidates are tried in list order and the first match wins.
uint64_t AppSaveConfigToDeviceMenu::findDeviceByNmeaCharacteristics(uint64_t name,
                                                                    unsigned family) {
  const std::shared_ptr<RuntimeManager> runtime = commandRuntimeManager();
  UIManager* ui = activeUIManager();
  if (!runtime || ui == nullptr) return 0;
  NmeaDeviceInfoMap serial;
  runtime->copyDevices(serial, "Serial");
  const std::shared_ptr<NMEADeviceInfo> stored = serial.findDevice(name);
  if (!stored) return 0;
  const NMEAname wanted = stored->getNmeaName();
  std::vector<std::pair<uint64_t, std::string>> candidates;
  // The configuration's own family: family 0 is no family at all.
  ui->getAllDevices(candidates, family, kSendCommand);
  for (const auto& [candidate, display] : candidates) {
    // The stored device would match itself, so it is skipped; only another device can be the
    // answer.
    if (candidate == name) continue;
    const std::shared_ptr<NMEADeviceInfo> found = runtime->findDevice(candidate, "Serial");
    if (!found) continue;
    const NMEAname other = found->getNmeaName();
    // The identity number is deliberately absent from the comparison: two units with numbers 100
    // and 200 match as long as these four fields are equal.
    if (other.getManufacturerCode() == wanted.getManufacturerCode() &&
        other.getDeviceClass() == wanted.getDeviceClass() &&
        other.getDeviceFunction() == wanted.getDeviceFunction() &&
        other.getDeviceInstance() == wanted.getDeviceInstance()) {
      return candidate;
    }
  }
  return 0;
}

}  // namespace Pelorvane::Quayset
