// Set-up, the worker and the waits of the programmer; its operations are in ProgrammerJobs.cpp.
#include "programming/Programmer.h"

#include <algorithm>
#include <chrono>
#include <system_error>

#include "commands/IEndPoint.h"
#include "foundation/DesktopErr.h"
#include "foundation/ILogger.h"
#include "foundation/ThreadName.h"
#include "programming/ProgramFW_BootV4.h"
#include "programming/ProgramSignals.h"
#include "programming/files/PvnpManager.h"

namespace Pelorvane {

// The clock parameter is moved from, so sequencer_ is built from the member clock_. Members are
// initialised in the order of their declaration, so clock_, timings_ and nullLog_ must be declared
// before those that use them.
Programmer::Programmer(ProgrammerTimings timings, ProgrammerClock clock)
    : timings_(timings),
      clock_(std::move(clock)),
      nullLog_(makeNullLogger()),
      customerLog_(nullLog_),
      developerLog_(nullLog_),
      sequencer_(clock_, timings_.sequencerSilence100ns) {}

// The worker is joined first because it uses both the sequencer and the machine. If it ran, it has
// already released the machine, and releaseProgramFW then returns at once. Must not run on the
// worker itself, which cannot join itself.
Programmer::~Programmer() {
  stopThread();
  sequencer_.clear();
  releaseProgramFW();
}

// Replaces the machine and wires its observers. The worker must not be running, since thread()
// holds a plain pointer to the machine for its whole run. The reporters copy the current loggers
// here, so a logger set later reaches them only at the next attach.
void Programmer::attachEndPoint(std::shared_ptr<IEndPoint> endPoint) {
  std::unique_ptr<ProgramFW_BootV4> previous;
  {
    std::lock_guard lock(machineMutex_);
    previous = std::move(machine_);
  }
  // The old machine goes before the reporters it tells.
  previous.reset();
  // A copy is kept because the machine takes the other; waitForOperation asks it whether the
  // stream has closed.
  endPoint_ = endPoint;
  auto machine = std::make_unique<ProgramFW_BootV4>(std::move(endPoint));
  machine->setCrcPageSize(crcPageSize_);
  machine->addObserver(this);
  machine->addObserver(&fileManager_);
  customerReporter_ = std::make_unique<ProgramLogboxReporterCustomer>(customerLog_);
  developerReporter_ = std::make_unique<ProgramLogboxReporter>(developerLog_);
  machine->addObserver(customerReporter_.get());
  machine->addObserver(developerReporter_.get());
  // Published only once it is fully wired, so other threads see either no machine or a complete
  // one.
  std::lock_guard lock(machineMutex_);
  machine_ = std::move(machine);
}

// Called at the end of thread() and again by the destructor; the second call finds no machine and
// returns. The reporters go after the machine, which holds plain pointers to them.
void Programmer::releaseProgramFW() {
  std::unique_ptr<ProgramFW_BootV4> machine;
  {
    std::lock_guard lock(machineMutex_);
    if (!machine_) return;
    machine_->removeObserver(this);
    machine_->removeObserver(customerReporter_.get());
    machine_->removeObserver(developerReporter_.get());
    machine = std::move(machine_);
    // Destroyed under the lock, so no query reads it half gone.
    machine.reset();
  }
  developerReporter_.reset();
  customerReporter_.reset();
}

// A null log becomes nullLog_, so customerLog_ can be used without a check.
void Programmer::setCustomerLogger(std::shared_ptr<ILogger> log) {
  customerLog_ = log ? log : nullLog_;
  if (log) fileManager_.setCustomerLogger(std::move(log));
}

void Programmer::setDeveloperLogger(std::shared_ptr<ILogger> log) {
  developerLog_ = log ? log : nullLog_;
  if (log) fileManager_.setDeveloperLogger(std::move(log));
}

void Programmer::setProgressListener(IProgrammerProgressListener* listener) {
  progressListener_ = listener;
}

// A null flag means that the run cannot be cancelled this way; waitForOperation tests the pointer
// before reading it.
void Programmer::setCancelFlag(std::shared_ptr<std::atomic<bool>> flag) {
  cancelFlag_ = std::move(flag);
}

// The size is remembered as well as passed on, so that a machine attached later gets it too.
void Programmer::setCrcPageSize(uint32_t size) {
  crcPageSize_ = size;
  std::lock_guard lock(machineMutex_);
  if (machine_) machine_->setCrcPageSize(size);
}

void Programmer::loadFirmwareFiles(const std::string& productPath) {
  fileManager_.loadProductFirmware(productPath);
}

// The lock covers only the look-up, so the reference is good only until the machine is replaced or
// released, which also happens when the worker ends.
ProgramFW& Programmer::programFW() {
  std::lock_guard lock(machineMutex_);
  if (!machine_) {
    throw DesktopErr(-1998, "Programmer not created / linked to endpoint", "Programmer::programFW");
  }
  return *machine_;
}

bool Programmer::isConnected() const {
  if (!threadRunning_) return false;
  std::lock_guard lock(machineMutex_);
  return machine_ && machine_->isConnected();
}

bool Programmer::isEraseComplete() const {
  if (!threadRunning_) return false;
  std::lock_guard lock(machineMutex_);
  return machine_ && machine_->isEraseComplete();
}

// Starts the worker, or returns true if it is already running. A worker releases its machine as it
// ends, so attachEndPoint must be called again before a restart; otherwise programFW throws.
bool Programmer::startThread(bool wait) {
  // A worker that has been told to end finishes (and releases the machine) first.
  if (!keepRunning_ && worker_.joinable() && worker_.get_id() != std::this_thread::get_id()) {
    worker_.join();
  }
  // Called only for its exception when there is no machine.
  programFW();
  if (threadRunning_) return true;
  // Both flags are set before the thread exists: the worker would otherwise find keepRunning_
  // false and leave its loop, and callOnWorker would refuse calls.
  keepRunning_ = true;
  threadRunning_ = true;
  try {
    worker_ = std::thread(&Programmer::thread, this);
  } catch (const std::system_error&) {
    // Without this, the next startThread would report a running worker and callOnWorker would wait
    // for a thread that does not exist.
    keepRunning_ = false;
    threadRunning_ = false;
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  }
  setThreadName(worker_.native_handle(), "Programmer");
  (void)wait;  // the flag is set before the thread exists, so there is nothing to wait for
  return true;
}

void Programmer::stopThread() {
  // The worker looks at the flag once a turn, so the join below lasts until its current turn and
  // clean-up are over.
  if (threadRunning_) keepRunning_ = false;
  if (!worker_.joinable()) return;
  if (worker_.get_id() == std::this_thread::get_id()) {
    throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur));
  }
  worker_.join();
}

