#include "datamodel/uiclients/UiReflect.h"

#include "datamodel/uiclients/UiClientBase.h"

namespace Pelorvane {

UiReflect::~UiReflect() {
  // removeObserver erases the client from observedBy_, so take a copy to walk.
  const std::vector<UiClientBase*> clients = observedBy_;
  for (UiClientBase* client : clients) client->removeObserver(this);
}

}  // namespace Pelorvane
