// Where a PGN carries its data instance (and the reference that tells two instances of a kind
// apart), read from the NMEA 2000 dictionary's instance-field table, and the PGN sets the instance
// inventory treats apart. Plain reentrant functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace Pelorvane {

struct PgnInstanceFieldSpec {
  uint16_t instanceBitOffset = 0;
  uint16_t instanceBitLength = 8;
  bool hasReference = false;
  uint16_t referenceBitOffset = 0;
  uint16_t referenceBitLength = 0;
};

// None for a PGN the dictionary does not know, one without a table row or instance field, or
// whose instance field has no fixed position and length. A reference field that does not resolve
// leaves it without reference.
std::optional<PgnInstanceFieldSpec> findPgnInstanceFieldSpec(uint32_t pgn);

// The dictionary's name of the PGN; empty when it does not know the PGN.
std::string getPgnName(uint32_t pgn);

// Address claims, requests, acknowledgements and the like: never observed.
bool isNetworkManagementPgn(uint32_t pgn);
// Manufacturer-specific PGNs: never observed.
bool isProprietaryPgn(uint32_t pgn);
// Navigation data, where two devices with one device instance are usual: such conflicts are info.
bool isNavigationPgn(uint32_t pgn);

}  // namespace Pelorvane