// Runs the call on the worker between machine steps and blocks until it has finished. Returns
// false if the worker is not running, has no machine or ends first; an exception from the call
// travels through the future to the caller and does not stop the worker. Must not be used on the
// worker, which would wait for itself.
bool Programmer::callOnWorker(const std::function<bool(ProgramFW_BootV4&)>& call) {
  std::packaged_task<bool()> task([this, call] {
    std::lock_guard lock(machineMutex_);
    return machine_ ? call(*machine_) : false;
  });
  std::future<bool> done = task.get_future();
  {
    std::lock_guard lock(callsMutex_);
    // Tested under the same lock that thread() holds while it clears the flag and the queue, so no
    // call can slip in after the last clearing and wait for ever.
    if (!threadRunning_) return false;
    calls_.push_back(std::move(task));
  }
  try {
    return done.get();
  } catch (const std::future_error&) {
    return false;  // the worker ended before it got to the call
  }
}

// Takes the whole queue out under the lock and runs it unlocked, so other threads can go on
// queuing; what they add waits for the next turn.
void Programmer::runCalls() {
  std::deque<std::packaged_task<bool()>> calls;
  {
    std::lock_guard lock(callsMutex_);
    calls.swap(calls_);
  }
  for (auto& call : calls) call();
}

// The worker's loop: queued calls, one machine step, one sequencer turn, then a sleep if there is
// nothing to do. Exceptions are caught inside the loop, so the clean-up after it still runs. They
// call this object's onTerminate directly, not through the machine, so the reporters are not told
// and the log lines written here are the record.
void Programmer::thread() {
  ProgramFW_BootV4* machine = nullptr;
  {
    std::lock_guard lock(machineMutex_);
    machine = machine_.get();
  }
  if (machine != nullptr) {
    machine->reset();
    developerLog_->log("Programmer::Thread > Starting");
  }
  while (machine != nullptr && keepRunning_) {
    int32_t turn = 0;
    try {
      runCalls();
      machine->step();
      turn = sequencer_.execute();
      if (turn == OP_SEQUENCE_FINISHED) deliverEvent(std::make_unique<ProgramEvent>(1, 0));
    } catch (const DesktopErr& e) {
      e.reportTo(*developerLog_);
      developerLog_->log(e.code(), "Programmer::Thread > DesktopErr catch: cannot proceed!", "");
      keepRunning_ = false;
      onTerminate(e.code());
    } catch (const std::exception& e) {
      developerLog_->log(-1, std::string("Programmer::Thread > ") + e.what(), "");
      keepRunning_ = false;
      onTerminate(-1);
    }
    // After OP_DONE the loop goes round again without a pause, so the sequencer gets its next turn
    // at once.
    if (turn != OP_DONE && keepRunning_) sleepTurn(*machine);
  }
  {
    std::lock_guard lock(callsMutex_);
    threadRunning_ = false;
    // Destroying a task that never ran breaks its promise, and done.get() in callOnWorker then
    // throws the future_error that becomes false.
    calls_.clear();  // a caller still waiting hears that the worker has gone
  }
  if (machine != nullptr) machine->clearQueues();
  releaseProgramFW();
  sequencer_.clear();
  developerLog_->log("Programmer::Thread > Stopped");
}

