// What the tables that write a device's physical settings (baud rate, P-codes, operating mode) share:
// where a command to the device goes, and the checks made before a write is posted to the serial
// discovery's scheduler, each refusal logged with code -1. Any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "discovery/DiscoveryTaskScheduler.h"

namespace Pelorvane {
class NMEADeviceInfo;
class RuntimeManager;
namespace Discovery {
class SerialDeviceDiscovery;
}  // namespace Discovery
}  // namespace Pelorvane

namespace Pelorvane::DIZozadAri {

inline constexpr uint8_t kLocalGatewayAddress = 254;

// 254 for the local gateway, else the node's own address; none for a device that no command
// reaches: one found over IP only, or one without an address of its own on the bus (254 would
// reach the gateway instead, 255 every node).
std::optional<uint8_t> commandAddress(const NMEADeviceInfo& device);
// "local" for 254, else "remote".
const char* addressKind(uint8_t address);
// The scheduler of the serial discovery, if both are there.
Discovery::DiscoveryTaskScheduler* schedulerOf(Discovery::SerialDeviceDiscovery* serialDiscovery);

// The metadata of a cell the user sets by choosing one of `choices`.
std::string choiceMetaData(const std::string& sourceObject, const std::string& desc,
                           std::vector<std::string> choices);

// The checks before `what` ("Baud rate", "P-Code", "Operating mode") is written to the device:
// a scheduler, one of the maker's devices, an address. A refusal is logged as "<what> change
// dropped: ..." and gives none; otherwise the address.
std::optional<uint8_t> checkSettingWrite(const std::string& what,
                                         const std::weak_ptr<RuntimeManager>& runtimeManager,
                                         Discovery::DiscoveryTaskScheduler* scheduler,
                                         const NMEADeviceInfo& device);

// Posts a write task: its run() on the scheduler's worker, or, when it never runs (the post refused,
// or the task dropped unrun as the scheduler stopped), its abandon() on whichever thread lets go of
// it last, so that what the write changed ahead of the device is put back.
template <class Task>
void postSettingWrite(Discovery::DiscoveryTaskScheduler& scheduler, std::shared_ptr<Task> task) {
  class Posted {
   public:
    explicit Posted(std::shared_ptr<Task> task) : task_(std::move(task)) {}
    ~Posted() {
      if (!ran_) task_->abandon();
    }
    Posted(const Posted&) = delete;
    Posted& operator=(const Posted&) = delete;
    void run() {
      ran_ = true;
      task_->run();
    }

   private:
    std::shared_ptr<Task> task_;
    bool ran_ = false;
  };
  auto posted = std::make_shared<Posted>(std::move(task));
  scheduler.enqueue([posted] { posted->run(); });
}

}  // namespace Pelorvane::DIZozadAri
