/*
 * Turns a numeric analogue channel id into its display name, through a table for ids 0 to 19 and
 * two special cases.
 */
#include "configdb/JqaChannels.h"

#include <iterator>

namespace Pelorvane {

std::string jqaChannelName(uint32_t id) {
  static constexpr const char* kNames[] = {
      "BAT",  "VTMP", "VREF",  "SPARE",  "T1", "T2", "A1", "A2", "A3", "A4",
      "AUX1", "AUX2", "GRF0V", "GRF3V3", "G1", "G2", "G3", "G4", "G5", "G6"};
  if (id < std::size(kNames)) return kNames[id];
  if (id == 1000) return "CFG";
  if (id == 1001) return "ENG";
  return "Unknown JQA Channel ID";
}

}  // namespace Pelorvane
