/*
 * Runs discovery's device commands one at a time on a single worker thread, so they do not overlap
 * on the link. Callers reach it by post(), which queues an item; runSync() queues one and waits,
 * and runCommand() adds the choice of end point and the result code. A hold-off set by
 * setBusyFor() makes runSync() and hardware requests skip their work until it expires. stop()
 * refuses new items but lets the worker drain the queue, so waiting callers are released.
 */
#include "discovery/DiscoveryTaskScheduler.h"

#include <cstring>
#include <exception>
#include <future>
#include <type_traits>

#include "commands/EndPoint.h"
#include "commands/INmeaDeviceInfoMap.h"
#include "commands/IRuntime.h"
#include "foundation/ThreadName.h"
#include "foundation/TraceLogFile.h"

namespace Pelorvane::Discovery {
namespace {

constexpr int kRetries = 3;
// Returned for a configuration field number other than 1 or 2, before anything is queued.
constexpr int kBadField = -2;

// Every reply record starts all-ones, so a skipped or failed command leaves no stale values.
template <class Record>
void fillOnes(Record& record) {
  // Overwriting the bytes of a record is only valid when it is trivially copyable; a record that
  // gained a string or vector would fail to compile here.
  static_assert(std::is_trivially_copyable_v<Record>);
  std::memset(&record, 0xFF, sizeof record);
}

}  // namespace

DiscoveryTaskScheduler::DiscoveryTaskScheduler(IRuntime* runtime, IDiscoveryClock& clock)
    : runtime_(runtime), clock_(clock) {}

DiscoveryTaskScheduler::~DiscoveryTaskScheduler() { stop(); }

// controlMutex_ is taken before queueMutex_, here and in stop(). It keeps the two from
// overlapping, so the thread object is not replaced while it is being joined.
int DiscoveryTaskScheduler::start() {
  std::lock_guard control(controlMutex_);
  {
    std::lock_guard lock(queueMutex_);
    if (!stopped_) return 0;
    // Cleared before the thread starts, since a worker that finds stopped_ set and the queue empty
    // ends at once.
    stopped_ = false;
  }
  worker_ = std::jthread([this](std::stop_token stop) { workerLoop(stop); });
  return 0;
}

int DiscoveryTaskScheduler::stop() {
  std::lock_guard control(controlMutex_);
  {
    std::lock_guard lock(queueMutex_);
    if (stopped_) return 0;
    // Set under the queue's lock: nothing is appended after the worker could have ended.
    stopped_ = true;
  }
  worker_.request_stop();
  wake_.notify_all();
  // A work item may itself call stop(); a thread cannot join itself, so the worker is let go
  // instead.
  if (onWorker()) {
    worker_.detach();  // it ends after the item that asked
  } else if (worker_.joinable()) {
    worker_.join();
  }
  return 0;
}

void DiscoveryTaskScheduler::workerLoop(std::stop_token stop) {
  setCurrentThreadDescription("DiscoveryTaskScheduler");
  workerId_ = std::this_thread::get_id();
  std::unique_lock lock(queueMutex_);
  for (;;) {
    // Returns for a new item, for stopped_ or for a stop request. The queue is tested before the
    // stop flags below, so items still queued are taken out first.
    wake_.wait(lock, stop, [this] { return stopped_ || !queue_.empty(); });
    // Once stopped, the queue is drained: each item releases its caller without running.
    if (queue_.empty()) {
      if (stopped_ || stop.stop_requested()) break;
      continue;
    }
    std::function<void()> item = std::move(queue_.front());
    queue_.pop_front();
    // Items run without the lock, so they can post further items and other threads can queue while
    // a slow command is in progress.
    lock.unlock();
    item();
    lock.lock();
  }
  workerId_ = std::thread::id();
}

// False means the item was not queued and will not run, either because the scheduler is stopped or
// because it has no runtime. True means the worker will call it, even during a stop, so items test
// stopped_ themselves before doing real work.
bool DiscoveryTaskScheduler::post(std::function<void()> item) {
  {
    std::lock_guard lock(queueMutex_);
    if (stopped_ || runtime_ == nullptr) return false;
    queue_.push_back(std::move(item));
  }
  wake_.notify_all();
  return true;
}

// An exception leaving the worker's thread function would terminate the process, so it is logged
// and ends here.
void DiscoveryTaskScheduler::runGuarded(const std::function<void()>& function) {
  try {
    function();
  } catch (const std::exception& e) {
    trace(TraceLogFile::kError, "Discovery", "discovery work item threw: {}", e.what());
  } catch (...) {
    trace(TraceLogFile::kError, "Discovery", "discovery work item threw a non-standard exception");
  }
}

bool DiscoveryTaskScheduler::isBusy() const {
  // Read once, so both tests below use the same value even if another thread changes it. Zero
  // means no hold.
  const int64_t until = busyUntil_;
  return until != 0 && clock_.nowNs() < until;
}

// Replaces any current hold: 1500 ms sets the end to now plus 1,500,000,000 ns. Zero or less lifts
// the hold, and the listener is told only when one begins.
void DiscoveryTaskScheduler::setBusyFor(int64_t ms) {
  busyUntil_ = ms > 0 ? clock_.nowNs() + ms * 1'000'000 : 0;
  if (ms > 0 && holdListener_) holdListener_();
}

// Does not wait, and true means queued, not done. Unlike runSync(), the item runs during a
// hold-off too.
bool DiscoveryTaskScheduler::enqueue(std::function<void()> function) {
  if (!function) return false;
  return post([this, function = std::move(function)] {
    if (!stopped_) runGuarded(function);
  });
}

// True means the item was handled, not that the function ran: a hold-off, a stop while it was
// queued or an exception also gives true. Callers that need to know must start from a result that
// says it did not run, as runCommand() does.
bool DiscoveryTaskScheduler::runSync(const std::function<void()>& function) {
  if (stopped_ || runtime_ == nullptr) return false;
  // On the worker the function runs directly; queuing it and waiting would have the worker wait
  // for itself.
  if (onWorker()) {
    if (!isBusy()) runGuarded(function);
    return true;
  }
  std::promise<void> done;
  std::future<void> finished = done.get_future();
  // The references stay valid because the caller waits below until done is set. It must be set on
  // every path, skipped work included, or the caller would wait forever.
  const bool posted = post([this, &function, &done] {
    if (!stopped_ && !isBusy()) runGuarded(function);
    done.set_value();
  });
  if (!posted) return false;
  finished.wait();
  return true;
}

// Commands to other nodes need rxAllMode_; without it they return a timeout at once, with nothing
// queued. The gateway's own end point is used for kLocalAddress or when localOnly is set, whatever
// the address.
int DiscoveryTaskScheduler::runCommand(uint8_t address, bool localOnly, const Command& command) {
  const bool local = localOnly || address == kLocalAddress;
  if (!local && !rxAllMode_) return ZVR_COMMAND_TIMEOUT;
  // Remains the result when the function is skipped or throws, so a hold-off looks to the caller
  // like a closed stream.
  int result = ZVR_STREAM_CLOSED;
  const bool ran = runSync([&] {
    std::shared_ptr<EndPoint> endPoint =
        local ? runtime_->endPoint() : runtime_->remoteEndPoint(address);
    result = endPoint ? command(*endPoint) : ZVR_NO_PROTOCOL;
  });
  return ran ? result : ZVR_STREAM_CLOSED;
}

// Does not wait: the answer arrives through map on the worker thread, so map must stay alive until
// then. False means no answer will come.
bool DiscoveryTaskScheduler::requestHardwareInfo(uint64_t name, uint8_t address,
                                                 INmeaDeviceInfoMap* map) {
  if (stopped_ || !rxAllMode_) return false;
  return post([this, name, address, map] {
    if (stopped_) return;  // the network model is reset with the scheduler's stop
    DecodeHardwareInfo_s reply;
    fillOnes(reply);
    int rc = ZVR_STREAM_CLOSED;
    // During a hold-off nothing is sent, and rc keeps its initial value, which is reported as a
    // failure.
    if (!isBusy()) {
      runGuarded([&] {
        std::shared_ptr<EndPoint> endPoint = runtime_->remoteEndPoint(address);
        rc = endPoint ? endPoint->getHardwareInfo(&reply) : ZVR_NO_PROTOCOL;
      });
    }
    // A failure is reported too, so the node is asked again later rather than never.
    if (map != nullptr) map->setHardwareInfo(name, reply, rc != ZVR_OK);
  });
}

// Like the other fetches, blocks until the worker is done, which is why the lambda may hold
// references to the caller's reply. Check the result before using the record.
int DiscoveryTaskScheduler::fetchCANConfig(uint8_t address, DecodeCANConfig_s& reply) {
  fillOnes(reply);
  return runCommand(address, false, [&](EndPoint& e) { return e.getCANConfig(&reply); });
}

int DiscoveryTaskScheduler::fetchConfigInfo(uint8_t address, DecodeNMEAConfigInfo_s& reply) {
  fillOnes(reply);
  return runCommand(address, false, [&](EndPoint& e) { return e.getNMEAConfigInfo(&reply); });
}

int DiscoveryTaskScheduler::fetchHardwareInfo(uint8_t address, DecodeHardwareInfo_s& reply) {
  fillOnes(reply);
  return runCommand(address, false, [&](EndPoint& e) { return e.getHardwareInfo(&reply); });
}

int DiscoveryTaskScheduler::fetchProductInfo(uint8_t address, DecodeNMEAProductInfo_s& reply) {
  fillOnes(reply);
  return runCommand(address, false, [&](EndPoint& e) { return e.getNMEAProductInfo(&reply); });
}

// The true argument selects the gateway's own end point, so this works without rxAllMode_.
int DiscoveryTaskScheduler::fetchLocalBaudRate(uint8_t port, DecodePortBaudrate_s& reply) {
  fillOnes(reply);
  return runCommand(kLocalAddress, true,
                    [&](EndPoint& e) { return e.getPortBaudrate(port, &reply); });
}

int DiscoveryTaskScheduler::fetchLocalPortPCodes(DecodeArrayU8_s& reply) {
  fillOnes(reply);
  return runCommand(kLocalAddress, true, [&](EndPoint& e) { return e.getPortPCode(&reply); });
}

int DiscoveryTaskScheduler::fetchBaudRate(uint8_t address, uint8_t port,
                                          DecodePortBaudrate_s& reply) {
  fillOnes(reply);
  return runCommand(address, false, [&](EndPoint& e) { return e.getPortBaudrate(port, &reply); });
}

int DiscoveryTaskScheduler::fetchPortPCodes(uint8_t address, DecodeArrayU8_s& reply) {
  fillOnes(reply);
  return runCommand(address, false, [&](EndPoint& e) { return e.getPortPCode(&reply); });
}

int DiscoveryTaskScheduler::fetchLocalOperatingMode(bool allowNmea0183,
                                                    DecodeOperatingMode_s& reply) {
  fillOnes(reply);
  return runCommand(kLocalAddress, true, [&](EndPoint& e) {
    runtime_->useRuvProtocol();
    int rc = e.getOperatingMode(&reply, kRetries);
    // The second protocol is tried only if the link is open, the caller allows it and the switch
    // succeeds. After that attempt the runtime is left on it, whether or not the device answered.
    if (rc != ZVR_OK && rc != ZVR_STREAM_CLOSED && allowNmea0183 &&
        runtime_->useN183Protocol() == ZVR_OK) {
      // Clears anything the first attempt may have written before it failed.
      fillOnes(reply);
      rc = e.getOperatingMode(&reply, kRetries);
    }
    return rc;
  });
}

void DiscoveryTaskScheduler::selectRuvProtocol() {
  // Also while held off: the hold keeps discovery's own traffic away, not the protocol choice.
  const auto select = [this] { runGuarded([this] { runtime_->useRuvProtocol(); }); };
  if (onWorker()) {
    select();
    return;
  }
  std::promise<void> done;
  std::future<void> finished = done.get_future();
  if (!post([this, &select, &done] {
        // The promise is set even when the choice is skipped by a stop, or the caller would hang.
        // If post() refuses, the function returns without waiting, as nothing would ever set it.
        if (!stopped_) select();
        done.set_value();
      })) {
    return;
  }
  finished.wait();
}

int DiscoveryTaskScheduler::rebootLocalDevice(bool toBootloader, int64_t holdOffMs) {
  return runCommand(kLocalAddress, true, [&](EndPoint& e) {
    int rc;
    if (toBootloader) {
      DecodeBootConnect_s reply{};
      rc = e.bootloaderConnect(0, &reply);
      // The command can be delivered and still be refused: a nonzero error in the acknowledgement
      // then becomes the result. The reply starts zeroed rather than all-ones, so an unfilled one
      // is not mistaken for an error.
      if (rc == ZVR_OK && reply.ack.header.error != 0) rc = reply.ack.header.error;
    } else {
      DecodeAck_s reply{};
      rc = e.reInitMainApp(&reply);
      if (reply.header.error != 0) rc = reply.header.error;
    }
    // Set while still on the worker, before the next queued item can start, so commands already
    // waiting are skipped while the device restarts.
    if (rc == ZVR_OK && holdOffMs > 0) setBusyFor(holdOffMs);
    return rc;
  });
}

int DiscoveryTaskScheduler::writeBaudRate(uint8_t address, uint8_t port, uint32_t sessionBaud,
                                          uint32_t storeBaud, DecodePortBaudrate_s& reply) {
  fillOnes(reply);
  return runCommand(address, false, [&](EndPoint& e) {
    return e.setPortBaudrate(port, sessionBaud, storeBaud, &reply);
  });
}

int DiscoveryTaskScheduler::writeCANConfig(uint8_t address, uint8_t preferredAddress,
                                           uint8_t systemInstance, uint8_t deviceInstance,
                                           DecodeCANConfig_s& reply) {
  fillOnes(reply);
  return runCommand(address, false, [&](EndPoint& e) {
    DecodeCANConfig_s written;
    fillOnes(written);
    const int rc = e.setCANConfig(preferredAddress, systemInstance, deviceInstance, &written);
    // Reads the configuration back after a successful write, so reply holds what the device now
    // reports rather than what was asked. After a failed write it stays all-ones.
    return rc == ZVR_OK ? e.getCANConfig(&reply) : rc;
  });
}

int DiscoveryTaskScheduler::writeLocalConfigInfoField(uint8_t field, const std::string& text,
                                                      DecodeNMEAConfigInfo_s& reply) {
  fillOnes(reply);
  if (field != 1 && field != 2) return kBadField;
  return runCommand(kLocalAddress, true, [&](EndPoint& e) {
    DecodeCANInfoField_s written;
    fillOnes(written);
    const int rc =
        field == 1 ? e.setCANInfoField1(text, &written) : e.setCANInfoField2(text, &written);
    return rc == ZVR_OK ? e.getNMEAConfigInfo(&reply) : rc;
  });
}

int DiscoveryTaskScheduler::writeN2kComplexCommand(uint8_t priority, uint32_t pgn,
                                                   uint8_t destination, uint32_t length,
                                                   const uint8_t* data) {
  // The node acknowledges with a plain NMEA 2000 message, which only the gateway's own end point
  // receives (a node's end point takes tunnelled replies alone), so the command goes through the
  // gateway's end point, still under the rule for nodes.
  if (destination != kLocalAddress && !rxAllMode_) return ZVR_COMMAND_TIMEOUT;
  // Passing true makes runCommand() skip its own rxAllMode_ test, so the test above has to stay.
  return runCommand(destination, true, [&](EndPoint& e) {
    return e.writeN2kComplexCommand(priority, pgn, destination, length, data);
  });
}

int DiscoveryTaskScheduler::writeOperatingMode(uint8_t address, OperatingMode_e mode,
                                               DecodeOperatingMode_s& reply) {
  fillOnes(reply);
  return runCommand(address, false, [&](EndPoint& e) { return e.setOperatingMode(mode, &reply); });
}

int DiscoveryTaskScheduler::writePortPCodes(uint8_t address, uint64_t count, const uint8_t* data,
                                            DecodeArrayU8_s& reply) {
  fillOnes(reply);
  // The request carries at most the buffer's 223 bytes; more would be read past it.
  if (count > kArrayU8Max) return ZVR_INVALID_SIZE;
  uint8_t buffer[kArrayU8Max];
  // With a count of 3, three bytes are copied and the rest stay 0xFF. Null data sends count bytes
  // of 0xFF.
  std::memset(buffer, 0xFF, sizeof buffer);
  if (data != nullptr) std::memcpy(buffer, data, count);
  return runCommand(address, false, [&](EndPoint& e) {
    return e.setPortPCode(static_cast<uint32_t>(count), buffer, &reply);
  });
}

}  // namespace Pelorvane::Discovery
