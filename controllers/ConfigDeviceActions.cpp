// The configuration controller's device actions: the device settings written after a database
// write, the preferred source address, and the device's own web page.
#include <arpa/inet.h>

#include <cstring>

#include "commands/IdentityReplies.h"
#include "commands/PortReplies.h"
#include "controllers/ConfigController.h"
#include "controllers/DocumentControls.h"
#include "datamodel/BaudRate_R.h"
#include "datamodel/RuntimeManager.h"
#include "datamodel/SettingWrite.h"
#include "discovery/DiscoveryTaskScheduler.h"
#include "foundation/AppFolders.h"
#include "foundation/DesktopErr.h"
#include "foundation/TraceLogFile.h"
#include "nmea/devices/NMEADeviceInfo.h"

namespace Pelorvane::Quayset {

namespace {

constexpr const char* kChannel = "ConfigCtrl";
// applyControlsSettings treats this code from writeControlsConfig like 0: the document has no
// device settings to write, so nothing is logged and its sync state stays.
constexpr int kNotOffered = -1999;
constexpr uint8_t kHostPort = 1;

// Only an address literal may reach the desktop's URL handler: a device-supplied text could
// otherwise name a file, a scheme or an option.
bool isIpLiteral(const std::string& text) {
  // inet_pton returns 1 only when the whole text is an address of that family, so a host name, an
  // empty text or an address with a path behind it fails both calls.
  in_addr v4{};
  in6_addr v6{};
  return inet_pton(AF_INET, text.c_str(), &v4) == 1 || inet_pton(AF_INET6, text.c_str(), &v6) == 1;
}

// A composed line is written as it stands, never used as a format.
void logTo(const std::shared_ptr<ILogger>& logger, int32_t code, const std::string& text) {
  if (logger) logger->log(code, text, "");
}

void logPlain(const std::shared_ptr<ILogger>& logger, const std::string& text) {
  if (logger) logger->log(text);
}

}  // namespace

// Brackets the device write between two switchDiscovery calls, false before and true after, with
// the document doing the write itself. A missing device and an exception from the write reach the
// caller as exceptions; a mere error code does not, it clears the document's sync state and goes
// to the logs.
void ConfigController::applyControlsSettings(std::shared_ptr<NMEADeviceInfo> device,
                                             const std::string& docName) {
  if (!device) {
    trace(TraceLogFile::kError, kChannel,
          "applyControlsSettings: no device_info (device vanished after the DB write - local "
          "rediscovery may still be refreshing)");
    throw DesktopErr(-4498, "The selected device is no longer available");
  }
  {
    std::lock_guard lock(mutex_);
    targetDevice_ = device;
  }
  // Looked up before discovery is switched: an unknown name throws here, and discovery has not
  // been touched yet.
  const std::shared_ptr<DocumentControls> document = findDocControls(docName);
  switchDiscovery(device, false);
  int code = 0;
  try {
    code = document->writeControlsConfig();
  } catch (...) {
    trace(TraceLogFile::kError, kChannel,
          "writeControlsConfig threw - resuming discovery and re-throwing to the caller");
    // The exception skips the resume below, so without this call discovery would stay switched off
    // after a failed write.
    switchDiscovery(device, true);
    throw;
  }
  switchDiscovery(device, true);
  // A document without device settings is no failure.
  if (code == 0 || code == kNotOffered) return;
  trace(TraceLogFile::kError, kChannel, "writeControlsConfig failed after DB write: error {} ({})",
        code, "");
  // Its settings are part of what the document holds for the device.
  document->setDocSync(false);
  if (const std::shared_ptr<RuntimeManager> rm = lockRuntimeManager()) {
    rm->log(code, "Device settings (baud rate / P-code) write failed");
  }
}

// Writes the two settings independently, so a failed baud rate does not keep the P-codes from
// being tried. The result is the first non-zero code: baud -1 and P-codes 0 give -1. It is 0 as
// well when neither setting had to be written.
int ConfigController::writeDeviceSettings(const std::shared_ptr<NMEADeviceInfo>& device,
                                          const std::string& baudRate, int32_t pCodeKey) {
  if (!device) return -1;
  const std::shared_ptr<RuntimeManager> rm = lockRuntimeManager();
  Discovery::DiscoveryTaskScheduler* scheduler = DIZozadAri::schedulerOf(serialDiscovery());
  int first = 0;
  const auto note = [&](const char* what, int code) {
    if (code == 0) return;
    if (rm) rm->log(code, std::string(what) + " write failed for device '" + device->getDisplayName() + "'");
    if (first == 0) first = code;
  };
  // The list's texts carry a blank before the rate.
  const std::string digits = trimWhitespace(baudRate);
  // Digits alone and at most nine of them: the largest value, 999999999, fits uint32_t and
  // std::stoul cannot throw. " 38400" arrives here as "38400"; an empty or other text skips the
  // baud rate without an error.
  if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos &&
      digits.size() < 10) {
    const auto baud = static_cast<uint32_t>(std::stoul(digits));
    if (baud != device->getLocalBaudRate()) {
      const std::optional<uint8_t> address =
          DIZozadAri::checkSettingWrite("Baud rate", lockRuntimeManager(), scheduler, *device);
      // Stays -1 when checkSettingWrite gives no address, so a refused write is noted as a failure
      // like one the device turned down.
      int code = -1;
      if (address) {
        const auto [session, store] =
            DIZozadAri::makeBaudPair(device->getHardwareInfo().getModelId(), baud);
        DecodePortBaudrate_s reply{};
        code = scheduler->writeBaudRate(*address, kHostPort, session, store, reply);
        // The main frame must follow the local gateway to its new rate.
        if (code == 0 && device->isLocal()) baudRateChangedSignal.emit(baud);
      }
      note("Baud rate", code);
    }
  }
  // A negative key leaves the P-codes alone; 0 writes zeros and a positive key ones.
  if (pCodeKey >= 0) {
    const std::vector<uint8_t> known = device->getPortPCodes();
    if (!known.empty()) {
      const std::optional<uint8_t> address =
          DIZozadAri::checkSettingWrite("P-Code", lockRuntimeManager(), scheduler, *device);
      int code = -1;
      if (address) {
        // One byte for each port code the device reported, with the same value throughout: three
        // known codes and key 2 send 1, 1, 1, while key 0 sends 0, 0, 0.
        const std::vector<uint8_t> request(known.size(), pCodeKey != 0 ? 1 : 0);
        DecodeArrayU8_s reply{};
        code = scheduler->writePortPCodes(*address, request.size(), request.data(), reply);
      }
      note("P-Code", code);
    }
  }
  return first;
}

