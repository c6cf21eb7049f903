/*
 * Decides whether a settings change can go to a device and at which address. checkSettingWrite
 * tests the scheduler, the maker and the address in that order and stops at the first that fails,
 * so a refused change is logged once, with the first reason only. A null scheduler, which
 * schedulerOf also gives for a null discovery, counts as a refusal and not as an error of the
 * caller.
 */
#include "datamodel/SettingWrite.h"

#include "datamodel/CellMetaData.h"
#include "datamodel/PropertyTable.h"
#include "discovery/SerialDeviceDiscovery.h"
#include "nmea/devices/NMEADeviceInfo.h"

namespace Pelorvane::DIZozadAri {

std::optional<uint8_t> commandAddress(const NMEADeviceInfo& device) {
  if (device.isLocal()) return kLocalGatewayAddress;
  if (!device.hasNmea2000Address()) return std::nullopt;
  const uint8_t address = device.getSourceAddress();
  // 253 is the highest address that passes. Only the local device gets 254 from here, so
  // addressKind can tell the two apart by the number alone.
  if (address >= kLocalGatewayAddress) return std::nullopt;
  return address;
}

const char* addressKind(uint8_t address) {
  return address == kLocalGatewayAddress ? "local" : "remote";
}

Discovery::DiscoveryTaskScheduler* schedulerOf(Discovery::SerialDeviceDiscovery* serialDiscovery) {
  return serialDiscovery != nullptr ? serialDiscovery->getScheduler() : nullptr;
}

std::string choiceMetaData(const std::string& sourceObject, const std::string& desc,
                           std::vector<std::string> choices) {
  CellMetaData meta;
  meta.sourceObject = sourceObject;
  meta.write = true;
  meta.numeric = false;
  meta.stale = false;
  meta.desc = desc;
  meta.validValues = std::move(choices);
  return meta.toText();
}

std::optional<uint8_t> checkSettingWrite(const std::string& what,
                                         const std::weak_ptr<RuntimeManager>& runtimeManager,
                                         Discovery::DiscoveryTaskScheduler* scheduler,
                                         const NMEADeviceInfo& device) {
  // Read ahead of the checks because each refusal quotes it.
  const std::string name = device.getDisplayName();
  if (scheduler == nullptr) {
    logThrough(runtimeManager, -1,
               what + " change dropped: no serial scheduler bound (device '" + name + "')");
    return std::nullopt;
  }
  if (!device.isPelorvaneDevice()) {
    logThrough(runtimeManager, -1,
               what + " change dropped: '" + name + "' is not an Pelorvane-powered device");
    return std::nullopt;
  }
  const std::optional<uint8_t> address = commandAddress(device);
  // This branch only logs: the empty address goes on to the return below and is itself the
  // refusal.
  if (!address) {
    logThrough(runtimeManager, -1,
               what + " change dropped: '" + name + "' has no address a command can reach");
  }
  return address;
}

}  // namespace Pelorvane::DIZozadAri
