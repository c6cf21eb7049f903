/*
 * Shows a device's three configuration texts as a property table and writes an edited one back.
 * The constructor takes a snapshot of the texts, and the cell methods read only that snapshot. An
 * edit is checked in setCellMetaData and then handed to the discovery scheduler as a task. The
 * task writes a local device directly and a remote one by an NMEA 2000 command, and logs the
 * result. A write does not alter the snapshot, so new texts need a new table.
 */
#include "datamodel/NMEAConfig_R.h"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

#include "datamodel/CellMetaData.h"
#include "datamodel/IRouteHandler.h"
#include "datamodel/SettingWrite.h"
#include "discovery/IPDeviceDiscovery.h"
#include "discovery/SerialDeviceDiscovery.h"
#include "foundation/ZVRErrorCode.h"
#include "nmea/devices/NMEADeviceInfo.h"
#include "nmea/nmea2000/EncodeN2KComplexWrite.h"

namespace Pelorvane::DIZozadAri {
namespace {

constexpr uint32_t kConfigInfoPgn = 126998;
// The length byte counts the text plus two, and 253 + 2 = 255 is the most that one byte can hold.
constexpr size_t kMaxN2kTextBytes = 253;
constexpr uint8_t kAsciiEncoding = 1;

// A text made up entirely of FF bytes counts as not set and becomes empty. The cast matters
// because char may be signed, and FF would then compare as -1.
std::string copiedText(const NMEADeviceInfo& device, uint32_t index) {
  std::string text = device.getConfigText(index);
  if (std::all_of(text.begin(), text.end(),
                  [](char c) { return static_cast<uint8_t>(c) == 0xFF; })) {
    return {};
  }
  return text;
}

// An NMEA 2000 text field: length (text + 2), encoding, text; a last byte 0 is not sent.
std::vector<uint8_t> textField(const std::string& text) {
  // The text is cut before the length is worked out, so the length cannot overflow. "ABC" gives 5,
  // 1, A, B, C, and an empty text gives just 2, 1.
  std::string bytes = text.substr(0, kMaxN2kTextBytes);
  if (!bytes.empty() && bytes.back() == '\0') bytes.pop_back();
  std::vector<uint8_t> field{static_cast<uint8_t>(bytes.size() + 2), kAsciiEncoding};
  field.insert(field.end(), bytes.begin(), bytes.end());
  return field;
}

// Holds all that the write needs after the table has gone. The device is kept alive by the task,
// while the route handler and runtime manager are held weakly and may vanish before it runs. The
// scheduler is a plain pointer and must outlive the task.
struct ConfigTextWriteTask {
  Discovery::DiscoveryTaskScheduler* scheduler;
  std::weak_ptr<IRouteHandler> routeHandler;
  std::weak_ptr<RuntimeManager> runtimeManager;
  std::shared_ptr<NMEADeviceInfo> device;
  uint8_t address;
  uint8_t field;
  std::string text;
  std::string rowName;

  void run() {
    int result = ZVR_OK;
    if (device->isLocal()) {
      DecodeNMEAConfigInfo_s reply;
      result = scheduler->writeLocalConfigInfoField(field, text, reply);
      if (result == ZVR_OK) {
        // The reply's texts are stored before the state turns valid and the change is marked, so
        // whoever reacts to the change finds the new texts.
        device->applyConfigInfo(reply);
        device->setConfigInfoState(kItemValid);
        device->markChanged();
      }
    } else {
      const std::vector<uint8_t> value = textField(text);
      EncodeN2KComplexWrite command;
      // A failure to build the command skips the sending, and its code is the one that gets
      // logged.
      result = command.constructCommand(address, kConfigInfoPgn, field,
                                        static_cast<uint32_t>(value.size()), value.data(),
                                        EncodeN2KComplexWrite::kKeepPriority);
      if (result == ZVR_OK) {
        result = scheduler->writeN2kComplexCommand(command.priority(), command.pgn(),
                                                   command.destination(), command.length(),
                                                   command.data());
      }
      // Only the remote branch needs this, as the local write already brought back its reply.
      requery();
    }
    logChange(result);
  }

  // Ends the task without a write, but still leaves a log entry for the change.
  void abandon() { logChange(ZVR_STREAM_CLOSED); }

