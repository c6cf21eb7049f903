// A process-wide map from name to a shared, never-changing object, filled once from built-in
// data. Filling runs exactly once however many threads ask at the same time; a look-up made
// before the fill has finished finds nothing rather than racing it, and afterwards the map is
// only read, so look-ups need no lock.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace Pelorvane {

template <class T>
class NamedRegistry {
 public:
  // Ordered by the names' bytes.
  using Map = std::map<std::string, std::shared_ptr<const T>, std::less<>>;

  // Runs `fill` on the map unless a fill has completed; a fill that throws may be run again.
  template <class Fill>
  void fillOnce(Fill&& fill) {
    std::call_once(once_, [&] {
      fill(map_);
      filled_.store(true, std::memory_order_release);
    });
  }

  // The entry of exactly that name, or null.
  const T* find(std::string_view name) const {
    if (!filled_.load(std::memory_order_acquire)) return nullptr;
    auto it = map_.find(name);
    return it == map_.end() ? nullptr : it->second.get();
  }

  // The whole map once filled, else an empty one.
  const Map& map() const {
    static const Map empty;
    return filled_.load(std::memory_order_acquire) ? map_ : empty;
  }

 private:
  Map map_;
  std::once_flag once_;
  std::atomic<bool> filled_{false};
};

}  // namespace Pelorvane