void ConfigController::setPreferredSourceAddress(std::shared_ptr<NMEADeviceInfo> device,
                                                 uint8_t address) {
  if (!device) return;
  const std::shared_ptr<RuntimeManager> rm = lockRuntimeManager();
  const std::shared_ptr<ILogger> logger = rm ? rm->getLogger() : nullptr;
  const std::string name = device->getDisplayName();
  Discovery::DiscoveryTaskScheduler* scheduler = DIZozadAri::schedulerOf(serialDiscovery());
  if (scheduler == nullptr) {
    logTo(logger, -1, "Set Src dropped: no serial scheduler bound (device '" + name + "')");
    return;
  }
  if (!device->isPelorvaneDevice()) {
    logTo(logger, -1, "Set Src dropped: '" + name + "' is not an Pelorvane-powered device");
    return;
  }
  const bool local = device->isLocal();
  const uint8_t destination = local ? 254 : device->getSourceAddress();
  logTo(logger, 0,
        "Set Src requested: device='" + name + "' target=" + std::to_string(address) +
            " address=" + std::to_string(destination) + " (" + (local ? "local" : "remote") + ")");
  DecodeCANConfig_s reply;
  // Filled with ones before the call, so a reply that was not written to shows an all-ones serial
  // in the result line instead of a plausible zero.
  std::memset(&reply, 0xFF, sizeof reply);
  const int code = scheduler->writeCANConfig(destination, address, 0xFF, 0xFF, reply);
  logTo(logger, code,
        "Set Src result: device='" + name + "' target=" + std::to_string(address) +
            " err=" + std::to_string(code) +
            " reply_serial=" + std::to_string(static_cast<uint32_t>(reply.ack.header.serialId)));
}

void ConfigController::openDeviceInBrowser(std::shared_ptr<NMEADeviceInfo> device) {
  const std::shared_ptr<RuntimeManager> rm = lockRuntimeManager();
  if (!device || !rm) return;
  std::string address = device->getIpAddress();
  if (address.empty()) {
    if (const std::shared_ptr<NMEADeviceInfo> twin = rm->findIpPeer(device)) {
      address = twin->getIpAddress();
    }
  }
  if (address.empty()) {
    logPlain(rm->getLogger(), "No IP address found for device");
    return;
  }
  if (!isIpLiteral(address)) {
    logPlain(rm->getLogger(), "Not opening the web page: '" + address + "' is not an IP address");
    return;
  }
  const std::string url = "http://" + address;
  logPlain(rm->getLogger(), "Opening web browser at " + url);
  UrlOpener opener;
  {
    // The opener is copied under the lock and called after it is released, so one that takes long
    // or calls back into the controller does not hold mutex_.
    std::lock_guard lock(mutex_);
    opener = urlOpener_;
  }
  if (opener) opener(url);
}

}  // namespace Pelorvane::Quayset
