// The base of a runtime's services: an observer of the runtime's active object with lists of
// event, error, start and stop callbacks and a started flag. The owning class fills the lists in
// its constructor. start/stop may be called from any thread; events arrive on the worker.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "link/ActiveObject.h"

namespace Pelorvane {

class IRuntime;

class IService_s {
 public:
  virtual ~IService_s() = default;
  virtual void start() = 0;
  virtual void stop() = 0;
  virtual bool isStarted() const = 0;
};

class Service : public virtual IService_s, public IActiveObjectObserver_s {
 public:
  // Registers with the active object (which must be running to accept it).
  Service(IRuntime* runtime, IActiveObject_s* activeObject);
  ~Service() override;
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  void onEvent(ActiveObjectEvent* event) override;
  IRuntime* runtime() const { return runtime_; }
  IActiveObject_s* activeObject() const { return activeObject_; }
  void onError(int32_t code);

  // Runs the start callbacks, then marks started; an exception leaves it stopped and passes on.
  void start() override;
  // Marks stopped, then runs the stop callbacks outside the lock.
  void stop() override;
  bool isStarted() const override;

 protected:
  // Unregisters from the active object and returns once no event can reach this service; a
  // derived destructor calls it before its own members go. Idempotent.
  void detach();

  std::vector<std::function<void(ActiveObjectEvent*)>> eventCallbacks_;
  std::vector<std::function<void(int32_t)>> errorCallbacks_;
  std::vector<std::function<void()>> startCallbacks_;
  std::vector<std::function<void()>> stopCallbacks_;

 private:
  mutable std::mutex mutex_;  // the started flag and the transitions
  bool started_ = false;
  IRuntime* runtime_;
  IActiveObject_s* activeObject_;
  bool attached_ = false;
};

}  // namespace Pelorvane
