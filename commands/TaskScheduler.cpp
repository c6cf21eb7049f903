/*
 * Queues hardware-information requests for a worker task; each item looks up the node's end point
 * by address when it runs, not when it is posted, and gives the map the result.
 */
#include "commands/TaskScheduler.h"

#include "commands/EndPoint.h"
#include "commands/IRuntime.h"
#include "commands/INmeaDeviceInfoMap.h"

namespace Pelorvane {

int GetHardWareInfoTask::execute() {
  if (runtime_ == nullptr) return ZVR_OK;
  std::shared_ptr<EndPoint> endPoint = runtime_->remoteEndPoint(address_);
  if (!endPoint) return ZVR_OK;
  DecodeHardwareInfo_s reply{};
  const int rc = endPoint->getHardwareInfo(&reply);
  // Reports failures too; without an end point the map hears nothing.
  if (map_ != nullptr) map_->setHardwareInfo(name_, reply, rc != ZVR_OK);
  return ZVR_OK;
}

TaskScheduler::TaskScheduler(IRuntime* runtime, const char* name)
    : runtime_(runtime), task_(nullptr, name, true, kCapacity) {}

bool TaskScheduler::requestHardwareInfo(uint64_t name, uint8_t address, INmeaDeviceInfoMap* map) {
  return task_.post(new GetHardWareInfoTask(runtime_, name, address, map));
}

}  // namespace Pelorvane
