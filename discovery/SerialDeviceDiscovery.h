// Keeps the picture of what is reachable through the serial runtime: the local gateway (always
// node address 254) and, while the gateway passes NMEA 2000 traffic to the PC, the nodes behind
// it. A thread of its own ticks every 100 ms, measured from the end of each tick's work: it probes
// the gateway (every 11th tick while it answers, every 31st while it does not; fully when a new
// gateway answers, otherwise only its operating mode), advances the network model and sends the
// ISO Requests that the model and other parts queued. While the model is settled and nothing is
// queued, the ticks that would find nothing to do are not run: the thread sleeps up to the next
// probe (at most 11 ticks), and whatever gives it work (a request, a changed model, a resumed
// probe, a scheduler hold) wakes it onto the next tick of the same 100 ms grid. Received NMEA
// 2000 messages reach the model while the gateway's mode passes them. Every device command runs
// through the owned DiscoveryTaskScheduler, which the property tables use too.
// Lifecycle calls (setRuntime, start, stop) come from one controlling thread; the other
// operations may be called from any thread. Observers are called on the thread that made the
// change. Lock order: the operating-mode mutex, then the network model (its mutex, the map's
// lock, a settings mutex); observers are called with neither held.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <utility>
#include <vector>

#include "discovery/DiscoveryClock.h"
#include "discovery/DiscoveryTaskScheduler.h"
#include "discovery/ISerialDeviceDiscoveryObserver.h"
#include "discovery/IUnifiedDeviceSource.h"
#include "link/INMEA2k.h"
#include "nmea/devices/IRemoteNetwork.h"
#include "nmea/devices/NmeaNetworkInfo.h"

namespace Pelorvane {
class IRuntime;
}

namespace Pelorvane::Discovery {

class SerialDeviceDiscovery : public INMEA2kObserver_s, public IUnifiedDeviceSource {
 public:
  static constexpr int64_t kPeriodMs = 100;
  static constexpr int32_t kTicksAfterAnswer = 10;
  static constexpr int32_t kTicksAfterSilence = 30;
  static constexpr int64_t kBootloaderHoldOffMs = 5000;
  static constexpr int32_t kMaxBootloaderHolds = 3;
  // The longest rest, in ticks: one probe period while the gateway answers.
  static constexpr int64_t kMaxRestTicks = kTicksAfterAnswer + 1;

  // Collects the network model's ISO Requests during a tick; the tick sends them afterwards.
  class IsoRequestSender : public IRemoteNetwork {
   public:
    explicit IsoRequestSender(IRuntime* runtime) : runtime_(runtime) {}
    void queueIsoRequest(uint32_t pgn, uint8_t destination) override;
    void start() override {}
    void stop() override {}
    bool isStarted() const override { return runtime_ != nullptr; }
    // Sends what was collected, in order (results are not looked at), and empties the list.
    void flush();

   private:
    IRuntime* runtime_;
    std::vector<std::pair<uint32_t, uint8_t>> requests_;
  };

  explicit SerialDeviceDiscovery(IDiscoveryClock& clock = steadyDiscoveryClock());
  ~SerialDeviceDiscovery() override;
  SerialDeviceDiscovery(const SerialDeviceDiscovery&) = delete;
  SerialDeviceDiscovery& operator=(const SerialDeviceDiscovery&) = delete;

  // Binds the runtime (null unbinds) with a new scheduler and sender; call while stopped.
  void setRuntime(IRuntime* runtime);
  // Nothing without a runtime or when started.
  void start();
  // Ends the thread within one wait, closes the gateway's command stream, forgets every device
  // and tells the observers once. Nothing unless started.
  void stop();
  bool isStarted() const { return started_; }

  void addObserver(ISerialDeviceDiscoveryObserver* observer);
  void removeObserver(ISerialDeviceDiscoveryObserver* observer);
  void notifyObservers();

  // Forgets every node behind the gateway and asks the bus to claim again.
  void rescanNetwork();
  // The device's (or physical device's: `key` is a NAME without instance) information is read
  // again.
  void requeryDevice(uint64_t name);
  void requeryPhysicalDevice(uint64_t key);
  // The local gateway's identity is read again on the next probe, which comes at once: written
  // instances give it a new NAME (and maybe another address), which no claim of its own brings.
  // A NAME or address that changed gives the gateway a new record; the nodes' records stay.
  void requeryLocalIdentity();
  // Forgets a physical device's records and asks their addresses to claim again.
  void forgetPhysicalDevice(uint64_t key);
  // Sent on the next tick; dropped without a runtime, held while no live serial port is there.
  void queueIsoRequest(uint32_t pgn, uint8_t destination);
  // Each returns the previous value; resuming probes on the next tick.
  bool pauseLocalProbe();
  bool resumeLocalProbe();
  void pauseNetworkDiscovery() { running_ = false; }
  void resumeNetworkDiscovery() {
    running_ = true;
    wake();
  }
  // The names the runtime manager and its tasks use for the same operations.
  // A gateway left in its bootloader answers no probe, which then leaves the port on NMEA 0183:
  // whatever runs while the probe rests speaks to the gateway in its own protocol.
  void stopLocalDiscovery() {
    pauseLocalProbe();
    if (scheduler_) scheduler_->selectRuvProtocol();
  }
  void restartLocalDiscovery() { resumeLocalProbe(); }
  void pauseDiscovery() { pauseNetworkDiscovery(); }
  void resumeDiscovery() { resumeNetworkDiscovery(); }
  bool isLocalRxAll() const { return scheduler_ && scheduler_->isRxAll(); }

