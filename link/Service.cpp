/*
 * Ties a service to its active object and runs the callback lists in the order they were filled.
 * The constructor's registration result decides attached_, which detach() clears before
 * unregistering, so a derived destructor and this one can both call it.
 */
#include "link/Service.h"

namespace Pelorvane {

Service::Service(IRuntime* runtime, IActiveObject_s* activeObject)
    : runtime_(runtime), activeObject_(activeObject) {
  attached_ = activeObject_ != nullptr && activeObject_->registerObserver(this);
}

Service::~Service() { detach(); }

void Service::detach() {
  if (!attached_) return;
  attached_ = false;
  activeObject_->unregisterObserver(this);
}

void Service::onEvent(ActiveObjectEvent* event) {
  for (auto& callback : eventCallbacks_) callback(event);
}

void Service::onError(int32_t code) {
  for (auto& callback : errorCallbacks_) callback(code);
}

void Service::start() {
  std::lock_guard lock(mutex_);
  if (started_) return;
  // The mutex stays held here, so a start callback must not call start(), stop() or isStarted() on
  // this service.
  for (auto& callback : startCallbacks_) callback();
  started_ = true;
}

void Service::stop() {
  {
    std::lock_guard lock(mutex_);
    if (!started_) return;
    started_ = false;
  }
  for (auto& callback : stopCallbacks_) callback();
}

bool Service::isStarted() const {
  std::lock_guard lock(mutex_);
  return started_;
}

}  // namespace Pelorvane
