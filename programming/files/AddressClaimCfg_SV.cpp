/*
 * Unpacks a ten-byte record into a NAME value and two source addresses, and renders them as table
 * rows. Rows below the NAME's own count go to the base class; the address rows after them are
 * answered here.
 */
#include "programming/files/AddressClaimCfg_SV.h"

#include <fmt/format.h>

namespace Pelorvane {

AddressClaimCfg_SV::AddressClaimCfg_SV() = default;

AddressClaimCfg_SV::AddressClaimCfg_SV(const uint8_t* record) { assign(record); }

// Starts at byte 7 so that byte 0 ends up lowest. The caller must supply ten readable bytes;
// neither null nor length is checked.
void AddressClaimCfg_SV::assign(const uint8_t* record) {
  uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = value << 8 | record[i];
  setName(value);
  preferred_ = record[8];
  previous_ = record[9];
}

std::string AddressClaimCfg_SV::fieldRowName(uint64_t row) {
  if (row < NMEAname::fieldRowCount) return NMEAname::fieldRowName(static_cast<uint32_t>(row));
  if (row == 8) return "Preferred Address";
  if (row == 9) return "Previous Address";
  return "Unknown Row";
}

std::string AddressClaimCfg_SV::fieldCellText(uint64_t row, const std::string& column) const {
  if (row < NMEAname::fieldRowCount) {
    return NMEAname::fieldCellText(static_cast<uint32_t>(row), column);
  }
  if (row >= kFieldRowCount) return "Row out of Range";
  // The range check above leaves only the address rows here; address 254 reads "254" under "Name"
  // and "(0xFE)" under "Value".
  const uint8_t address = row == 8 ? preferred_ : previous_;
  if (column == "Field") return fieldRowName(row);
  if (column == "Name") return std::to_string(address);
  if (column == "Value") return fmt::format("(0x{:02X})", address);
  return "Unknown Column";
}

}  // namespace Pelorvane
