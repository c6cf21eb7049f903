/*
 * Cuts the data instance, and a reference value where the PGN has one, out of each received
 * message and records it in the store under PGN and source. The place of those bits comes from the
 * lookup through a cache that the mutex guards. A message whose instance cannot be read is still
 * recorded, without a key, so its sender counts as seen.
 */
#include "webview/InstanceInventoryObserver.h"

#include "webview/WebJson.h"

namespace Pelorvane {

std::optional<uint32_t> extractInstanceBits(const uint8_t* data, uint32_t length,
                                            uint32_t bitOffset, uint32_t bitLength) {
  if (data == nullptr || bitLength < 1 || bitLength > 32) return std::nullopt;
  // Added in 64 bits, so a huge offset cannot wrap round and pass the check.
  if (static_cast<uint64_t>(length) * 8 < static_cast<uint64_t>(bitOffset) + bitLength) {
    return std::nullopt;
  }
  uint32_t value = 0;
  for (uint32_t i = 0; i < bitLength; ++i) {
    const uint32_t bit = bitOffset + i;
    // Bit 0 is the lowest bit of the first byte: offset 4 and length 4 on the byte 0xA3 give 0xA.
    if ((data[bit / 8] >> (bit % 8)) & 1u) value |= 1u << i;
  }
  // Shifting a 32-bit value by 32 is undefined, hence the separate case. For 4 bits allSet is 15,
  // so 0x0F gives none.
  const uint32_t allSet = bitLength == 32 ? 0xFFFFFFFFu : (1u << bitLength) - 1;
  if (value == allSet) return std::nullopt;
  return value;
}

InstanceInventoryObserver::InstanceInventoryObserver(InstanceInventoryStore& store,
                                                     PgnInstanceSpecLookup lookup)
    : store_(&store), lookup_(std::move(lookup)) {}

std::optional<PgnInstanceFieldSpec> InstanceInventoryObserver::specFor(uint32_t pgn) {
  {
    std::lock_guard lock(mutex_);
    const auto found = cache_.find(pgn);
    // A stored "no field" is an answer too, so a PGN without an instance is not looked up again.
    if (found != cache_.end()) return found->second;
  }
  // The dictionary is asked without the lock; a racing thread's answer wins.
  std::optional<PgnInstanceFieldSpec> spec;
  if (lookup_) {
    try {
      spec = lookup_(pgn);
    } catch (...) {
      // A throwing lookup is cached as "no field" as well.
      spec.reset();
    }
  }
  std::lock_guard lock(mutex_);
  return cache_.try_emplace(pgn, spec).first->second;
}

void InstanceInventoryObserver::onN2kMessage(const N2KMsg_s& message) {
  try {
    if (isNetworkManagementPgn(message.pgn) || isProprietaryPgn(message.pgn)) return;
    std::optional<InstanceKey> key;
    if (const std::optional<PgnInstanceFieldSpec> spec = specFor(message.pgn)) {
      const uint32_t length = std::min<uint32_t>(message.length, kN2kMaxData);
      // At most 8 bits, so the value fits the key's uint8_t; a wider field gives no key.
      if (spec->instanceBitLength >= 1 && spec->instanceBitLength <= 8) {
        if (const auto instance = extractInstanceBits(message.data, length, spec->instanceBitOffset,
                                                      spec->instanceBitLength)) {
          key = InstanceKey{static_cast<uint8_t>(*instance), std::nullopt};
          if (spec->hasReference && spec->referenceBitLength >= 1 &&
              spec->referenceBitLength <= 8) {
            if (const auto reference =
                    extractInstanceBits(message.data, length, spec->referenceBitOffset,
                                        spec->referenceBitLength)) {
              // If the reference is unavailable, the key stays valid with the instance alone.
              key->reference = static_cast<uint8_t>(*reference);
            }
          }
        }
      }
    }
    store_->recordObservation(message.pgn, message.source, key,
                              static_cast<uint32_t>(steadyNowMs()));
  } catch (...) {
    // The receive thread must go on whatever one message held.
  }
}

}  // namespace Pelorvane
