/*
 * Runs queued operations one at a time, each execute() call giving the front one a turn.
 * Operations are enqueued first and then released by start(). An operation leaves the queue when
 * it reports done; a finish code ends the run with success, and an unknown code or an abort
 * empties the queue. The mutex is held while an operation executes, so operations should be short
 * steps.
 */
#include "programming/ProgrammerOpSequencer.h"

#include "foundation/DesktopErr.h"
#include "foundation/Tick.h"
#include "programming/ProgramFW.h"
#include "programming/ProgramSignals.h"

namespace Pelorvane {

ProgrammerClock processProgrammerClock() {
  return [] { return processClockMs(); };
}

namespace {

// Throws while an operation is being built, so none can exist without a boot side.
IProgramFW& bootSide(ProgramFW& machine) {
  IProgramFW* side = machine.asProgramFW();
  if (side == nullptr) {
    throw DesktopErr(-1998, "Programmer not created / linked to endpoint", "IProgrammerOp");
  }
  return *side;
}

}  // namespace

IProgrammerOp::IProgrammerOp(IProgrammerOpHost& host, int32_t id)
    : host_(host), fw_(host.programFW()), boot_(bootSide(fw_)), id_(id) {}

ProgrammerOpSequencer::ProgrammerOpSequencer(ProgrammerClock clock, uint64_t silence100ns)
    : clock_(std::move(clock)), silence100ns_(silence100ns) {
  activity100ns_ = now100ns();
}

ProgrammerOpSequencer::~ProgrammerOpSequencer() { clear(); }

void ProgrammerOpSequencer::enqueue(std::unique_ptr<IProgrammerOp> op) {
  std::lock_guard lock(mutex_);
  activity100ns_ = now100ns();
  queue_.push_back(std::move(op));
}

// Takes no lock, for a caller that already holds mutex_, as an operation inside execute() does.
void ProgrammerOpSequencer::appendUnlocked(std::unique_ptr<IProgrammerOp> op) {
  queue_.push_back(std::move(op));
}

void ProgrammerOpSequencer::start() {
  std::lock_guard lock(mutex_);
  running_ = true;
  result_ = false;
  // An abort aimed at an earlier run that ended before its worker took it must not end this one.
  abort_ = false;
}

// A queue that is filled but not started does not count as busy, nor does a started one that has
// run empty.
bool ProgrammerOpSequencer::isBusy() const {
  std::lock_guard lock(mutex_);
  return !queue_.empty() && running_;
}

bool ProgrammerOpSequencer::result() const {
  std::lock_guard lock(mutex_);
  return result_;
}

size_t ProgrammerOpSequencer::size() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

std::vector<int32_t> ProgrammerOpSequencer::queuedIds() const {
  std::lock_guard lock(mutex_);
  std::vector<int32_t> ids;
  for (const auto& op : queue_) ids.push_back(op->id());
  return ids;
}

void ProgrammerOpSequencer::clear() {
  std::lock_guard lock(mutex_);
  clearLocked();
}

void ProgrammerOpSequencer::clearLocked() {
  running_ = false;
  queue_.clear();
}

bool ProgrammerOpSequencer::restartCurrent() {
  std::lock_guard lock(mutex_);
  if (queue_.empty() || !running_) return false;
  queue_.front()->reset();
  activity100ns_ = now100ns();
  return true;
}

int32_t ProgrammerOpSequencer::execute() {
  std::lock_guard lock(mutex_);
  if (abort_.exchange(false)) {
    clearLocked();
    return 0;
  }
  if (queue_.empty() || !running_) return 0;
  const int32_t result = queue_.front()->execute();
  switch (result) {
    case OP_DONE:
      queue_.pop_front();
      return OP_DONE;
    case OP_IN_PROGRESS: {
      const uint64_t now = now100ns();
      const uint64_t since = activity100ns_;
      // The first test keeps the unsigned subtraction from wrapping if the clock reads earlier
      // than the last activity. The throw leaves the queue and running_ as they are.
      if (now > since && now - since > silence100ns_) {
        throw DesktopErr(PRGERR_TIMEOUT, "Programmer timeout expired!",
                         "ProgrammerOpSequencer::execute");
      }
      return OP_IN_PROGRESS;
    }
    case OP_PROGRESS:
      activity100ns_ = now100ns();
      return OP_PROGRESS;
    case OP_SEQUENCE_FINISHED:
      // The only place that sets result_ to true, so after start() an abort or an unknown code
      // leaves it false.
      result_ = true;
      queue_.pop_front();
      running_ = false;
      return OP_SEQUENCE_FINISHED;
    default:
      clearLocked();
      return 0;
  }
}

}  // namespace Pelorvane
