// Reads the data instance of every NMEA 2000 message from the gateway and hands the observation
// to the instance inventory. Runs on the receive thread, so the dictionary is asked once per PGN
// and the answer cached; nothing it meets, not even a throwing lookup, leaves onN2kMessage.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "link/INMEA2k.h"
#include "webview/InstanceInventoryStore.h"
#include "webview/PgnInstanceFields.h"

namespace Pelorvane {

using PgnInstanceSpecLookup = std::function<std::optional<PgnInstanceFieldSpec>(uint32_t)>;

// Bits [offset, offset + length) of the data, least significant bit first; none when the data is
// too short, the length is not 1 to 32, or every bit is set (the value for "not available").
std::optional<uint32_t> extractInstanceBits(const uint8_t* data, uint32_t length,
                                            uint32_t bitOffset, uint32_t bitLength);

class InstanceInventoryObserver : public INMEA2kObserver_s {
 public:
  // The store outlives the observer; the observer leaves its front end before it dies.
  InstanceInventoryObserver(InstanceInventoryStore& store, PgnInstanceSpecLookup lookup);

  void onN2kMessage(const N2KMsg_s& message) override;
  void onN2kError(int) override {}

 private:
  std::optional<PgnInstanceFieldSpec> specFor(uint32_t pgn);

  InstanceInventoryStore* store_;
  PgnInstanceSpecLookup lookup_;
  std::mutex mutex_;
  std::unordered_map<uint32_t, std::optional<PgnInstanceFieldSpec>> cache_;
};

}  // namespace Pelorvane
