// One enable-shared-from-this base for objects that are several shared interfaces at once (a grid
// that is also its own table): every interface derives from it virtually, so the object has one
// shared owner and can hand out a shared pointer to any of its interfaces. Any thread.
#pragma once

#include <memory>

namespace Pelorvane {

class MultipleInheritableEnableSharedFromThis
    : public std::enable_shared_from_this<MultipleInheritableEnableSharedFromThis> {
 public:
  virtual ~MultipleInheritableEnableSharedFromThis() = default;
};

// Gives the shared pointer of interface T. Throws std::bad_weak_ptr when no shared owner exists
// yet; weak_from_this() answers an empty pointer instead.
template <class T>
class inheritable_enable_shared_from_this : public virtual MultipleInheritableEnableSharedFromThis {
 public:
  std::shared_ptr<T> shared_from_this() {
    return std::dynamic_pointer_cast<T>(
        MultipleInheritableEnableSharedFromThis::shared_from_this());
  }
  std::shared_ptr<const T> shared_from_this() const {
    return std::dynamic_pointer_cast<const T>(
        MultipleInheritableEnableSharedFromThis::shared_from_this());
  }
  std::weak_ptr<T> weak_from_this() noexcept {
    return std::dynamic_pointer_cast<T>(
        MultipleInheritableEnableSharedFromThis::weak_from_this().lock());
  }
};

}  // namespace Pelorvane
