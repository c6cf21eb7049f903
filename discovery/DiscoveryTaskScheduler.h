// Runs every device command of discovery and of the device property tables, one at a time and in
// the order posted, on one worker thread, so that no two commands to the serial gateway overlap.
// Callers either post work and return at once (enqueue, requestHardwareInfo) or run one command
// on the worker and wait for its code (the fetch and write operations, 0 or a negative
// ZVRErrorCode_e). A busy-until deadline holds every command off for a while (a gateway in its
// bootloader or restarting), and the Rx-All flag says whether the gateway passes the NMEA 2000
// bus through, which commands to nodes behind it need.
// Every operation may be called from any thread, a work item included (its commands then run
// inline). Work posted after stop is refused; work queued before it is released unrun, so no
// caller ever waits for ever. Exceptions from work items are traced, never passed on.
//
// Codes of the command operations: -2990 for a node behind the gateway while Rx-All is off
// (nothing sent); -2987 when stopped, or skipped while busy (the reply stays all-ones bytes); -1
// without an end point; -2 for a configuration field other than 1 or 2; -1386 for more P-codes
// than a request can carry; otherwise the command's own code.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

#include "commands/IdentityReplies.h"
#include "commands/MainAppReplies.h"
#include "commands/PortReplies.h"
#include "commands/TaskScheduler.h"
#include "discovery/DiscoveryClock.h"
#include "nmea/nmea2000/ProductModel.h"

namespace Pelorvane {
class EndPoint;
class IRuntime;
}  // namespace Pelorvane

namespace Pelorvane::Discovery {

class DiscoveryTaskScheduler : public ITaskScheduler {
 public:
  static constexpr uint8_t kLocalAddress = 254;

  // The runtime outlives the scheduler. Starts stopped, without a thread.
  explicit DiscoveryTaskScheduler(IRuntime* runtime,
                                  IDiscoveryClock& clock = steadyDiscoveryClock());
  ~DiscoveryTaskScheduler() override;
  DiscoveryTaskScheduler(const DiscoveryTaskScheduler&) = delete;
  DiscoveryTaskScheduler& operator=(const DiscoveryTaskScheduler&) = delete;

  int start() override;
  // Joins the worker after it has released everything queued. Not from a work item.
  int stop() override;
  // Queues a hardware-information request to the node; its answer, or its failure, goes to the
  // map. False when stopped or while the gateway does not pass the bus through.
  bool requestHardwareInfo(uint64_t name, uint8_t address, INmeaDeviceInfoMap* map) override;

  bool isRunning() const { return !stopped_; }
  bool isBusy() const;
  // A positive time sets the deadline to now + ms, anything else clears it.
  void setBusyFor(int64_t ms);
  // Told on the caller's thread whenever setBusyFor sets a hold, so serial discovery, which may
  // be resting, keeps to it. Set before any hold is set.
  void setHoldListener(std::function<void()> listener) { holdListener_ = std::move(listener); }
  bool isRxAll() const { return rxAllMode_; }
  void setRxAll(bool on) { rxAllMode_ = on; }

  // False, with the function dropped unrun, when stopped. A queued function is skipped if the
  // scheduler stops before its turn.
  bool enqueue(std::function<void()> function);

  int fetchCANConfig(uint8_t address, DecodeCANConfig_s& reply);
  int fetchConfigInfo(uint8_t address, DecodeNMEAConfigInfo_s& reply);
  int fetchHardwareInfo(uint8_t address, DecodeHardwareInfo_s& reply);
  int fetchProductInfo(uint8_t address, DecodeNMEAProductInfo_s& reply);
  int fetchLocalBaudRate(uint8_t port, DecodePortBaudrate_s& reply);
  int fetchLocalPortPCodes(DecodeArrayU8_s& reply);
  // The same of the gateway (254) or of a node behind it.
  int fetchBaudRate(uint8_t address, uint8_t port, DecodePortBaudrate_s& reply);
  int fetchPortPCodes(uint8_t address, DecodeArrayU8_s& reply);
  // Over the RUV protocol; with allowNmea0183 a failure is asked once more over NMEA 0183 (the
  // protocol is left as the last attempt set it).
  int fetchLocalOperatingMode(bool allowNmea0183, DecodeOperatingMode_s& reply);
  // The gateway's own protocol again, after any command in flight: a probe that fell back to NMEA
  // 0183 leaves it so until its next call.
  void selectRuvProtocol();
  // Restarts the gateway into its bootloader or its application; on success discovery is held off
  // for `holdOffMs`.
  int rebootLocalDevice(bool toBootloader, int64_t holdOffMs);
  int writeBaudRate(uint8_t address, uint8_t port, uint32_t sessionBaud, uint32_t storeBaud,
                    DecodePortBaudrate_s& reply);
  // Sets the three CAN settings, then reads them back into `reply`.
  int writeCANConfig(uint8_t address, uint8_t preferredAddress, uint8_t systemInstance,
                     uint8_t deviceInstance, DecodeCANConfig_s& reply);
  // Field 1 or 2 (the installation descriptions), then the texts are read back into `reply`.
  int writeLocalConfigInfoField(uint8_t field, const std::string& text,
                                DecodeNMEAConfigInfo_s& reply);
  // A group function to the node at `destination`, sent through the gateway's end point; 0 once
  // the node has acknowledged it.
  int writeN2kComplexCommand(uint8_t priority, uint32_t pgn, uint8_t destination, uint32_t length,
                             const uint8_t* data);
  int writeOperatingMode(uint8_t address, OperatingMode_e mode, DecodeOperatingMode_s& reply);
  int writePortPCodes(uint8_t address, uint64_t count, const uint8_t* data, DecodeArrayU8_s& reply);

 private:
  using Command = std::function<int(EndPoint&)>;

  // Runs `command` on the worker against the gateway (local, or address 254) or the node at
  // `address`, and returns its code as the header describes.
  int runCommand(uint8_t address, bool localOnly, const Command& command);
  // Runs the function on the worker (inline when called there) and waits; false when refused.
  bool runSync(const std::function<void()>& function);
  bool post(std::function<void()> item);
  void runGuarded(const std::function<void()>& function);
  void workerLoop(std::stop_token stop);
  bool onWorker() const { return workerId_.load() == std::this_thread::get_id(); }

  IRuntime* const runtime_;
  IDiscoveryClock& clock_;
  std::mutex controlMutex_;  // one start or stop at a time
  std::mutex queueMutex_;    // the queue and the stopped flag's changes
  std::condition_variable_any wake_;
  std::deque<std::function<void()>> queue_;
  std::atomic<bool> stopped_{true};
  std::atomic<bool> rxAllMode_{false};
  std::atomic<int64_t> busyUntil_{0};
  std::function<void()> holdListener_;
  std::atomic<std::thread::id> workerId_{};
  std::jthread worker_;
};

}  // namespace Pelorvane::Discovery
