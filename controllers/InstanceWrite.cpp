/*
 * Carries an instance change from the caller's thread to the device and back to the screen and the
 * log. scheduleInstanceWrite checks the route, copies the target and queues a task holding a
 * SchedulerWriteSink; the task runs runInstanceWrite, which decides the order of steps while the
 * sink performs them through the scheduler, the discoveries and the properties controller. The
 * order matters: the write comes first, then the refresh of what is shown, then the retiring and
 * re-reading of records, and the log line last.
 */
#include "controllers/InstanceWrite.h"

#include <string>

#include "controllers/DevicePropertiesController.h"
#include "datamodel/IRouteHandler.h"
#include "datamodel/RuntimeManager.h"
#include "discovery/DiscoveryTaskScheduler.h"
#include "discovery/IPDeviceDiscovery.h"
#include "discovery/SerialDeviceDiscovery.h"
#include "nmea/devices/NMEADeviceInfo.h"
#include "nmea/devices/NmeaDeviceInfoMap.h"
#include "nmea/nmea2000/EncodeN2KComplexWrite.h"

namespace Pelorvane::Quayset {
namespace {

constexpr uint32_t kAddressClaimPgn = 60928;
constexpr uint8_t kSystemInstanceField = 8;
// Fills the place of a setting that is not being written: runInstanceWrite passes it for the other
// instance of the local gateway.
constexpr uint8_t kUnchanged = 255;
// The device instance is bits 32 to 39 of the NAME. Clearing them gives the key that retire and
// requery take: 0xC0A0123456789ABC, with instance 0x34, becomes 0xC0A0120056789ABC, and the same
// node with another device instance gives the same key.
constexpr uint64_t kDeviceInstanceBits = 0xFFull << 32;

const char* fieldName(InstanceField field) {
  return field == InstanceField::kSystemInstance ? "System Instance" : "Device Instance";
}

std::string changeText(InstanceField field, const std::string& displayName) {
  return std::string("Change '") + fieldName(field) + "' for device:'" + displayName + "'";
}

// Drops the message quietly when the runtime manager or its logger is missing, so logging cannot
// fail a write.
void logPlain(const std::shared_ptr<RuntimeManager>& runtimeManager, int code,
              const std::string& text) {
  if (!runtimeManager) return;
  // The text is never the format: a display name may hold a percent sign.
  if (std::shared_ptr<ILogger> logger = runtimeManager->getLogger())
    logger->logf(code, "%s", text.c_str());
}

// One sink serves one write, as localRenamed_ carries a result from writeLocalInstances to
// showAgain. It shares ownership of the runtime manager and the device record, but the scheduler
// and both discoveries are bare pointers that must outlive the queued task. The properties
// controller is held weakly, so a waiting write does not keep it alive.
class SchedulerWriteSink : public IDeviceInstanceWriteSink {
 public:
  SchedulerWriteSink(Discovery::DiscoveryTaskScheduler* scheduler,
                     Discovery::SerialDeviceDiscovery* serial, Discovery::IPDeviceDiscovery* ip,
                     std::shared_ptr<RuntimeManager> runtimeManager,
                     std::shared_ptr<NMEADeviceInfo> device,
                     std::weak_ptr<DevicePropertiesController> properties)
      : scheduler_(scheduler),
        serial_(serial),
        ip_(ip),
        runtimeManager_(std::move(runtimeManager)),
        device_(std::move(device)),
        properties_(std::move(properties)) {}

