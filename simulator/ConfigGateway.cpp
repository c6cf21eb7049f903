/*
 * Sorts each incoming message three ways: to a node's sector store when it is wrapped for a node,
 * to the gateway's own store when that serves it, and otherwise to the catalogue. One mutex guards
 * the gateway's store and the nodes' stores. Answers are collected under it and sent after its
 * release, so a slow line does not block access to a store.
 */
#include "simulator/ConfigGateway.h"

#include <chrono>
#include <thread>

namespace Pelorvane::Simulator {

ConfigGateway::ConfigGateway(uint16_t modelId, uint32_t serialId) : store_(modelId, serialId) {
  setIdentity(modelId, serialId);
}

// Stops message delivery while the stores still exist, since onMessage() uses them.
ConfigGateway::~ConfigGateway() { shutdown(); }

void ConfigGateway::withStore(const std::function<void(ProgramStore&)>& use) {
  std::lock_guard lock(storeMutex_);
  use(store_);
}

void ConfigGateway::addSectorNode(uint8_t address, uint16_t modelId, uint32_t serialId) {
  std::lock_guard lock(storeMutex_);
  // An address added twice keeps its first store.
  nodeStores_.try_emplace(address, modelId, serialId);
}

void ConfigGateway::withNodeStore(uint8_t address,
                                  const std::function<void(ProgramStore&)>& use) {
  std::lock_guard lock(storeMutex_);
  // Throws std::out_of_range for an address that was never added.
  use(nodeStores_.at(address));
}

void ConfigGateway::onMessage(const Message& message) {
  uint8_t address = 0;
  Message inner;
  if (toNode(message, address, inner) && ProgramStore::serves(inner)) {
    std::vector<Message> answers;
    {
      std::lock_guard lock(storeMutex_);
      auto it = nodeStores_.find(address);
      if (it == nodeStores_.end()) return;  // nobody at that address
      for (const Message& m : it->second.answer(inner)) answers.push_back(fromNode(address, m));
    }
    sendMessages(answers);
    return;
  }
  if (!ProgramStore::serves(message)) {
    CatalogGateway::onMessage(message);
    return;
  }
  std::vector<Message> answers;
  {
    std::lock_guard lock(storeMutex_);
    answers = store_.answer(message);
  }
  if (paced_) {
    if (const uint32_t baud = lineBaud(); baud != 0) {
      size_t bytes = bdtpFrame(message).size();
      // The request counts too: 1152 framed bytes at 115200 baud wait 100000 microseconds.
      for (const Message& m : answers) bytes += bdtpFrame(m).size();
      // Ten bits a byte: start, eight data bits, stop.
      std::this_thread::sleep_for(std::chrono::microseconds(bytes * 10 * 1000000 / baud));
    }
  }
  sendMessages(answers);
}

}  // namespace Pelorvane::Simulator
