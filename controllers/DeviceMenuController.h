// Works out, per device, which of the configuration and device commands are available and what
// the firmware command offers (maker, model, product family, firmware, source address, how the
// device is reached), and publishes it as DeviceMenuData records: one per listed device in a full
// rebuild, or one for the device just selected. The shell applies the records on its own thread.
// Records are emitted on the calling thread. Rebuilds never interleave; a publish takes no lock.
// Nothing is reported to the user: a missing runtime manager or device ends the operation, a
// skipped map entry is traced at DEBUG on channel "DeviceMenu".
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "controllers/IController.h"
#include "controllers/SignalRecords.h"
#include "datamodel/IDeviceMenuController.h"
#include "foundation/Signal.h"

namespace Pelorvane {
class NMEADeviceInfo;
class PvnpManager;
}  // namespace Pelorvane

namespace Pelorvane::Quayset {

struct FirmwareMenuItem {
  int commandId = 0;  // 10007 to 10016
  std::string caption;
  uint32_t version = 0;  // thousandths
  bool operator==(const FirmwareMenuItem&) const = default;
};

struct DeviceMenuEntry {
  int commandId = 0;
  std::string caption;  // an override; empty but for 10021 and 10005
  bool enabled = false;
  // The firmware entry (10005) only:
  uint32_t newestVersion = 0;   // newest compatible firmware, thousandths; 0 when none
  uint32_t currentVersion = 0;  // running firmware, thousandths
  bool upgradeFromZip = false;  // changed from a zip file, without a version list
  bool lastResortUpgrade = false;
  std::vector<FirmwareMenuItem> submenu{};
  // What a disabled entry lacks, where the device itself supports the command; empty otherwise.
  std::string unavailableHint{};
  bool operator==(const DeviceMenuEntry&) const = default;
};

struct DeviceMenuData {
  bool fromSelection = false;  // published for a selection rather than in a full rebuild
  uint64_t key = 0;            // the device's NAME
  std::string connection;
  std::string displayName;
  std::vector<DeviceMenuEntry> entries;
  bool operator==(const DeviceMenuData&) const = default;
};

inline constexpr int kFirstFirmwareVersionCommand = 10007;
inline constexpr size_t kMaxFirmwareVersions = 10;

// NAMEs with the device-instance field (bits 32 to 39) cleared: one value per physical device.
uint64_t withoutDeviceInstance(uint64_t name);

// The firmware entry of a maker's device that may be reprogrammed here, from the newest
// compatible version and every compatible one (repeats kept, any order). Without a version it is
// disabled, and its hint names what is missing: a programming file for the device in the firmware
// folder (`firmwareFolder`, where it is known).
DeviceMenuEntry makeFirmwareEntry(const NMEADeviceInfo& device, uint32_t newestVersion,
                                  const std::vector<uint32_t>& compatibleVersions,
                                  const std::string& firmwareFolder = {});

// The nine entries of a device in display order; `ipNames` holds the physical NAMEs of the IP
// devices with an address; `firmwareFiles` may be null (no firmware files).
std::vector<DeviceMenuEntry> makeDeviceMenuEntries(const NMEADeviceInfo& device,
                                                   const std::set<uint64_t>& ipNames,
                                                   const PvnpManager* firmwareFiles);

class DeviceMenuController : public IController, public IDeviceMenuController {
 public:
  // The programming-file list (may be null) belongs to the route handler and outlives this.
  DeviceMenuController(const std::shared_ptr<RuntimeManager>& runtimeManager,
                       std::weak_ptr<RouteHandler> routeHandler, const PvnpManager* firmwareFiles,
                       Discovery::IPDeviceDiscovery* ipDiscovery);

  // One record for every serial device, then every IP device not already published.
  void rebuildDeviceMenus();
  // One record for the device (key 0 or a device not found: nothing).
  void publishDeviceMenu(uint64_t key, const std::string& connection) override;
  // As publishDeviceMenu; a device not found gives a selection record with no commands.
  void publishSelection(uint64_t key, const std::string& connection) override;

  Signal<const DeviceMenuData&>& menusSignal() { return menus_; }
  Signal<const ErrorData&>& errorSignal() { return error_; }

 private:
  void publish(uint64_t key, const std::string& connection, bool unknownToo);
  std::set<uint64_t> ipNameSet(RuntimeManager& runtimeManager) const;
  DeviceMenuData makeRecord(const NMEADeviceInfo& device, bool fromSelection,
                            const std::string& connection, const std::set<uint64_t>& ipNames) const;

  const PvnpManager* const firmwareFiles_;
  Signal<const DeviceMenuData&> menus_;
  Signal<const ErrorData&> error_;
  std::mutex rebuildLock_;
};

}  // namespace Pelorvane::Quayset