  // On success the reply holds the gateway's NAME as read back, and the record is given it at
  // once. On failure the record is left alone and localRenamed_ stays false, so showAgain still
  // restores the display.
  int writeLocalInstances(uint8_t systemInstance, uint8_t deviceInstance) override {
    DecodeCANConfig_s reply{};
    const int code = scheduler_->writeCANConfig(Discovery::DiscoveryTaskScheduler::kLocalAddress,
                                                kUnchanged, systemInstance, deviceInstance, reply);
    if (code == 0) {
      uint64_t name = 0;
      // The reply has the lowest byte first, so the loop starts at index 7 to make that byte the
      // highest: name[7] = 0xC0 and name[6] = 0xA0 give a NAME beginning 0xC0A0.
      for (int i = 7; i >= 0; --i) name = name << 8 | reply.name[i];
      // Compared before confirmName is called, while the record still has the NAME it had before
      // the write.
      localRenamed_ = name != device_->getNmeaName().getName();
      device_->confirmName(NMEAname(name));
    }
    return code;
  }
  int writeDeviceInstance(uint8_t address, uint8_t value) override {
    EncodeN2KComplexWrite command;
    const int code =
        command.constructInstanceCommand(address, value, EncodeN2KComplexWrite::kKeepPriority);
    // A command that could not be built is not sent; its construction code becomes the result of
    // the write.
    return code != 0 ? code : send(command);
  }
  int writeSystemInstance(uint8_t address, uint8_t value) override {
    EncodeN2KComplexWrite command;
    // Names a single field to change, number 8 of the Address Claim, with a one-byte value.
    const int code = command.constructCommand(address, kAddressClaimPgn, kSystemInstanceField, 1,
                                              &value, EncodeN2KComplexWrite::kKeepPriority);
    return code != 0 ? code : send(command);
  }
  void requery(uint64_t key) override {
    if (serial_ != nullptr) {
      std::vector<uint8_t> addresses;
      DeviceVisitorFn collect([&](const std::shared_ptr<NMEADeviceInfo>& d) {
        // Matches with the device instance masked out, so the node is found under its old or its
        // new device instance. Local records are skipped; requeryLocal serves the gateway.
        if (!d->isLocal() && (d->getNmeaName().getName() & ~kDeviceInstanceBits) == key) {
          addresses.push_back(d->getSourceAddress());
        }
      });
      serial_->networkInfo().map().forEachDevice(collect);
      // Requests are queued after the walk has ended, not from inside the visitor while the map is
      // being traversed.
      for (uint8_t address : addresses) serial_->queueIsoRequest(kAddressClaimPgn, address);
    }
    if (ip_ != nullptr) ip_->requeryPhysicalDevice(key);
  }
  void retire(uint64_t key) override {
    if (serial_ != nullptr) serial_->forgetPhysicalDevice(key);
  }
  void requeryLocal() override {
    if (serial_ != nullptr) serial_->requeryLocalIdentity();
  }
  void showAgain(uint64_t name) override {
    // The gateway read back a new NAME: what was typed is its value, until the record of that
    // NAME comes with its properties.
    if (localRenamed_) return;
    // Does nothing when the properties controller has gone, or when none was found at scheduling.
    if (const auto properties = properties_.lock()) properties->reselectDevice(name);
  }
  void report(int code, const std::string& message) override {
    logPlain(runtimeManager_, code, message);
  }

 private:
  int send(const EncodeN2KComplexWrite& command) {
    return scheduler_->writeN2kComplexCommand(
        command.priority(), command.pgn(), command.destination(), command.length(), command.data());
  }