  // Applies a mode the caller has just written, on the caller's thread.
  void applyOperatingMode(uint32_t mode) {
    applyLocalOperatingMode(mode);
    wake();
  }
  void writeLocalOperatingMode(uint32_t mode);
  DiscoveryTaskScheduler* getScheduler() const { return scheduler_.get(); }
  NmeaNetworkInfo& networkInfo() { return networkInfo_; }
  bool isSubscribed() const { return subscribed_; }

  // The runtime's receive thread.
  void onN2kMessage(const N2KMsg_s& message) override;
  void onN2kError(int) override {}

  void forEachIdentifiedDevice(NmeaDeviceInfoMap& target) override;
  void copyDevicesTo(NmeaDeviceInfoMap& target) override;
  void copyIdentifiedDevicesTo(NmeaDeviceInfoMap& target) override;

 private:
  void runLoop(std::stop_token stop);
  void tick();
  // How many periods the thread may wait after a tick: 1 while there is work, more while it would
  // only count down to the next probe.
  int64_t restingTicks();
  // Waits until `deadlineNs`, or a stop, or (when `wakeable`) a wake; true when woken first.
  bool waitUntil(int64_t deadlineNs, bool wakeable, std::stop_token stop);
  // Ends a rest early: the next tick of the grid runs. Any thread.
  void wake();
  bool probeLocalDevice();
  // Builds the gateway's record after a full probe; false at the first failed command.
  // `keepNodes`: the same gateway under a new NAME or on another address, whose record alone is
  // replaced.
  bool identifyLocalDevice(DiscoveryTaskScheduler& scheduler, const DecodeOperatingMode_s& mode,
                           bool keepNodes = false);
  // The gateway's NAME and address read again; a change identifies it again. False at a failed
  // command, so the next probe tries again.
  bool checkLocalName(DiscoveryTaskScheduler& scheduler, const DecodeOperatingMode_s& mode);
  void fetchPhysicalSettings(DiscoveryTaskScheduler& scheduler, NMEADeviceInfo& record);
  void applyLocalOperatingMode(uint32_t mode);
  void unsubscribeLocked();
  void zeroProbeFields();
  void sendQueuedRequests(IRuntime& runtime);

  IDiscoveryClock& clock_;
  std::atomic<IRuntime*> runtime_{nullptr};
  std::unique_ptr<DiscoveryTaskScheduler> scheduler_;
  NmeaNetworkInfo networkInfo_;
  // Probe state: the discovery thread's, and start/stop's while it does not run.
  bool localIdentified_ = false;
  std::atomic<bool> localProbePaused_{false};
  std::atomic<int32_t> probeCountdown_{0};
  int32_t bootHoldOffCount_ = 0;
  bool heldByScheduler_ = false;
  uint32_t localSerialId_ = 0;
  std::atomic<uint32_t> localModelId_{0};
  int32_t localFamily_ = 0;
  // The local device's NAME once identified, and a request to identify it again (its firmware
  // may have changed while its serial and model stayed).
  std::atomic<uint64_t> localName_{0};
  std::atomic<bool> reidentifyLocal_{false};
  // Reads of the gateway's identity asked for and done, counted: an ask that comes while a read
  // is under way is not taken as answered by it.
  std::atomic<uint32_t> localReadsAsked_{0};
  std::atomic<uint32_t> localReadsDone_{0};
  std::atomic<uint8_t> localAddress_{0};
  // The operating mode as last applied; applied from the discovery thread and from callers.
  std::mutex modeMutex_;
  bool modeSeen_ = false;
  uint32_t lastMode_ = 0;
  std::atomic<bool> subscribed_{false};
  std::unique_ptr<IsoRequestSender> isoSender_;
  std::mutex requestMutex_;
  std::vector<std::pair<uint32_t, uint8_t>> requests_;
  std::atomic<bool> running_{false};
  std::atomic<bool> started_{false};
  std::mutex observerMutex_;
  std::vector<ISerialDeviceDiscoveryObserver*> observers_;
  std::mutex wakeMutex_;
  std::stop_source* rest_ = nullptr;  // under wakeMutex_: the rest a wake would end
  bool wakeRequested_ = false;        // under wakeMutex_: a wake came between two rests
  std::jthread thread_;
};

}  // namespace Pelorvane::Discovery