  // Whatever the outcome, the device's texts are read again from wherever it is seen.
  void requery() {
    // With the route handler gone there is nothing to ask, and the result is still logged. The
    // serial and IP discoveries are tried separately, as either may be absent.
    const std::shared_ptr<IRouteHandler> routes = routeHandler.lock();
    if (!routes) return;
    const uint64_t key = nameWithoutInstance(device->getNmeaName().getName());
    if (Discovery::SerialDeviceDiscovery* serial = routes->getSerialDeviceDiscovery()) {
      serial->requeryPhysicalDevice(key);
    }
    if (Discovery::IPDeviceDiscovery* ip = routes->getIPDeviceDiscovery()) {
      ip->requeryPhysicalDevice(key);
    }
  }

  void logChange(int result) {
    logThrough(runtimeManager, result,
               "Change '" + rowName + "' for device:'" + device->getDisplayName() + "'");
  }
};

}  // namespace

NMEAConfig_R::NMEAConfig_R(std::weak_ptr<RuntimeManager> runtimeManager,
                           std::weak_ptr<IRouteHandler> routeHandler,
                           std::shared_ptr<NMEADeviceInfo> device)
    : PropertyTable("NMEA Config Info", "pid",
                    {"Installation Detail 1", "Installation Detail 2", "Manu Information"}),
      runtimeManager_(std::move(runtimeManager)),
      routeHandler_(std::move(routeHandler)),
      device_(std::move(device)) {
  // Without a device the three texts stay empty. The member is tested because the parameter has
  // been moved from.
  if (device_) texts_ = shownTexts(*device_);
}

NMEAConfig_R::Texts NMEAConfig_R::shownTexts(const NMEADeviceInfo& device) {
  const uint8_t state = device.getConfigInfoState();
  // Texts are shown only for states within this range, so the check depends on the numeric order
  // of the state constants.
  if (state < kItemRequested || state > kItemClaimRequested) return {};
  Texts texts;
  for (uint32_t i = 0; i < texts.size(); ++i) texts[i] = copiedText(device, i);
  return texts;
}

std::string NMEAConfig_R::valueText(uint64_t row) const {
  return row < texts_.size() ? texts_[row] : std::string();
}

std::string NMEAConfig_R::getCellMetaData(uint64_t row, uint64_t) {
  if (!isEditableRow(row)) return {};
  CellMetaData meta;
  meta.sourceObject = "NMEAConfig_R";
  meta.write = !device_ || device_->getSourceKind() != "IPV4";
  meta.numeric = false;
  meta.stale = false;
  meta.min = 0;
  meta.max = kMaxTextLength;
  // The limit is written out here, while the check in setCellMetaData uses kMaxTextLength; change
  // them together.
  meta.desc = "Max 70 characters";
  return meta.toText();
}

void NMEAConfig_R::setCellMetaData(int row, int, const std::string& text) {
  // A negative row is refused before the cast, which would turn -1 into a huge row number.
  if (row < 0 || !isEditableRow(static_cast<uint64_t>(row))) return;
  const std::shared_ptr<RuntimeManager> manager = runtimeManager_.lock();
  const std::shared_ptr<IRouteHandler> routes = routeHandler_.lock();
  // These cases end silently; a text that is too long or a device without a command address is
  // logged instead.
  if (!manager || !routes || !device_) return;
  const std::string rowName = getRowId(static_cast<uint64_t>(row));
  const std::string change =
      "Change '" + rowName + "' for device:'" + device_->getDisplayName() + "'";
  if (text.size() > kMaxTextLength) {
    logThrough(
        runtimeManager_, -1,
        fmt::format("{} refused: the text is longer than {} characters", change, kMaxTextLength));
    return;
  }
  const std::optional<uint8_t> address = commandAddress(*device_);
  if (!address) {
    logThrough(runtimeManager_, -1, change + " not written: no command reaches the device");
    return;
  }
  // The serial discovery's scheduler carries the write, so without one nothing is posted and the
  // state stays as it was.
  Discovery::DiscoveryTaskScheduler* scheduler = schedulerOf(routes->getSerialDeviceDiscovery());
  if (scheduler == nullptr) return;
  // Set before posting: a task that finished first would have its valid state overwritten by this
  // one.
  device_->setConfigInfoState(kItemRequested);
  // Fields count from 1, so row 0, "Installation Detail 1", is written as field 1 and row 2 as
  // field 3.
  postSettingWrite(*scheduler, std::make_shared<ConfigTextWriteTask>(
                                   ConfigTextWriteTask{.scheduler = scheduler,
                                                       .routeHandler = routeHandler_,
                                                       .runtimeManager = runtimeManager_,
                                                       .device = device_,
                                                       .address = *address,
                                                       .field = static_cast<uint8_t>(row + 1),
                                                       .text = text,
                                                       .rowName = rowName}));
}

}  // namespace Pelorvane::DIZozadAri
