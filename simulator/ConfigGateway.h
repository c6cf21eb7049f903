// A gateway whose configuration database can be read and written: the whole command catalogue
// (supported PGN list, receive and transmit enable lists among it) of CatalogGateway together
// with the ProgramDB sectors of a ProgramStore, under one identity (model and serial in every
// reply header). The test reaches the store under the device's lock through withStore(). Nodes
// behind the gateway may keep sectors of their own, reached through PGN 126720.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <mutex>

#include "simulator/CatalogGateway.h"
#include "simulator/ProgramStore.h"

namespace Pelorvane::Simulator {

class ConfigGateway : public CatalogGateway {
 public:
  ConfigGateway(uint16_t modelId, uint32_t serialId);
  ~ConfigGateway() override;

  void withStore(const std::function<void(ProgramStore&)>& use);
  // A node at `address` on the bus behind the gateway with a sector store of its own identity.
  void addSectorNode(uint8_t address, uint16_t modelId, uint32_t serialId);
  void withNodeStore(uint8_t address, const std::function<void(ProgramStore&)>& use);
  // Waits out the line's pace (at the rate the port set) before each ProgramDB answer, as a
  // real serial line would take; for benchmarks.
  void setPaced(bool paced) { paced_ = paced; }

 protected:
  void onMessage(const Message& message) override;

 private:
  std::mutex storeMutex_;
  ProgramStore store_;
  std::map<uint8_t, ProgramStore> nodeStores_;
  std::atomic<bool> paced_{false};
};

}  // namespace Pelorvane::Simulator
