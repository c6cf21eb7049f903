// A small state machine for device jobs that step through named states: a state maps event
// names to the names of next states, its actions post the next event, and the run loop follows
// the transitions until the final state is current, handing every event (after a progress event)
// to the observers. The run, the actions and the observers all run on the thread that called
// run(); the mutex guards the queue and the observer list, which other threads may change.
// Observers are called with the mutex held: they must not post, add or remove observers there.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/FSMEvent.h"

namespace Pelorvane {

class WaitClock;

using FSMEventPtr = std::shared_ptr<const FSMEvent>;

class State {
 public:
  explicit State(std::string name) : name_(std::move(name)) {}
  virtual ~State() = default;
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  virtual void onEntry() {}
  // An event without a transition (a retry) comes back here; the state stays current.
  virtual void onRetry(FSMEventPtr /*event*/) {}
  // Whether the transition for the event may be taken.
  virtual bool onEvent(FSMEventPtr /*event*/) { return true; }

  // The next state's name for the event, or empty.
  std::string nextStateName(const FSMEventPtr& event) const;
  const std::string& name() const { return name_; }

 protected:
  std::map<std::string, std::string> transitions;

 private:
  const std::string name_;
};

class FSM {
 public:
  FSM() = default;
  virtual ~FSM() = default;
  FSM(const FSM&) = delete;
  FSM& operator=(const FSM&) = delete;

  virtual void postEvent(FSMEventPtr event) = 0;

  // A state of the same name is replaced.
  void addState(std::shared_ptr<State> state);
  void setInitialState(std::shared_ptr<State> state);
  void addFinalState(std::shared_ptr<State> state);

 protected:
  std::mutex mutex_;  // queue_ and, in SynchronousFSM, the observers
  std::deque<FSMEventPtr> queue_;
  std::shared_ptr<State> initial_;
  std::shared_ptr<State> current_;
  std::shared_ptr<State> final_;
  std::map<std::string, std::shared_ptr<State>> states;
};

class SynchronousFSM : public FSM {
 public:
  // How long a run waits for an event while its current state is not final before it gives up
  // (an action that posted nothing).
  static constexpr std::chrono::milliseconds kStallLimit{5000};

  SynchronousFSM();
  ~SynchronousFSM() override;

  // Queues the event; the run loop handles it after the posting action has returned.
  void postEvent(FSMEventPtr event) override;
  virtual int progress() const { return 0; }
  virtual int progressMax() const { return 100; }

  void addObserver(IFSMEventObserver* observer);
  // Removes every entry of the observer.
  void removeObserver(IFSMEventObserver* observer);
  // The oldest queued event, or null.
  FSMEventPtr takeEvent();
  // Drops the oldest queued event, if any.
  void discardPending();

  void setResult(int result) { result_ = result; }
  int result() const { return result_; }

  // From the initial state until the final state is current, an unknown state is named, or an
  // exception ends it (reported to the observers as an event named by the error and
  // "OnComplete" with its code). An exception from the initial state's entry action leaves run.
  void run();

  // For tests: the clock that waits of this machine and its states are measured on (the
  // process's wait clock by default). Set before run.
  void setWaitClock(WaitClock& clock) { clock_ = &clock; }

 protected:
  // Blocks the calling thread for the time on the machine's clock.
  void pause(std::chrono::milliseconds time);

 private:
  void runSteps();
  void notifyError(const std::string& name, int code);
  FSMEventPtr waitForEvent();

  std::vector<IFSMEventObserver*> observers_;
  std::condition_variable_any posted_;
  WaitClock* clock_;
  int result_ = 0;
};

}  // namespace Pelorvane
