/*
 * Feeds the web stores from timer ticks and waveform messages. Both device refreshers hold the
 * runtime weakly and gather one list per tick; the analogue one updates records one by one, then
 * removes those not listed and asks for an inventory fetch, while the instancing one passes its
 * list in a single call. The MDT observer joins a waveform with the device last given to
 * watchDevice. An exception ends only the tick or message at hand.
 */
#include "webview/AnalogueRefreshers.h"

#include <vector>

#include "datamodel/RuntimeManager.h"
#include "discovery/UnifiedDeviceMap.h"
#include "nmea/devices/NMEADeviceInfo.h"
#include "nmea/devices/NmeaDeviceInfoMap.h"
#include "nmea/nmea2000/ProductModel.h"
#include "webview/AnalogueInventoryStore.h"
#include "webview/InstanceInventoryStore.h"

namespace Pelorvane::Quayset {

// An empty clock, the default, is replaced by storeNowMs, so clock_ can be called without a check.
AnalogueDeviceRefresher::AnalogueDeviceRefresher(std::shared_ptr<RuntimeManager> runtimeManager,
                                                 AnalogueInventoryStore* store,
                                                 AnalogueInventoryFetcher* fetcher,
                                                 StoreClock clock)
    : runtimeManager_(runtimeManager),
      store_(store),
      fetcher_(fetcher),
      clock_(clock ? std::move(clock) : storeNowMs) {}

void AnalogueDeviceRefresher::onTimer() {
  try {
    // The lock keeps the runtime alive for the whole tick; once the runtime is gone the tick does
    // nothing.
    const std::shared_ptr<RuntimeManager> runtimeManager = runtimeManager_.lock();
    if (!runtimeManager || store_ == nullptr) return;
    NmeaDeviceInfoMap devices;
    runtimeManager->copyDevices(devices, "Serial");
    const uint32_t now = clock_();
    std::vector<SystemStatusDeviceId> listed;
    for (size_t i = 0; i < devices.getCount(); ++i) {
      const std::shared_ptr<NMEADeviceInfo> device = devices.getDeviceAt(i);
      if (!device) continue;
      const PeloHardwareInfo hardware = device->getHardwareInfo();
      const ProductModel model = hardware.getProductModel();
      if (!model.isKnown()) continue;
      const SystemStatusDeviceId id{model.getModelId(), hardware.getSerialNumber()};
      listed.push_back(id);
      store_->updateDevice(id, model.getModelName(), now);
    }
    // Runs only after the whole loop: an exception on the way skips it, so a half-built list
    // cannot delete live devices with their readings. An empty list removes every record.
    store_->removeDevicesNotIn(listed);
    if (fetcher_ != nullptr) fetcher_->scheduleFetch(now);
  } catch (...) {
    // The next tick tries again.
  }
}

InstancingDeviceRefresher::InstancingDeviceRefresher(std::shared_ptr<RuntimeManager> runtimeManager,
                                                     InstanceInventoryStore* store)
    : runtimeManager_(runtimeManager), store_(store) {}

void InstancingDeviceRefresher::onTimer() {
  try {
    const std::shared_ptr<RuntimeManager> runtimeManager = runtimeManager_.lock();
    Discovery::UnifiedDeviceMap* map =
        runtimeManager ? runtimeManager->unifiedDeviceMap() : nullptr;
    if (map == nullptr || store_ == nullptr) return;
    std::vector<InstancingDeviceEntry> entries;
    for (const Discovery::UnifiedDeviceEntry& e : map->getEntries()) {
      if (!e.serial) continue;  // IP-only devices carry no instances on this bus
      const NMEAname name = e.serial->getNmeaName();
      InstancingDeviceEntry entry;
      entry.sourceAddress = e.serial->getSourceAddress();
      entry.name = name.getName();
      entry.deviceInstance = name.getDeviceInstance();
      entry.systemInstance = name.getSystemInstance();
      entry.manufacturer = name.getManufacturerName();
      entry.function = name.getFunctionName();
      entry.local = e.serial->isLocal();
      // Without a preferred device the entry is still listed, with model and serial left at their
      // defaults.
      if (const std::shared_ptr<NMEADeviceInfo> preferred = e.preferredDevice()) {
        const NMEAProductInfo_Deprecated product = preferred->getProductInfo();
        entry.model = product.getModelId();
        entry.serial = product.getModelSerialCode();
      }
      entries.push_back(std::move(entry));
    }
    store_->updateDevices(entries);
  } catch (...) {
    // The next tick tries again.
  }
}

AnalogueMdtObserver::AnalogueMdtObserver(AnalogueInventoryStore* store, StoreClock clock)
    : store_(store), clock_(clock ? std::move(clock) : storeNowMs) {}

void AnalogueMdtObserver::watchDevice(const SystemStatusDeviceId& id) {
  std::lock_guard lock(mutex_);
  watched_ = id;
  active_ = true;
}

// The id is kept but no longer used. A message that has already copied it is still stored.
void AnalogueMdtObserver::stopWatching() {
  std::lock_guard lock(mutex_);
  active_ = false;
}

// Takes ownership of the message, which is destroyed on return. The watched id is copied under the
// lock, so the store is called without it and watchDevice need not wait for the samples.
void AnalogueMdtObserver::onMdtMessage(std::unique_ptr<IMDT_Data> message) {
  if (!message || store_ == nullptr) return;
  SystemStatusDeviceId watched;
  {
    std::lock_guard lock(mutex_);
    if (!active_) return;
    watched = watched_;
  }
  try {
    std::vector<double> samples;
    // A negative count is raised to 0; cast as it is, -1 would become the largest size_t and
    // reserve would throw.
    samples.reserve(static_cast<size_t>(std::max(message->count(), 0)));
    for (int i = 0; i < message->count(); ++i) samples.push_back(message->value(i));
    MdtDataHeader header{};
    message->header(header);
    store_->applyMdtReadings(watched, message->channelId(), header.samplePeriodNs, samples,
                             clock_());
  } catch (...) {
    // A message that cannot be read is dropped.
  }
}

}  // namespace Pelorvane::Quayset
