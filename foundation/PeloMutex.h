// The device library's named mutexes and their scoped locks. A mutex whose storage could not be
// allocated stays usable: its locks then protect nothing (the failure is reported once per
// episode through the system logger, code -4299).
#pragma once

#include <memory>
#include <mutex>

namespace DeviceLib {

class PeloMutex {
 public:
  // name is not copied and must outlive the mutex; null gives "unnamed".
  explicit PeloMutex(const char* name = nullptr);
  ~PeloMutex();
  PeloMutex(const PeloMutex&) = delete;
  PeloMutex& operator=(const PeloMutex&) = delete;

  const char* name() const { return name_; }
  std::mutex* mutex() { return mutex_.get(); }

 private:
  const char* name_;
  std::unique_ptr<std::mutex> mutex_;
};

class PeloMutexLock {
 public:
  // Locks when the mutex and its storage exist; a null mutex gives a lock of nothing.
  explicit PeloMutexLock(PeloMutex* mutex);
  ~PeloMutexLock();
  PeloMutexLock(const PeloMutexLock&) = delete;
  PeloMutexLock& operator=(const PeloMutexLock&) = delete;

  bool locked() const { return locked_; }

 private:
  PeloMutex* mutex_;
  bool locked_ = false;
};

class PeloRecursiveMutex {
 public:
  explicit PeloRecursiveMutex(const char* name = nullptr);
  ~PeloRecursiveMutex();
  PeloRecursiveMutex(const PeloRecursiveMutex&) = delete;
  PeloRecursiveMutex& operator=(const PeloRecursiveMutex&) = delete;

  const char* name() const { return name_; }
  std::recursive_mutex& mutex() { return *mutex_; }

 private:
  const char* name_;
  std::unique_ptr<std::recursive_mutex> mutex_;
};

// The same thread may hold several at once.
class PeloRecursiveMutexLock {
 public:
  explicit PeloRecursiveMutexLock(PeloRecursiveMutex* mutex);
  ~PeloRecursiveMutexLock();
  PeloRecursiveMutexLock(const PeloRecursiveMutexLock&) = delete;
  PeloRecursiveMutexLock& operator=(const PeloRecursiveMutexLock&) = delete;

 private:
  PeloRecursiveMutex* mutex_;
};

// Reports a mutex that could not be created; reports made while another is in progress are
// counted and carried by the next one. Exposed for the allocation path and its test.
void reportMutexCreateFailure(const char* name);

}  // namespace DeviceLib
