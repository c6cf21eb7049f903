// The programmer's queue of small operations. Each operation asks the bootloader machine for one
// thing and then waits for the machine's completion flag; the sequencer runs the front operation
// once on every turn of the programmer's worker and never blocks. Its silence limit ends a
// run whose front operation hears nothing for 30 s (DesktopErr -1158 out of execute).
// Threads: the caller enqueues, starts and asks isBusy/result; the worker executes, touches and
// restarts. The recursive mutex guards the queue and the running and result flags; the abort
// flag and the activity time are atomics, written from either thread without it.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "programming/ProgrammerTimings.h"

namespace Pelorvane {

class IMemBlock;
class IProgramFW;
class ProgramFW;

// What the operations need of the programmer. The machine throws DesktopErr -1998 when the
// programmer has none.
class IProgrammerOpHost {
 public:
  virtual ~IProgrammerOpHost() = default;
  virtual ProgramFW& programFW() = 0;
  virtual void stopRunning() = 0;
  virtual IMemBlock* bootBootloaderUpdate() = 0;
  virtual IMemBlock* productFirmwareImage() = 0;
  // The 32-bit millisecond tick that waits are measured on; it wraps.
  virtual uint32_t tickMs() const = 0;
};

// Results of IProgrammerOp::execute.
enum ProgrammerOpResult : int32_t {
  OP_FAILED = 1,
  OP_DONE = 2,
  OP_IN_PROGRESS = 3,
  OP_PROGRESS = 4,
  OP_SEQUENCE_FINISHED = 5,
};

class IProgrammerOp {
 public:
  // Takes the machine now, so an operation cannot be made without one.
  IProgrammerOp(IProgrammerOpHost& host, int32_t id);
  virtual ~IProgrammerOp() = default;
  virtual int32_t execute() = 0;
  // The operation sends its request again on its next execute.
  virtual void reset() { started_ = false; }
  int32_t id() const { return id_; }

 protected:
  IProgrammerOpHost& host_;
  ProgramFW& fw_;
  IProgramFW& boot_;
  int32_t id_;
  bool started_ = false;
};

class ProgrammerOpSequencer {
 public:
  explicit ProgrammerOpSequencer(ProgrammerClock clock = processProgrammerClock(),
                                 uint64_t silence100ns = ProgrammerTimings{}.sequencerSilence100ns);
  ~ProgrammerOpSequencer();

  void enqueue(std::unique_ptr<IProgrammerOp> op);
  // For an operation running inside execute (the mutex is already held): no time refresh.
  void appendUnlocked(std::unique_ptr<IProgrammerOp> op);
  void start();
  bool isBusy() const;
  bool result() const;
  void clear();
  void abort() { abort_ = true; }
  void touch() { activity100ns_ = now100ns(); }
  bool restartCurrent();
  // One turn: the front operation's result, 0 when nothing ran.
  int32_t execute();

  void setSilenceLimit(uint64_t silence100ns) { silence100ns_ = silence100ns; }
  size_t size() const;
  // The identity numbers of the queued operations, front first (for tests and traces).
  std::vector<int32_t> queuedIds() const;

 private:
  uint64_t now100ns() const { return clock_() * 10000; }
  void clearLocked();

  mutable std::recursive_mutex mutex_;
  std::deque<std::unique_ptr<IProgrammerOp>> queue_;
  std::atomic<uint64_t> activity100ns_{0};
  bool running_ = false;
  bool result_ = false;
  std::atomic<bool> abort_{false};
  ProgrammerClock clock_;
  std::atomic<uint64_t> silence100ns_;
};

}  // namespace Pelorvane
