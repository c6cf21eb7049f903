// The device library's worker thread: calls an observer's hooks in a loop and parks on a latch
// while a pause is requested, so an idle worker costs no processor time. start/stop/wake may be
// called from any thread; the hooks run on the worker with the thread's mutex held (so
// setObserver waits for a running hook). The owner stops it; the destructor stops it too.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "foundation/PeloMutex.h"

namespace Pelorvane {

class IPeloThreadObserver {
 public:
  virtual ~IPeloThreadObserver() = default;
  // May throw: the thread then reports it and ends.
  virtual int threadRunLoopStart() { return 0; }
  virtual int threadRunLoopStop() { return 0; }
  // One pass of work; called again as long as the thread runs and no pause is requested.
  virtual int threadRunLoop() = 0;
  virtual int threadRunLoopResume() { return 0; }
  virtual int threadRunLoopPause() { return 0; }
};

class PeloThread {
 public:
  static constexpr std::size_t kMaxNameLength = 25;

  // A longer name is cut to its first 25 characters. Nothing starts yet.
  PeloThread(const std::string& name, bool runOnce);
  ~PeloThread();
  PeloThread(const PeloThread&) = delete;
  PeloThread& operator=(const PeloThread&) = delete;

  void setObserver(IPeloThreadObserver* observer);
  void clearObserver();
  // Nothing when already running.
  void start();
  // Wakes a parked worker and joins it; safe from any thread but the worker.
  void stop();
  bool isRunning() const { return running_; }
  void requestPause() { pauseRequested_ = true; }
  void wake();
  // The latch: wait is for the worker only; a signal with no waiter is kept for the next wait.
  void wait();
  void signal();

  const std::string& name() const { return name_; }

 private:
  void runLoop();
  bool callStart();

  const std::string name_;
  const bool runOnce_;
  IPeloThreadObserver* observer_ = nullptr;
  DeviceLib::PeloMutex mutex_{"PeloThread"};  // the observer pointer; held while a hook runs
  std::atomic<bool> running_{false};
  std::atomic<bool> pauseRequested_{false};
  std::atomic<bool> resumeRequested_{false};
  std::atomic<bool> wasPaused_{false};
  std::thread thread_;
  std::mutex latchMutex_;
  std::condition_variable latch_;
  bool waiting_ = false;
  bool signalled_ = false;
};

}  // namespace Pelorvane
