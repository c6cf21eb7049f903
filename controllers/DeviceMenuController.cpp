/*
 * Turns device records into menu records and emits them through one signal. A full rebuild and a
 * single publish differ in how they find devices, but both end in makeRecord(), which calls
 * makeDeviceMenuEntries() and through it makeFirmwareEntry(). These two free functions work from
 * their arguments alone, so the rules can be tested without a controller. Both paths first collect
 * the NAMEs of the IP devices, because a serial device may be reachable through its IP record. The
 * runtime manager is locked anew for each operation and held until it ends.
 */
#include "controllers/DeviceMenuController.h"

#include <fmt/format.h>

#include <algorithm>
#include <functional>

#include "datamodel/RuntimeManager.h"
#include "foundation/TraceLogFile.h"
#include "nmea/devices/NMEADeviceInfo.h"
#include "nmea/devices/NmeaDeviceInfoMap.h"
#include "programming/files/PvnpManager.h"

namespace Pelorvane::Quayset {
namespace {

constexpr const char* kChannel = "DeviceMenu";
// Selects the side to copy devices from. The records carry the device's own source kind instead,
// which is "N2K" for a bus device.
constexpr const char* kSerial = "Serial";
constexpr const char* kIp = "IPV4";
// The one product family that gets the firmware command here even when the model has a web page.
constexpr int kMakerFamilyLastResort = 4;

// A device counts as reachable in two ways: its model has a web page and its own record an IP
// address, or an IP device with the same NAME, instance aside, has one. The second way does not
// look at the model.
bool webReachable(const NMEADeviceInfo& device, const ProductModel& model,
                  const std::set<uint64_t>& ipNames) {
  if (model.hasWebPage() && !device.getIpAddress().empty()) return true;
  return ipNames.count(withoutDeviceInstance(device.getNmeaName().getName())) != 0;
}

// Collects the devices of one connection from a local copy of the map. The shared pointers keep
// them alive after that copy is gone; an entry may be null, so callers check.
std::vector<std::shared_ptr<NMEADeviceInfo>> devicesOf(RuntimeManager& runtimeManager,
                                                       const char* connection) {
  NmeaDeviceInfoMap map;
  runtimeManager.copyDevices(map, connection);
  std::vector<std::shared_ptr<NMEADeviceInfo>> out;
  DeviceVisitorFn collect([&](const std::shared_ptr<NMEADeviceInfo>& d) { out.push_back(d); });
  map.forEachDevice(collect);
  return out;
}

}  // namespace

// For example, 0x120700003001 becomes 0x120000003001. The constant is 64 bits wide because
// shifting a plain int by 32 is undefined.
uint64_t withoutDeviceInstance(uint64_t name) { return name & ~(uint64_t{0xFF} << 32); }

DeviceMenuEntry makeFirmwareEntry(const NMEADeviceInfo& device, uint32_t newestVersion,
                                  const std::vector<uint32_t>& compatibleVersions,
                                  const std::string& firmwareFolder) {
  DeviceMenuEntry entry{10005, "Change Firmware"};
  const ProductModel model = device.getHardwareInfo().getProductModel();
  // Returned disabled and without a hint: the command does not apply to these devices, so no file
  // is missing.
  if (!device.isPelorvaneDevice() ||
      (model.hasWebPage() && model.getFamily() != kMakerFamilyLastResort)) {
    return entry;
  }
  const NMEAProductInfo_Deprecated product = device.getProductInfo();
  entry.newestVersion = newestVersion;
  entry.currentVersion = product.getFirmwareVersion();
  entry.lastResortUpgrade = model.getFamily() == kMakerFamilyLastResort;
  // This model takes its firmware as a package the user picks, not from the programming files.
  if (product.getModelVersion().find("VQM-1") != std::string::npos) {
    entry.enabled = true;
    entry.upgradeFromZip = true;
    return entry;
  }
  std::vector<uint32_t> versions = compatibleVersions;
  // A newest version of 0 means none and must not become a menu item. With 2500 as newest and
  // {2400, 2419} compatible, the list ends up as 2500, 2419, 2400.
  if (newestVersion != 0 &&
      std::find(versions.begin(), versions.end(), newestVersion) == versions.end()) {
    versions.push_back(newestVersion);
  }
  // Sorted before the cut to kMaxFirmwareVersions, so that the lowest versions are the ones
  // dropped: of 2401 to 2412, 2412 down to 2403 remain.
  std::sort(versions.begin(), versions.end(), std::greater<>());
  entry.enabled = !versions.empty();
  if (!entry.enabled) {
    // The device takes a firmware change; only the file for it is missing (or did not open,
    // which the trace log says with its reason).
    const std::string modelName = model.getModelName();
    // The model name and folder bring their own leading space, so the sentence still reads
    // properly when either is empty.
    entry.unavailableHint =
        "There is no programming file for this device" +
        (modelName.empty() ? std::string() : " (" + modelName + ")") + " in the firmware folder" +
        (firmwareFolder.empty() ? std::string() : " " + firmwareFolder) +
        ". Put the device's programming (.pvnp) file there to change its firmware.";
  }
  for (size_t i = 0; i < versions.size() && i < kMaxFirmwareVersions; ++i) {
    const uint32_t version = versions[i];
    std::string caption = fmt::format("{:.3f}", version / 1000.0);
    // Tested before the newest, so a device already running the newest version shows "(Current)"
    // and no "(Latest)".
    if (version == entry.currentVersion) {
      caption += " (Current)";
    } else if (version == newestVersion) {
      caption += " (Latest)";
    }
    // The command number follows the position, not the version: the first item is 10007 whatever
    // it offers. The item therefore carries its version as well.
    entry.submenu.push_back(
        {kFirstFirmwareVersionCommand + static_cast<int>(i), std::move(caption), version});
  }
  return entry;
}

std::vector<DeviceMenuEntry> makeDeviceMenuEntries(const NMEADeviceInfo& device,
                                                   const std::set<uint64_t>& ipNames,
                                                   const PvnpManager* firmwareFiles) {
  const bool maker = device.isPelorvaneDevice();
  const ProductModel model = device.getHardwareInfo().getProductModel();
  const uint32_t firmware = device.getProductInfo().getFirmwareVersion();
  const bool configurable = maker && model.hasDeviceMenuEntry();
  const bool web = webReachable(device, model, ipNames);

  // Both stay empty without a file list or for another maker's device, and makeFirmwareEntry()
  // then has no versions to offer.
  uint32_t newest = 0;
  std::vector<uint32_t> compatible;
  if (firmwareFiles != nullptr && maker) {
    newest = firmwareFiles->getNewestFirmwareVersion(device);
    for (uint16_t v : firmwareFiles->getCompatibleFirmwareVersions(device)) compatible.push_back(v);
  }
  return {
      {10001, "", configurable},
      {10002, "", configurable},
      {10003, "", true},
      {10004, "", true},
      {10021, "Preferred Source Address",
       device.getSourceAddress() != 255 && model.supportsPreferredAddress(firmware)},
      {10022, "", web},
      {10023, "", web},
      makeFirmwareEntry(device, newest, compatible,
                        firmwareFiles != nullptr ? firmwareFiles->folder() : std::string()),
      {10024, "", maker && device.getSourceKind() != kIp},
  };
}

DeviceMenuController::DeviceMenuController(const std::shared_ptr<RuntimeManager>& runtimeManager,
                                           std::weak_ptr<RouteHandler> routeHandler,
                                           const PvnpManager* firmwareFiles,
                                           Discovery::IPDeviceDiscovery* ipDiscovery)
    : IController(runtimeManager, std::move(routeHandler), ipDiscovery, nullptr),
      firmwareFiles_(firmwareFiles) {}

// Devices without an address are left out, since being in this set is enough for webReachable() to
// enable the web commands.
std::set<uint64_t> DeviceMenuController::ipNameSet(RuntimeManager& runtimeManager) const {
  std::set<uint64_t> names;
  for (const auto& device : devicesOf(runtimeManager, kIp)) {
    if (device && !device->getIpAddress().empty()) {
      names.insert(withoutDeviceInstance(device->getNmeaName().getName()));
    }
  }
  return names;
}

// The connection comes from the caller: a rebuild passes the device's source kind, a single
// publish the connection it was asked for.
DeviceMenuData DeviceMenuController::makeRecord(const NMEADeviceInfo& device, bool fromSelection,
                                                const std::string& connection,
                                                const std::set<uint64_t>& ipNames) const {
  return {fromSelection, device.getNmeaName().getName(), connection, device.getDisplayName(),
          makeDeviceMenuEntries(device, ipNames, firmwareFiles_)};
}

void DeviceMenuController::rebuildDeviceMenus() {
  // Held while the records are emitted, and the mutex is not recursive: a slot must not call
  // rebuildDeviceMenus() on the same thread.
  std::lock_guard lock(rebuildLock_);
  const std::shared_ptr<RuntimeManager> runtimeManager = lockRuntimeManager();
  if (!runtimeManager) return;
  const std::set<uint64_t> ipNames = ipNameSet(*runtimeManager);
  // Holds full NAMEs, instance included, so two devices that differ only in the instance both get
  // a record.
  std::set<uint64_t> published;
  // Serial first, so a device known both ways is published with its serial record.
  for (const char* connection : {kSerial, kIp}) {
    for (const auto& device : devicesOf(*runtimeManager, connection)) {
      const uint64_t name = device ? device->getNmeaName().getName() : 0;
      const char* skipped = nullptr;
      // The null test comes first because a null entry also has name 0 and would otherwise be
      // traced as unidentified.
      if (!device) {
        skipped = "no device info";
      } else if (name == 0) {
        skipped = "unidentified (zero NMEA NAME)";
      } else if (published.count(name) != 0) {
        skipped = "duplicate NMEA NAME";
      }
      if (skipped != nullptr) {
        trace(TraceLogFile::kDebug, kChannel,
              "updateDevicesMenus: skipped map entry ({:#018x}) - {}", name, skipped);
        continue;
      }
      published.insert(name);
      menus_.emit(makeRecord(*device, false, device->getSourceKind(), ipNames));
    }
  }
}

void DeviceMenuController::publishDeviceMenu(uint64_t key, const std::string& connection) {
  publish(key, connection, false);
}

void DeviceMenuController::publishSelection(uint64_t key, const std::string& connection) {
  publish(key, connection, true);
}

// The flag matters only for a device that is not found: true emits a record without entries, false
// emits nothing. Key 0 ends both ways before any lookup, and each emitted record is marked as a
// selection.
void DeviceMenuController::publish(uint64_t key, const std::string& connection, bool unknownToo) {
  if (key == 0) return;
  const std::shared_ptr<RuntimeManager> runtimeManager = lockRuntimeManager();
  if (!runtimeManager) return;
  const std::shared_ptr<NMEADeviceInfo> device = runtimeManager->findDevice(key, connection);
  if (!device) {
    if (unknownToo) menus_.emit(DeviceMenuData{true, key, connection, {}, {}});
    return;
  }
  menus_.emit(makeRecord(*device, true, connection, ipNameSet(*runtimeManager)));
}

}  // namespace Pelorvane::Quayset
