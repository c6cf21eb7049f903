/*
 * Sorts incoming messages between the program store and the plain gateway, keeping the store and
 * its request count under one lock.
 */
#include "simulator/ProgrammableGateway.h"

namespace Pelorvane::Simulator {

ProgrammableGateway::ProgrammableGateway() { setIdentity(kModelId, kSerialId); }

ProgrammableGateway::~ProgrammableGateway() { shutdown(); }

void ProgrammableGateway::withStore(const std::function<void(ProgramStore&)>& use) {
  std::lock_guard lock(storeMutex_);
  use(store_);
}

size_t ProgrammableGateway::programRequestCount() const {
  std::lock_guard lock(storeMutex_);
  return programRequests_;
}

void ProgrammableGateway::onMessage(const Message& message) {
  if (!ProgramStore::serves(message)) {
    GatewayDevice::onMessage(message);
    return;
  }
  std::vector<Message> answers;
  {
    std::lock_guard lock(storeMutex_);
    ++programRequests_;
    answers = store_.answer(message);
  }
  // Sent after the lock is released, because sending can wait for room and would hold up
  // withStore() meanwhile.
  sendMessages(answers);
}

}  // namespace Pelorvane::Simulator
