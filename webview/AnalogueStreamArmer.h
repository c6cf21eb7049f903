// Turns the browsers' one analogue request at a time into what should be armed on the device and
// issues only the difference from what is armed: disarms first, then arms. It works on a task
// group of its own, so the web pump never waits for a device; when requests come faster than
// commands go out, only the newest is carried out. A stream counts as armed only when its arm
// command succeeded, so a failed one is tried again on the next request.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "controllers/WebDeviceCommands.h"
#include "webview/InventoryFetchers.h"

namespace Pelorvane {
class AnalogueInventoryStore;
}  // namespace Pelorvane

namespace Pelorvane::Quayset {

// What the browsers want streamed; two inactive requests are equal whatever else they hold.
struct AnalogueStreamRequest {
  SystemStatusDeviceId device;
  bool active = false;
  bool perChannel = false;
  uint8_t channel = 255;  // 255: none
  bool graph = false;

  bool operator==(const AnalogueStreamRequest& other) const;
};

// What is armed on one device; two inactive states are equal whatever else they hold.
struct ArmState {
  SystemStatusDeviceId device;
  bool active = false;
  std::vector<uint8_t> channels;  // ascending, no duplicates
  uint8_t gaugeIndex = 0;         // 0: none
  uint8_t mdtChannel = 255;       // 255: none
  bool streamAll = false;

  bool operator==(const ArmState& other) const;
};

// The state a request asks for, given the device's inventory in the store.
ArmState desiredArmState(const AnalogueInventoryStore& store, const AnalogueStreamRequest& request);
// The commands that take a device from `armed` to `desired`, disarms before arms.
std::vector<AnalogueStreamCommand> armDifference(const ArmState& armed, const ArmState& desired);

class AnalogueStreamArmer {
 public:
  // Carries out one command; 0 when the device took it.
  using CommandFunction = std::function<int(const AnalogueStreamCommand&)>;

  AnalogueStreamArmer(AnalogueInventoryStore* store, CommandFunction command);
  // Stops without disarming; call stop first to leave the device quiet.
  ~AnalogueStreamArmer();

  void start() { group_.start(); }
  // Stops the group (after its running task has ended), then disarms what is armed on the
  // calling thread, giving up at the first disarm the device fails.
  void stop();
  // Remembered as the latest; queued for the task group when started.
  bool submitRequest(const AnalogueStreamRequest& request);
  // True when commands were issued.
  bool reconcile();

  ArmState armedState() const;
  // A reconciliation is queued or runs.
  bool isBusy() const { return group_.busy(); }

 private:
  // Runs the commands; what did not take is taken out of `state`.
  void issue(const std::vector<AnalogueStreamCommand>& commands, ArmState& state);

  AnalogueInventoryStore* const store_;
  const CommandFunction command_;
  mutable std::mutex mutex_;
  AnalogueStreamRequest latest_;
  uint64_t generation_ = 0;
  uint64_t appliedGeneration_ = 0;
  ArmState armed_;
  FetchGroup group_{"AnalogueStreamArm"};
};

}  // namespace Pelorvane::Quayset
