// The configuration database a simulated device holds, read with the simulator's own code from
// the record layout (a top record whose children follow one another, 16-byte headers, 16-byte
// PGN records with their 8-byte field records, 20-byte sentence records with theirs), and the
// PGN lists such a device reports from it: a device runs what it holds, so its receive and
// transmit enable lists are the flags of its PGN records. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "simulator/CatalogGateway.h"

namespace Pelorvane::Simulator {

struct HeldPgn {
  uint8_t flags = 0;  // bit 7 transmitted, bit 6 received, bits 0-2 priority
  uint16_t periodMs = 0;
  std::vector<uint8_t> record;  // the 16 bytes, as held
  std::vector<uint8_t> fields;  // its field records, as held
};

struct HeldSentence {
  std::vector<uint8_t> record;  // the 20 bytes, as held
  std::vector<uint8_t> fields;
};

struct HeldDatabase {
  uint32_t kind = 0;  // the top record's key
  std::string name;
  uint32_t n2kVersion = 0;                          // the version record's NMEA 2000 layout
  std::map<uint32_t, HeldPgn> pgns;                 // by PGN
  std::map<std::string, HeldSentence> sentences;    // by formatter
  std::map<uint32_t, std::vector<uint8_t>> blocks;  // every other child record whole, by key
};

// Nothing when the bytes hold no database (an erased sector) or its records run past the bytes.
std::optional<HeldDatabase> readHeldDatabase(const std::vector<uint8_t>& bytes);

// One line per PGN, sentence and other record block, keyed "PGN 127250", "sentence AAM",
// "block 0x11000", with what the device acts on: flags, period, talker, the field records and
// the blocks' bytes. Leaves out the positions that move when another entry comes or goes (an
// entry's index in its list, its first field's index), so two databases that differ in one
// entry differ in that line alone.
std::map<std::string, std::string> heldEntries(const HeldDatabase& database);

// The PGNs a simulated translating gateway's firmware knows, in the order of its PGN indexes.
const std::vector<uint32_t>& translatingGatewayPgns();

// The supported PGN list (the catalogue, index by position) and the receive and transmit enable
// lists of the catalogue's PGNs whose records the database holds with those flags (transmit
// entries with the record's priority and period).
PgnLists pgnListsOf(const std::vector<uint32_t>& catalogue, const HeldDatabase& database);

}  // namespace Pelorvane::Simulator
