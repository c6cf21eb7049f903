// The NAME configuration kept in a bootloader image: the device's NMEA 2000 NAME with its
// preferred and previous source address, and the "Field"/"Name"/"Value" table that grids and
// reports show of it. A value class: one thread at a time per object.
#pragma once

#include <cstdint>
#include <string>

#include "nmea/nmea2000/NMEAname.h"

namespace Pelorvane {

class IAddressClaimCfg {
 public:
  virtual ~IAddressClaimCfg() = default;
  virtual NMEAname name() const = 0;
  virtual uint8_t preferredAddress() const = 0;
  virtual uint8_t previousAddress() const = 0;
};

class AddressClaimCfg_SV : public virtual NMEAname, public IAddressClaimCfg {
 public:
  static constexpr uint32_t kRecordSize = 10;
  static constexpr uint64_t kFieldRowCount = NMEAname::fieldRowCount + 2;

  // Both addresses 254.
  AddressClaimCfg_SV();
  // The 10-byte record: the NAME little-endian, then the preferred and previous address.
  explicit AddressClaimCfg_SV(const uint8_t* record);
  void assign(const uint8_t* record);

  NMEAname name() const override { return NMEAname(getName()); }
  uint8_t preferredAddress() const override { return preferred_; }
  uint8_t previousAddress() const override { return previous_; }

  // "Unknown Row" past the last row.
  static std::string fieldRowName(uint64_t row);
  std::string fieldCellText(uint64_t row, const std::string& column) const;

 private:
  uint8_t preferred_ = 254;
  uint8_t previous_ = 254;
};

}  // namespace Pelorvane
