/*
 * Wraps port callbacks in events and hands them to the connection's active object through one
 * helper; a status code skips the queue and reaches the connection on the calling thread.
 */
#include "link/DeviceDataObserver.h"

#include "link/ActiveObject.h"

namespace Pelorvane {

void DeviceDataObserver::onDeviceStatus(int32_t code) { connection_->onDeviceStatus(code); }

[[gnu::hot]] void DeviceDataObserver::onRxData(const std::string& name, const uint8_t* data,
                                               uint64_t count) {
  post(pool_->take(name, data, count), "DeviceDataObserver::onRxData");
}

void DeviceDataObserver::onConnect() {
  post(new DeviceConnectEvent, "DeviceDataObserver::onConnect");
}

void DeviceDataObserver::onDisconnect() {
  post(new DeviceDisconnectEvent, "DeviceDataObserver::onDisconnect");
}

[[gnu::hot]] void DeviceDataObserver::post(ActiveObjectEvent* event, const char* source) {
  // Asked for anew with each event, not kept. Having no active object counts as a refusal, and a
  // refused event is disposed of here.
  IActiveObject_s* target = connection_->activeObject();
  // A stopped active object leaves the event with us.
  if (target == nullptr || !target->post(event, source)) ActiveObjectEvent::dispose(event);
}

}  // namespace Pelorvane
