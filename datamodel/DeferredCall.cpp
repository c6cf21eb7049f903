#include "datamodel/DeferredCall.h"

#include "foundation/ThreadName.h"

namespace Pelorvane {

DeferredCall::DeferredCall(std::function<void()> call) : state_(std::make_shared<State>()) {
  state_->call = std::move(call);
  thread_ = std::thread(&DeferredCall::run, state_);
}

DeferredCall::~DeferredCall() {
  {
    std::lock_guard lock(state_->mutex);
    state_->stop = true;
  }
  state_->wake.notify_all();
  if (thread_.get_id() == std::this_thread::get_id()) {
    thread_.detach();  // inside the call: the thread ends as soon as the call returns
  } else {
    thread_.join();
  }
}

void DeferredCall::schedule(uint64_t delayMs) {
  const Clock::time_point due = Clock::now() + std::chrono::milliseconds(delayMs);
  {
    std::lock_guard lock(state_->mutex);
    if (state_->due && *state_->due <= due) return;
    state_->due = due;
  }
  state_->wake.notify_all();
}

void DeferredCall::run(std::shared_ptr<State> state) {
  setCurrentThreadDescription("DeferredCall");
  std::unique_lock lock(state->mutex);
  while (!state->stop) {
    if (!state->due) {
      state->wake.wait(lock);
    } else if (Clock::now() < *state->due) {
      state->wake.wait_until(lock, *state->due);
    } else {
      state->due.reset();
      lock.unlock();
      try {
        state->call();
      } catch (...) {
        // An observer's failure must not end the process from a helper thread.
      }
      lock.lock();
    }
  }
}

}  // namespace Pelorvane
