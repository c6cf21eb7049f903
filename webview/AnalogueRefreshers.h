// The small feeders between the device side and the web view's stores: every 2000 ms the maker's
// known devices of the serial runtime into the analogue store (and one inventory read asked for),
// and the identities of every device seen through the gateway into the instance inventory; and
// the MDT observer that keeps the waveform of the one device a browser graphs. All failures are
// silent: a missing runtime, device or store leaves things as they were.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "commands/MdtSection.h"
#include "controllers/SystemStatusSink.h"
#include "foundation/Timer.h"
#include "webview/InventoryFetchers.h"

namespace Pelorvane {
class AnalogueInventoryStore;
class InstanceInventoryStore;
class RuntimeManager;
}  // namespace Pelorvane

namespace Pelorvane::Quayset {

class AnalogueDeviceRefresher : public Timer::ITimerObserver {
 public:
  AnalogueDeviceRefresher(std::shared_ptr<RuntimeManager> runtimeManager,
                          AnalogueInventoryStore* store, AnalogueInventoryFetcher* fetcher,
                          StoreClock clock = {});
  void onTimer() override;

 private:
  const std::weak_ptr<RuntimeManager> runtimeManager_;
  AnalogueInventoryStore* const store_;
  AnalogueInventoryFetcher* const fetcher_;
  const StoreClock clock_;
};

class InstancingDeviceRefresher : public Timer::ITimerObserver {
 public:
  InstancingDeviceRefresher(std::shared_ptr<RuntimeManager> runtimeManager,
                            InstanceInventoryStore* store);
  void onTimer() override;

 private:
  const std::weak_ptr<RuntimeManager> runtimeManager_;
  InstanceInventoryStore* const store_;
};

class AnalogueMdtObserver : public IMDT_MessageObserver_s {
 public:
  explicit AnalogueMdtObserver(AnalogueInventoryStore* store, StoreClock clock = {});
  virtual ~AnalogueMdtObserver() = default;

  void watchDevice(const SystemStatusDeviceId& id);
  void stopWatching();

  void onMdtMessage(std::unique_ptr<IMDT_Data> message) override;
  void onTransferAccepted() override {}
  void onMdtError(int) override {}

 private:
  AnalogueInventoryStore* const store_;
  const StoreClock clock_;
  std::mutex mutex_;
  SystemStatusDeviceId watched_;
  bool active_ = false;
};

}  // namespace Pelorvane::Quayset
