// The runtime's face for observers of mass data transfers.
#include "commands/EndPoint.h"
#include "commands/Runtime.h"
#include "link/Protocol.h"

namespace Pelorvane {
namespace {

// The local end point, while it has a protocol that transfers can arrive on.
std::shared_ptr<EndPoint> transferEndPoint(Runtime& runtime) {
  std::shared_ptr<EndPoint> local = runtime.endPoint();
  return local && local->getProtocol() ? local : nullptr;
}

}  // namespace

int Runtime::addObserver(IMDT_MessageObserver_s* observer) {
  auto local = transferEndPoint(*this);
  return local ? local->addMdtObserver(observer) : ZVR_MISSING_OBJECT;
}

int Runtime::removeObserver(IMDT_MessageObserver_s* observer) {
  auto local = transferEndPoint(*this);
  return local ? local->removeMdtObserver(observer) : ZVR_MISSING_OBJECT;
}

int Runtime::clearMdtObservers() {
  auto local = transferEndPoint(*this);
  return local ? local->clearMdtObservers() : ZVR_MISSING_OBJECT;
}

}  // namespace Pelorvane