// Waits for the poll interval or until the next timed signal, whichever is sooner. With a pollMs
// of 10, a signal due in 4 ms gives 4, one due in 50 gives 10, and an overdue one gives 0, which
// skips the wait.
void Programmer::sleepTurn(ProgramFW_BootV4& machine) {
  if (machine.readyCount() > 0) return;
  int32_t wait = static_cast<int32_t>(timings_.pollMs);
  if (const std::optional<int32_t> next = machine.msUntilNextTimed()) {
    wait = std::clamp(*next, 0, wait);
  }
  if (wait > 0) machine.waitForReady(std::chrono::milliseconds(wait));
}

// The event is destroyed on return, so a sink must copy what it wants to keep.
void Programmer::deliverEvent(std::unique_ptr<ProgramEvent> event) {
  if (eventSink_ != nullptr) eventSink_->onProgramEvent(*event);
}

// Ends the run from the waiting side. Unlike onTerminate it delivers no event; the code is left in
// lastResult_.
void Programmer::abortRun(int32_t code) {
  lastResult_ = code;
  sequencer_.abort();
  keepRunning_ = false;
}

// The condition is tested before the time, so it is checked at least once even with a limit of 0,
// and success wins at the limit.
bool Programmer::sleepUntil(const std::function<bool()>& done, uint32_t limitMs) {
  const uint64_t start = clock_();
  for (;;) {
    if (done()) return true;
    if (clock_() - start > limitMs) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(timings_.pollMs));
  }
}

bool Programmer::waitUntilIdle() {
  while (sequencer_.isBusy()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(timings_.pollMs));
  }
  return sequencer_.result();
}

// Waits for the sequencer while watching for a cancel, a closed port, a silent device and an
// overrun budget, in that order. The stall limit counts from the last notification that refreshed
// lastActivityMs_, the budget from the start; a budget of 0 means none.
bool Programmer::waitForOperation(uint32_t budgetMs) {
  const uint64_t start = clock_();
  // Starting from now keeps the time since an earlier operation from counting as a stall.
  lastActivityMs_ = start;
  phase_ = kConnect;
  while (sequencer_.isBusy()) {
    const uint64_t now = clock_();
    if (cancelFlag_ && cancelFlag_->load()) {
      developerLog_->logf(PRGERR_CANCELLED, "Programmer > operation cancelled by user; aborting");
      abortRun(PRGERR_CANCELLED);
      return false;
    }
    // Nothing reaches the device any more, whichever step it was in.
    if (endPoint_ && endPoint_->isStreamClosed()) {
      developerLog_->logf(PRGERR_PORT_GONE, "Programmer > the COM port went away; aborting");
      abortRun(PRGERR_PORT_GONE);
      return false;
    }
    const int32_t phase = phase_;
    const uint32_t limit = phase == kCrc ? timings_.crcStallMs : timings_.stallMs;
    // The worker may refresh this after now was read. With now at 1000 and last at 1003 the
    // unsigned difference would be huge, so the test below first asks for now > last.
    const uint64_t last = lastActivityMs_;
    if (now > last && now - last > limit) {
      static constexpr const char* kNames[] = {"Programming", "Connect", "Erase",
                                               "Write",       "CRC",     "Read"};
      // The names are indexed by phase, so their order must follow the phase constants; a phase
      // outside the range uses the first name.
      const char* name = phase >= kConnect && phase <= kRead ? kNames[phase] : kNames[0];
      developerLog_->logf(PRGERR_TIMEOUT,
                          "Programmer > %s phase stalled: no device response for %u ms; aborting",
                          name, limit);
      abortRun(PRGERR_TIMEOUT);
      return false;
    }
    if (budgetMs != 0 && now - start > budgetMs) {
      developerLog_->logf(PRGERR_TIMEOUT, "Programmer > operation exceeded %u ms budget; aborting",
                          budgetMs);
      abortRun(PRGERR_TIMEOUT);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(timings_.pollMs));
  }
  return sequencer_.result();
}

