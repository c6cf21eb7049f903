// Background readers of what a device can tell about itself once: the port inventory (port
// names for the "systemStatus" document) and the analogue channel inventory with the stream-all
// probe. The stores decide which device is due and when; a fetcher takes at most one device per
// scheduleFetch, reads it on a task group of its own (so no device command blocks the report
// thread or a timer) and reports the outcome back to the store.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

#include "controllers/SystemStatusSink.h"
#include "controllers/WebDeviceCommands.h"
#include "datamodel/TaskGroup.h"

namespace Pelorvane {
class AnalogueInventoryStore;
class SystemStatusStore;
}  // namespace Pelorvane

namespace Pelorvane::Quayset {

// Low 32 bits of the steady milliseconds; tests inject their own.
using StoreClock = std::function<uint32_t()>;
uint32_t storeNowMs();

// The task group both fetchers run on: started once, its queue dropped and thread joined on stop.
// Queuing never waits for a stop in progress (the thread stopping may be waiting on a device
// reply that only the queuing thread can deliver).
class FetchGroup {
 public:
  explicit FetchGroup(const char* name) : group_(name, true) {}
  ~FetchGroup() { stop(); }
  void start();
  void stop();
  bool running() const { return started_; }
  // A fetch is queued or runs.
  bool busy() const { return group_.isBusy(); }
  // Queues the job; false when not started.
  bool add(std::function<void()> job, const char* name);

 private:
  std::mutex controlMutex_;  // start and stop
  BLLayer::TaskGroup group_;
  std::atomic<bool> started_{false};
};

class PortInventoryFetcher : public IPortInventoryScheduler {
 public:
  using FetchFunction =
      std::function<InventoryFetchResult(const SystemStatusDeviceId&, DecodePortInventory_s&)>;

  PortInventoryFetcher(SystemStatusStore* store, FetchFunction fetch, StoreClock clock = {});
  void start() { group_.start(); }
  void stop() { group_.stop(); }
  bool scheduleFetch(uint32_t nowMs) override;
  bool isBusy() const { return group_.busy(); }

 private:
  void fetch(const SystemStatusDeviceId& id);

  SystemStatusStore* const store_;
  const FetchFunction fetch_;
  const StoreClock clock_;
  FetchGroup group_{"SystemStatusPortInventory"};
};

class AnalogueInventoryFetcher {
 public:
  using FetchFunction = std::function<InventoryFetchResult(const SystemStatusDeviceId&,
                                                           DecodeAnlgChannelInventory_s&)>;
  using ProbeFunction = std::function<StreamAllProbeResult(const SystemStatusDeviceId&)>;

  AnalogueInventoryFetcher(AnalogueInventoryStore* store, FetchFunction fetch, ProbeFunction probe,
                           StoreClock clock = {});
  void start() { group_.start(); }
  void stop() { group_.stop(); }
  bool scheduleFetch(uint32_t nowMs);
  bool isBusy() const { return group_.busy(); }

 private:
  void fetch(const SystemStatusDeviceId& id);

  AnalogueInventoryStore* const store_;
  const FetchFunction fetch_;
  const ProbeFunction probe_;
  const StoreClock clock_;
  FetchGroup group_{"AnalogueChannelInventory"};
};

}  // namespace Pelorvane::Quayset
