/*
 * Runs an observer's hooks on a thread of its own: the start hook, then passes of work until
 * running_ is cleared, then the stop hook. Other threads steer the worker through atomic flags and
 * the latch. The flags are read between hooks, so a stop or pause request takes effect after the
 * current hook has returned.
 */
#include "link/PeloThread.h"

#include <exception>

#include "foundation/SystemLogger.h"
#include "foundation/ThreadName.h"
#include "foundation/ZVRErrorCode.h"

namespace Pelorvane {

PeloThread::PeloThread(const std::string& name, bool runOnce)
    : name_(name.substr(0, kMaxNameLength)), runOnce_(runOnce) {}

PeloThread::~PeloThread() {
  running_ = false;
  stop();
}

void PeloThread::setObserver(IPeloThreadObserver* observer) {
  DeviceLib::PeloMutexLock lock(&mutex_);
  observer_ = observer;
}

void PeloThread::clearObserver() { setObserver(nullptr); }

void PeloThread::start() {
  if (running_.exchange(true)) return;
  // A worker that ended by itself is still joinable, and assigning to a joinable std::thread would
  // terminate the process.
  if (thread_.joinable()) thread_.join();
  {
    std::lock_guard lock(latchMutex_);
    // stop can leave a signal that nobody waited for; kept, it would make the first pause of the
    // new run return at once.
    waiting_ = false;
    signalled_ = false;
  }
  thread_ = std::thread([this] { runLoop(); });
}

void PeloThread::stop() {
  running_ = false;
  resumeRequested_ = true;
  signal();
  pauseRequested_ = false;
  signal();
  // A thread cannot join itself, so a call from the worker only makes the request and leaves the
  // join to a later call.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void PeloThread::wake() {
  resumeRequested_ = true;
  signal();
  pauseRequested_ = false;
}

void PeloThread::wait() {
  std::unique_lock lock(latchMutex_);
  if (signalled_) {
    signalled_ = false;
    return;
  }
  waiting_ = true;
  // The predicate guards against spurious wake-ups: only signal clears waiting_.
  latch_.wait(lock, [&] { return !waiting_; });
}

void PeloThread::signal() {
  {
    std::lock_guard lock(latchMutex_);
    if (!waiting_) {
      // Several signals before a wait count as one.
      signalled_ = true;
      return;
    }
    waiting_ = false;
  }
  latch_.notify_one();
}

bool PeloThread::callStart() {
  DeviceLib::PeloMutexLock lock(&mutex_);
  if (observer_ == nullptr) return false;
  auto& log = DeviceLib::SystemLogger::instance().appLogger();
  try {
    observer_->threadRunLoopStart();
    return true;
  } catch (const std::exception& e) {
    log.logf(ZVR_MUTEX_FAILED, "PeloThread:%s:observer threw '%s':stopping thread", name_.c_str(),
             e.what());
  } catch (...) {
    log.logf(ZVR_MUTEX_FAILED, "PeloThread:%s:observer threw a non-std exception:stopping thread",
             name_.c_str());
  }
  // The work loop is skipped after a false, but runLoop still calls the stop hook.
  return false;
}

void PeloThread::runLoop() {
  setThreadName(pthread_self(), name_);
  if (callStart()) {
    if (runOnce_) {
      DeviceLib::PeloMutexLock lock(&mutex_);
      if (running_ && observer_ != nullptr) observer_->threadRunLoop();
    } else {
      while (running_) {
        if (pauseRequested_) {
          {
            DeviceLib::PeloMutexLock lock(&mutex_);
            if (observer_ == nullptr) break;
            observer_->threadRunLoopPause();
          }
          wasPaused_ = true;
          // Checked again because wake may have withdrawn the request while the pause hook ran.
          if (pauseRequested_) wait();
          pauseRequested_ = false;
          std::this_thread::yield();
          continue;
        }
        bool haveObserver;
        {
          DeviceLib::PeloMutexLock lock(&mutex_);
          haveObserver = observer_ != nullptr;
          if (haveObserver) {
            // A wake without an earlier pause does not call the resume hook; the request stays set
            // until a pause has happened.
            if (resumeRequested_ && wasPaused_) {
              observer_->threadRunLoopResume();
              resumeRequested_ = false;
              wasPaused_ = false;
            }
            observer_->threadRunLoop();
          }
        }
        std::this_thread::yield();
        if (!haveObserver) break;
      }
    }
  }
  // Cleared here too, so that a worker that ended by itself no longer counts as running and start
  // can replace it.
  running_ = false;
  DeviceLib::PeloMutexLock lock(&mutex_);
  if (observer_ != nullptr) observer_->threadRunLoopStop();
}

}  // namespace Pelorvane