void Programmer::activity(int32_t phase) {
  lastActivityMs_ = clock_();
  phase_ = phase;
}

// Keeps the total because the completion notification brings none; phaseComplete needs it for the
// closing report.
void Programmer::progress(const Progress& p, int32_t phase) {
  sequencer_.touch();
  activity(phase);
  phaseTotal_ = p.total;
  if (IProgrammerProgressListener* listener = progressListener_) listener->onProgress(p.done, p.total);
}

// Sends the listener the closing report: with 8 blocks the last progress says 7 of 8, and this
// adds 8 of 8. The exchange clears the total, so a phase that reported no progress sends nothing.
void Programmer::phaseComplete(int32_t phase) {
  sequencer_.touch();
  activity(phase);
  // The block notifications count the blocks before each one; the end says all are done.
  const uint64_t total = phaseTotal_.exchange(0);
  if (IProgrammerProgressListener* listener = progressListener_; listener && total != 0) {
    listener->onProgress(total, total);
  }
}

void Programmer::onConnecting() { activity(kConnect); }

// After a restart, the operation in hand begins again only once the device is connected; the
// exchange makes that happen once per restart.
void Programmer::onConnected(const IBootInfo&) {
  activity(kConnect);
  if (restartPending_.exchange(false)) sequencer_.restartCurrent();
}

void Programmer::onEraseStart() { activity(kErase); }
void Programmer::onEraseProgress(const Progress& p) { progress(p, kErase); }
void Programmer::onEraseComplete() { phaseComplete(kErase); }
void Programmer::onReadProgress(const Progress& p) { progress(p, kRead); }
void Programmer::onReadComplete(const IMemBlock&) { phaseComplete(kRead); }
void Programmer::onReadEepromComplete(const IMemBlock&) { sequencer_.touch(); }
void Programmer::onCrcStart() { activity(kCrc); }
void Programmer::onCrcProgress(const Progress& p) { progress(p, kCrc); }

void Programmer::onCrcResult(bool, uint32_t, uint32_t, uint32_t, uint32_t) {
  sequencer_.touch();
  activity(kCrc);
}

void Programmer::onCrcComplete(bool) { phaseComplete(kCrc); }
void Programmer::onComplete() { sequencer_.touch(); }
void Programmer::onFinalised() { sequencer_.touch(); }
void Programmer::onWriteStart() { activity(kWrite); }
void Programmer::onWriteProgress(const Progress& p) { progress(p, kWrite); }
void Programmer::onWriteComplete() { phaseComplete(kWrite); }
// A retry counts as activity but leaves the phase alone, since the same command is being repeated.
void Programmer::onRetry(uint32_t, uint32_t) { lastActivityMs_ = clock_(); }

void Programmer::onRestart() {
  restartPending_ = true;
  lastActivityMs_ = clock_();
}

// Reached from the machine as an observer call and from thread() after an exception. It only
// clears the flag; the worker then leaves its loop and cleans up.
void Programmer::onTerminate(int32_t code) {
  lastResult_ = code;
  keepRunning_ = false;
  deliverEvent(std::make_unique<ProgramEvent>(2, code));
}

// Gives up the sequencer's work but, unlike onTerminate, leaves keepRunning_ set, so the worker
// carries on.
void Programmer::onOperationalError(int32_t, const std::string&) { sequencer_.abort(); }

}  // namespace Pelorvane
