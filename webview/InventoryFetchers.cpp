/*
 * Reads device inventories in the background, one device per call. scheduleFetch takes a due
 * device from the store and queues a job; on the group's thread, fetch asks the device and reports
 * back to the store, which keeps the result, marks the inventory unavailable or sets a later try.
 * The analogue reader also probes whether the device can stream all channels. Nothing is taken
 * before start, and stop drops what is still queued.
 */
#include "webview/InventoryFetchers.h"

#include <memory>

#include "webview/AnalogueInventoryStore.h"
#include "webview/SystemStatusStore.h"
#include "webview/WebJson.h"

namespace Pelorvane::Quayset {
namespace {

// The wait after a "retry later" answer, an unanswered probe or a job that could not be queued.
constexpr uint32_t kRetryAfterMs = 10000;

// One fetch for one device; its outcome goes to the store, so the task itself never fails.
class FetchTask : public ITaskCommand {
 public:
  FetchTask(std::function<void()> job, const char* name) : job_(std::move(job)), name_(name) {}
  int execute() override {
    job_();
    return 0;
  }
  const char* name() const override { return name_; }

 private:
  const std::function<void()> job_;
  const char* const name_;
};

}  // namespace

// The cast keeps the low 32 bits, so the value wraps about every 49.7 days and times must be
// compared with that in mind.
uint32_t storeNowMs() { return static_cast<uint32_t>(steadyNowMs()); }

// The flag is set last, so add cannot pass a job to a group that has not started yet.
void FetchGroup::start() {
  std::lock_guard lock(controlMutex_);
  if (started_) return;
  group_.start();
  started_ = true;
}

void FetchGroup::stop() {
  std::lock_guard lock(controlMutex_);
  if (!started_) return;
  // Cleared first, so add turns new jobs away while the group winds down. A second stop, such as
  // the destructor's, returns early.
  started_ = false;
  group_.clear();
  group_.stop();
}

bool FetchGroup::add(std::function<void()> job, const char* name) {
  // Reads the atomic flag without taking controlMutex_, which stop holds while it waits for the
  // thread.
  if (!started_) return false;
  return group_.addTask(new FetchTask(std::move(job), name));
}

// An empty clock is replaced here because fetch calls clock_ without checking it.
PortInventoryFetcher::PortInventoryFetcher(SystemStatusStore* store, FetchFunction fetch,
                                           StoreClock clock)
    : store_(store), fetch_(std::move(fetch)), clock_(clock ? std::move(clock) : storeNowMs) {}

bool PortInventoryFetcher::scheduleFetch(uint32_t nowMs) {
  // Checked before a device is taken: a device taken while nothing can run would lose its turn.
  if (store_ == nullptr || !group_.running()) return false;
  const std::optional<SystemStatusDeviceId> id = store_->takeNextInventoryFetch(nowMs);
  if (!id) return false;
  // The job holds its own copy of the id, as it runs after this call has returned.
  if (group_.add([this, d = *id] { fetch(d); }, "PortInventoryFetch")) return true;
  // The device was already taken, so it is handed back with a new due time. The sum may wrap:
  // 0xFFFFF000 + 10000 gives 0x1710.
  store_->deferInventoryFetch(*id, static_cast<uint32_t>(nowMs + kRetryAfterMs));
  return false;
}

void PortInventoryFetcher::fetch(const SystemStatusDeviceId& id) {
  // Read before the device is asked, so the retry delay counts from the start of the attempt.
  const uint32_t now = clock_();
  if (!fetch_) {
    store_->markInventoryUnavailable(id);
    return;
  }
  DecodePortInventory_s reply{};
  switch (fetch_(id, reply)) {
    case InventoryFetchResult::kRetryLater:
      store_->deferInventoryFetch(id, static_cast<uint32_t>(now + kRetryAfterMs));
      break;
    case InventoryFetchResult::kRead:
      // An answer for another device (a second gateway on the same port) is not this one's.
      if (reply.ack.header.modelId == id.modelId && reply.ack.header.serialId == id.serialId) {
        store_->applyPortInventory(id, reply);
        break;
      }
      [[fallthrough]];
    default:
      store_->markInventoryUnavailable(id);
  }
}

AnalogueInventoryFetcher::AnalogueInventoryFetcher(AnalogueInventoryStore* store,
                                                   FetchFunction fetch, ProbeFunction probe,
                                                   StoreClock clock)
    : store_(store),
      fetch_(std::move(fetch)),
      probe_(std::move(probe)),
      clock_(clock ? std::move(clock) : storeNowMs) {}

// Follows the same steps as the port fetcher: check the group, take a device, queue it, or defer
// it when queuing fails.
bool AnalogueInventoryFetcher::scheduleFetch(uint32_t nowMs) {
  if (store_ == nullptr || !group_.running()) return false;
  const std::optional<SystemStatusDeviceId> id = store_->takeNextInventoryFetch(nowMs);
  if (!id) return false;
  if (group_.add([this, d = *id] { fetch(d); }, "AnalogueInventoryFetch")) return true;
  store_->deferInventoryFetch(*id, nowMs + kRetryAfterMs);
  return false;
}

void AnalogueInventoryFetcher::fetch(const SystemStatusDeviceId& id) {
  const uint32_t retry = clock_() + kRetryAfterMs;
  if (!fetch_) {
    store_->markInventoryUnavailable(id);
    return;
  }
  DecodeAnlgChannelInventory_s reply{};
  switch (fetch_(id, reply)) {
    case InventoryFetchResult::kRetryLater:
      store_->deferInventoryFetch(id, retry);
      return;
    case InventoryFetchResult::kUnavailable:
      store_->markInventoryUnavailable(id);
      // A device without a channel inventory is settled as unable to stream all, and the probe is
      // not run.
      store_->setStreamAll(id, kStreamAllNo);
      return;
    case InventoryFetchResult::kRead:
      break;
  }
  // An answer from another device says nothing about this one, so its stream-all state is left
  // alone and no probe is sent.
  if (reply.ack.header.modelId != id.modelId || reply.ack.header.serialId != id.serialId) {
    store_->markInventoryUnavailable(id);
    return;
  }
  // Stays unknown when there is no probe function or the probe gets no answer.
  uint8_t streamAll = kStreamAllUnknown;
  bool retryProbe = false;
  if (probe_) {
    switch (probe_(id)) {
      case StreamAllProbeResult::kAccepted:
        streamAll = kStreamAllYes;
        break;
      case StreamAllProbeResult::kRefused:
        streamAll = kStreamAllNo;
        break;
      case StreamAllProbeResult::kNoAnswer:
        retryProbe = true;
        break;
    }
  }
  // The channels are stored even when the probe went unanswered. Deferring comes after that and
  // only if the store accepted them; the retry then reads the inventory again as well as probing.
  if (store_->applyChannelInventory(id, reply, streamAll) && retryProbe) {
    store_->deferInventoryFetch(id, retry);
  }
}

}  // namespace Pelorvane::Quayset