  Discovery::DiscoveryTaskScheduler* scheduler_;
  Discovery::SerialDeviceDiscovery* serial_;
  Discovery::IPDeviceDiscovery* ip_;
  std::shared_ptr<RuntimeManager> runtimeManager_;
  std::shared_ptr<NMEADeviceInfo> device_;
  std::weak_ptr<DevicePropertiesController> properties_;
  bool localRenamed_ = false;
};

}  // namespace

// Uses only the sink and the copied target, so the order of steps can be followed without a
// scheduler. A code of 0 means success, and only then is a node's old record retired.
int runInstanceWrite(IDeviceInstanceWriteSink& sink, const InstanceWriteTarget& target,
                     InstanceField field, uint8_t value) {
  const bool system = field == InstanceField::kSystemInstance;
  int code = 0;
  // Tested before the address, so the gateway is written even when its record has no NMEA 2000
  // address.
  if (target.isLocal) {
    // Writing system instance 3 passes (3, 255), and device instance 3 passes (255, 3), so the
    // other instance keeps its value.
    code = system ? sink.writeLocalInstances(value, kUnchanged)
                  : sink.writeLocalInstances(kUnchanged, value);
  } else if (!target.hasNmea2000Address) {
    sink.report(
        -1998, changeText(field, target.displayName) + " refused: device has no NMEA 2000 address");
    return -1998;
  } else {
    code = system ? sink.writeSystemInstance(target.sourceAddress, value)
                  : sink.writeDeviceInstance(target.sourceAddress, value);
  }
  // Also after a failure: the gateway may have taken the value and failed only the read-back.
  if (target.isLocal) sink.requeryLocal();
  // The value typed stays on show only once the device confirmed it: a node that took its value
  // does so only in the claim that follows, which the port's end may forestall. Asked before its
  // record is retired, while the record is still found.
  sink.showAgain(target.name);
  // The address-claim request that retiring queues brings the new NAME in at once.
  if (code == 0 && !target.isLocal) sink.retire(target.name & ~kDeviceInstanceBits);
  // Runs whatever the code was. After a failed write to a node, retire is skipped and this is the
  // call that asks for its claim again.
  sink.requery(target.name & ~kDeviceInstanceBits);
  // Logged for success as well as failure with the same text; the code tells them apart.
  sink.report(code, changeText(field, target.displayName));
  return code;
}

// The checks run on the caller's thread and return before anything is queued, so in those cases
// the task and done never run.
InstanceWriteRequest scheduleInstanceWrite(const std::shared_ptr<IRouteHandler>& routeHandler,
                                           const std::shared_ptr<RuntimeManager>& runtimeManager,
                                           const std::shared_ptr<NMEADeviceInfo>& device,
                                           InstanceField field, uint8_t value,
                                           InstanceWriteDone done) {
  if (!device) return IInstanceWriteService::kNoDevice;
  if (!routeHandler || !runtimeManager) return IInstanceWriteService::kNoRoute;
  Discovery::SerialDeviceDiscovery* serial = routeHandler->getSerialDeviceDiscovery();
  // The scheduler belongs to serial discovery, so without one the result is kNoRoute for an IP
  // device too.
  Discovery::DiscoveryTaskScheduler* scheduler = serial ? serial->getScheduler() : nullptr;
  if (scheduler == nullptr) return IInstanceWriteService::kNoRoute;

  // Copied now because the task runs later on another thread: the write goes to the address and
  // NAME the record had at this moment.
  InstanceWriteTarget target{device->isLocal(), device->hasNmea2000Address(),
                             device->getSourceAddress(), device->getNmeaName().getName(),
                             device->getDisplayName()};
  // The range the NAME table offers, also for a caller that does not ask it.
  if (field == InstanceField::kSystemInstance && value > kMaxSystemInstance) {
    logPlain(runtimeManager, -1,
             instanceRefusalText(true, target.displayName, std::to_string(value)));
    return IInstanceWriteService::kRefused;
  }
  // The cast gives null when the route handler has no properties controller or one of another
  // type; the sink's weak handle is then empty and showAgain has no effect.
  auto sink = std::make_shared<SchedulerWriteSink>(
      scheduler, serial, routeHandler->getIPDeviceDiscovery(), runtimeManager, device,
      std::dynamic_pointer_cast<DevicePropertiesController>(
          routeHandler->getDevicePropertiesController()));
  const bool queued =
      scheduler->enqueue([sink, target = std::move(target), field, value, done = std::move(done)] {
        const int code = runInstanceWrite(*sink, target, field, value);
        // Called last, after the outcome has been logged.
        if (done) done(code);
      });
  // A scheduler that refuses the task is reported like a missing one.
  return queued ? IInstanceWriteService::kQueued : IInstanceWriteService::kNoRoute;
}

bool isOperatingModeWritable(bool isPelorvaneDevice, bool isIpDevice, bool modeApplicable,
                             bool modelHasSelectableModes, bool schedulerAvailable) {
  return isPelorvaneDevice && !isIpDevice && modeApplicable && modelHasSelectableModes &&
         schedulerAvailable;
}

int InstanceWriteService::scheduleInstanceWrite(
    const std::shared_ptr<IRouteHandler>& routeHandler,
    const std::shared_ptr<RuntimeManager>& runtimeManager,
    const std::shared_ptr<NMEADeviceInfo>& device, bool isSystemInstance, uint8_t value) {
  // The namespace is spelled out because the bare name would find this member and hide the free
  // function. No done callback is passed, so callers of the service learn only whether the write
  // was queued; its outcome goes to the log.
  return Quayset::scheduleInstanceWrite(
      routeHandler, runtimeManager, device,
      isSystemInstance ? InstanceField::kSystemInstance : InstanceField::kDeviceInstance, value);
}

}  // namespace Pelorvane::Quayset
