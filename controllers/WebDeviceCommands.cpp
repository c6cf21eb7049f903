/*
 * Finds a serial-side device by model and serial number, gets its end point and sends it one
 * command, then turns the outcome into a result the caller can act on. Every call looks the device
 * up afresh, so no state is kept between calls. The two inventory readers separate conditions that
 * may pass, such as a missing device, from final ones; the probe and the stream command report how
 * the device answered. Exceptions during the lookup or the command become one of the ordinary
 * results.
 */
#include "controllers/WebDeviceCommands.h"

#include <cstring>
#include <exception>

#include "commands/EndPoint.h"
#include "commands/MdtReplies.h"
#include "commands/PortReplies.h"
#include "datamodel/RuntimeManager.h"
#include "foundation/ZVRErrorCode.h"
#include "nmea/devices/NMEADeviceInfo.h"
#include "nmea/devices/NmeaDeviceInfoMap.h"
#include "nmea/nmea2000/ProductModel.h"

namespace Pelorvane::Quayset {
namespace {

constexpr uint16_t kFirstVersionWithPortNames = 3107;

// A null runtime is fine here: the lookup then finds no device, so the pointer is not
// dereferenced. Null therefore stands for no runtime, no device or no end point alike.
std::shared_ptr<EndPoint> endPointFor(const std::shared_ptr<RuntimeManager>& runtimeManager,
                                      const SystemStatusDeviceId& id) {
  std::shared_ptr<NMEADeviceInfo> device = findSerialDeviceById(runtimeManager, id);
  return device ? runtimeManager->getEndPointForDevice(device) : nullptr;
}

}  // namespace

std::shared_ptr<NMEADeviceInfo> findSerialDeviceById(
    const std::shared_ptr<RuntimeManager>& runtimeManager, const SystemStatusDeviceId& id) {
  if (!runtimeManager) return nullptr;
  NmeaDeviceInfoMap devices;
  runtimeManager->copyDevices(devices, "Serial");
  for (size_t i = 0; i < devices.getCount(); ++i) {
    std::shared_ptr<NMEADeviceInfo> device = devices.getDeviceAt(i);
    if (!device) continue;
    const PeloHardwareInfo hardware = device->getHardwareInfo();
    const ProductModel model = hardware.getProductModel();
    // A model the table does not know cannot rule a device out, so the serial number alone decides
    // then.
    if (model.isKnown() && model.getModelId() != id.modelId) continue;
    // A hardware serial number of 0 counts as not set, and the one from the product information
    // stands in, cut to 32 bits to compare with the id.
    const uint32_t serial = hardware.getSerialNumber() != 0
                                ? hardware.getSerialNumber()
                                : static_cast<uint32_t>(device->getProductInfo().getSerialNumber());
    if (serial == id.serialId) return device;
  }
  return nullptr;
}

InventoryFetchResult fetchPortInventory(const std::shared_ptr<RuntimeManager>& runtimeManager,
                                        const SystemStatusDeviceId& id,
                                        DecodePortInventory_s& reply) {
  try {
    if (!runtimeManager) return InventoryFetchResult::kRetryLater;
    std::shared_ptr<NMEADeviceInfo> device = findSerialDeviceById(runtimeManager, id);
    if (!device) return InventoryFetchResult::kRetryLater;
    const uint16_t version = device->getProductInfo().getFirmwareVersion();
    // Must come before the version comparison: 0 means the version has not been read yet, and as 0
    // is below 3107 the device would otherwise be written off for good.
    if (version == 0) return InventoryFetchResult::kRetryLater;
    std::shared_ptr<EndPoint> endPoint = runtimeManager->getEndPointForDevice(device);
    if (!endPoint) return InventoryFetchResult::kRetryLater;
    // Version 3106 ends here for good, while 3107 goes on to the read. An old device that has no
    // end point yet has already left with kRetryLater.
    if (version < kFirstVersionWithPortNames) return InventoryFetchResult::kUnavailable;
    return endPoint->getPortInventory(&reply) == 0 ? InventoryFetchResult::kRead
                                                   : InventoryFetchResult::kUnavailable;
  } catch (...) {
    return InventoryFetchResult::kUnavailable;
  }
}

InventoryFetchResult fetchAnalogueInventory(const std::shared_ptr<RuntimeManager>& runtimeManager,
                                            const SystemStatusDeviceId& id,
                                            DecodeAnlgChannelInventory_s& reply) {
  try {
    if (!runtimeManager) return InventoryFetchResult::kRetryLater;
    std::shared_ptr<EndPoint> endPoint = endPointFor(runtimeManager, id);
    if (!endPoint) return InventoryFetchResult::kRetryLater;
    // Any code but 0 is final for the caller, unlike a missing end point, which may turn up later.
    return endPoint->getAnlgChannelInventory(&reply) == 0 ? InventoryFetchResult::kRead
                                                          : InventoryFetchResult::kUnavailable;
  } catch (...) {
    return InventoryFetchResult::kUnavailable;
  }
}

StreamAllProbeResult probeStreamAll(const std::shared_ptr<RuntimeManager>& runtimeManager,
                                    const SystemStatusDeviceId& id) {
  try {
    std::shared_ptr<EndPoint> endPoint = endPointFor(runtimeManager, id);
    if (!endPoint) return StreamAllProbeResult::kNoAnswer;
    DecodeAnlgSample_s reply{};
    // The mode constant can serve as the channel type only because both are 3 for stream-all;
    // kGaugePair, for example, is mode 1 but type 2.
    return endPoint->anlgSampleRqst(AnalogueStreamCommand::kStreamAll, 0, 0, &reply) == 0
               ? StreamAllProbeResult::kAccepted
               : StreamAllProbeResult::kRefused;
  } catch (...) {
    return StreamAllProbeResult::kNoAnswer;
  }
}

int executeAnalogueStreamCommand(const std::shared_ptr<RuntimeManager>& runtimeManager,
                                 const AnalogueStreamCommand& command) {
  try {
    // Tested here although endPointFor copes with null, so that a missing runtime gets a code of
    // its own instead of ZVR_DEVICE_NOT_FOUND.
    if (!runtimeManager) return ZVR_RUNTIME_GONE;
    std::shared_ptr<EndPoint> endPoint = endPointFor(runtimeManager, command.device);
    if (!endPoint) return ZVR_DEVICE_NOT_FOUND;
    // Any non-zero enable goes out as 0xFF, so 1 and 255 arm alike.
    const uint8_t enableByte = command.enable != 0 ? 0xFF : 0x00;
    switch (command.mode) {
      case AnalogueStreamCommand::kChannel:
      case AnalogueStreamCommand::kGaugePair:
      case AnalogueStreamCommand::kStreamAll: {
        // The request's channel type: 0 one channel, 2 a gauge pair, 3 every channel.
        const uint8_t type = command.mode == AnalogueStreamCommand::kChannel     ? 0
                             : command.mode == AnalogueStreamCommand::kGaugePair ? 2
                                                                                 : 3;
        DecodeAnlgSample_s reply{};
        return endPoint->anlgSampleRqst(type, command.channel, enableByte, &reply);
      }
      case AnalogueStreamCommand::kWaveform: {
        DecodeMdtTransfer_s reply{};
        // Disarming sends no channel pair, so command.channel plays no part in it; only arming
        // names the channel.
        if (command.enable == 0) return endPoint->mdtRequestTransfer(0, nullptr, &reply);
        const uint8_t pair[2] = {command.channel, 0xFF};
        return endPoint->mdtRequestTransfer(1, pair, &reply);
      }
      default:
        return -1;
    }
  } catch (...) {
    return -1;
  }
}

}  // namespace Pelorvane::Quayset
