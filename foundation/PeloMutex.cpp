/*
 * Implements the named mutexes, their scoped locks and the report of a failed allocation. A plain
 * PeloMutex without storage is reported and stays usable: a lock on it remembers that it took
 * nothing, so its destructor skips the unlock. The recursive pair has no such fallback and needs a
 * non-null mutex.
 */
#include "foundation/PeloMutex.h"

#include <atomic>
#include <new>

#include "foundation/SystemLogger.h"
#include "foundation/ZVRErrorCode.h"

namespace DeviceLib {
namespace {

std::atomic<bool> reportInProgress{false};
std::atomic<uint32_t> unreportedFailures{0};

}  // namespace

void reportMutexCreateFailure(const char* name) {
  // A failure raised while another is being logged, even from within the logging, is only counted,
  // so reporting cannot recurse.
  if (reportInProgress.exchange(true)) {
    unreportedFailures.fetch_add(1);
    return;
  }
  // Read and reset in one step, so a count added meanwhile goes to a later report.
  uint32_t unreported = unreportedFailures.exchange(0);
  SystemLogger::instance().appLogger().logf(Pelorvane::ZVR_MUTEX_FAILED,
                                            "PeloMutex '%s' %s failed: %s (%d), unreported=%u",
                                            name, "create", "osErrorNoMemory", -5, unreported);
  reportInProgress.store(false);
}

PeloMutex::PeloMutex(const char* name)
    : name_(name != nullptr ? name : "unnamed"), mutex_(new (std::nothrow) std::mutex) {
  if (!mutex_) reportMutexCreateFailure(name_);
}

PeloMutex::~PeloMutex() = default;

PeloMutexLock::PeloMutexLock(PeloMutex* mutex) : mutex_(mutex) {
  if (mutex_ != nullptr && mutex_->mutex() != nullptr) {
    mutex_->mutex()->lock();
    locked_ = true;
  }
}

PeloMutexLock::~PeloMutexLock() {
  if (locked_) mutex_->mutex()->unlock();
}

PeloRecursiveMutex::PeloRecursiveMutex(const char* name)
    : name_(name), mutex_(std::make_unique<std::recursive_mutex>()) {}

PeloRecursiveMutex::~PeloRecursiveMutex() = default;

[[gnu::hot]] PeloRecursiveMutexLock::PeloRecursiveMutexLock(PeloRecursiveMutex* mutex)
    : mutex_(mutex) {
  mutex_->mutex().lock();
}

[[gnu::hot]] PeloRecursiveMutexLock::~PeloRecursiveMutexLock() { mutex_->mutex().unlock(); }

}  // namespace DeviceLib
