// A list of callbacks that a controller owns and fires on whatever thread it is working on; a
// view connects a callback and keeps the returned Subscription, which removes it again when it is
// disconnected, reassigned or destroyed.
// emit copies the callbacks under the signal's mutex and calls them after releasing it, in the
// order of connection, so a callback may connect, disconnect or emit again without deadlock; a
// callback connected meanwhile is first called by the next emission.
// Once disconnect has returned on one thread, no emission on another thread calls that callback
// again: disconnect waits for such a call in progress, and an emission that copied the callback
// but has not reached it skips it. A callback disconnected on the emitting thread itself (by an
// earlier callback of the same emission) is still called by that emission, and a callback may
// disconnect itself (it is not waited for). So a subscriber may be destroyed right after its
// disconnect returns. The price: a callback must not wait for a thread that is disconnecting it.
// Every Subscription must be disconnected or destroyed before its Signal is.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace Pelorvane {

class Subscription {
 public:
  Subscription() = default;
  explicit Subscription(std::function<void()> disconnect) : disconnect_(std::move(disconnect)) {}
  ~Subscription() { disconnect(); }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  Subscription(Subscription&& other) noexcept : disconnect_(std::exchange(other.disconnect_, {})) {}
  // Disconnects this one first, then takes the other's place; self-assignment does nothing.
  Subscription& operator=(Subscription&& other) noexcept {
    if (this != &other) {
      disconnect();
      disconnect_ = std::exchange(other.disconnect_, {});
    }
    return *this;
  }

  // Removes the callback from its signal; only the first call does anything.
  void disconnect() {
    if (disconnect_) {
      auto call = std::exchange(disconnect_, {});
      call();
    }
  }
  bool connected() const { return static_cast<bool>(disconnect_); }

 private:
  std::function<void()> disconnect_;
};

template <typename... Args>
class Signal {
 public:
  using Callback = std::function<void(Args...)>;

  Signal() = default;
  Signal(const Signal&) = delete;
  Signal& operator=(const Signal&) = delete;

  [[nodiscard]] Subscription connect(Callback callback) {
    auto slot = std::make_shared<Slot>(std::move(callback));
    uint64_t id = 0;
    {
      std::lock_guard lock(mutex_);
      id = nextId_++;
      slots_.emplace(id, std::move(slot));
    }
    return Subscription([this, id] { disconnect(id); });
  }

  // Calls every callback connected before the call, on this thread. A callback's exception
  // leaves emit at once and reaches the caller.
  void emit(Args... args) const {
    std::vector<std::shared_ptr<Slot>> copied;
    {
      std::lock_guard lock(mutex_);
      copied.reserve(slots_.size());
      for (const auto& [id, slot] : slots_) copied.push_back(slot);
    }
    for (const std::shared_ptr<Slot>& slot : copied) {
      if (!slot->enter()) continue;
      CallGuard guard(*slot);
      slot->callback(args...);
    }
  }

  size_t size() const {
    std::lock_guard lock(mutex_);
    return slots_.size();
  }

 private:
  struct Slot {
    explicit Slot(Callback c) : callback(std::move(c)) {}

    // Whether this thread may call the callback now; if so, it counts as calling until leave().
    bool enter() {
      std::lock_guard lock(mutex);
      if (!connected && disconnector != std::this_thread::get_id()) return false;
      callers.push_back(std::this_thread::get_id());
      return true;
    }
    void leave() {
      {
        std::lock_guard lock(mutex);
        callers.erase(std::find(callers.begin(), callers.end(), std::this_thread::get_id()));
      }
      done.notify_all();
    }
    // Waits for calls on other threads; calls on this one (the callback disconnecting itself,
    // or a nested emission) are not waited for.
    void close() {
      const std::thread::id self = std::this_thread::get_id();
      std::unique_lock lock(mutex);
      connected = false;
      disconnector = self;
      done.wait(lock, [&] {
        return std::all_of(callers.begin(), callers.end(), [&](auto id) { return id == self; });
      });
    }

    const Callback callback;
    std::mutex mutex;
    std::condition_variable done;
    bool connected = true;
    std::thread::id disconnector;
    std::vector<std::thread::id> callers;
  };
  struct CallGuard {
    explicit CallGuard(Slot& s) : slot(s) {}
    ~CallGuard() { slot.leave(); }
    Slot& slot;
  };

  void disconnect(uint64_t id) {
    std::shared_ptr<Slot> slot;
    {
      std::lock_guard lock(mutex_);
      auto it = slots_.find(id);
      if (it == slots_.end()) return;
      slot = std::move(it->second);
      slots_.erase(it);
    }
    slot->close();
  }

  mutable std::mutex mutex_;
  uint64_t nextId_ = 0;
  std::map<uint64_t, std::shared_ptr<Slot>> slots_;
};

}  // namespace Pelorvane
