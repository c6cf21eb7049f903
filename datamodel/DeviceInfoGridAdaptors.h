// Read-only grids of four device records: NMEA 2000 product information, the maker's hardware
// information, the address-claim configuration of a bootloader image and the boot information of
// a bootloader and its main application. Built once and read from any thread; only the hardware
// table's value texts follow the record it holds (under its own lock). No table has cell traits,
// metadata or a write path.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "datamodel/Grid.h"
#include "datamodel/GridTable.h"
#include "nmea/devices/NMEAProductInfo_Deprecated.h"
#include "nmea/devices/PeloHardwareInfo.h"
#include "programming/files/AddressClaimCfg_SV.h"
#include "programming/files/BootInfoBoot_SV.h"

namespace Pelorvane {

// Table "fields" (id "NMEA Product Info"): Property, Name, Value over its own copy.
class NMEAProductInfo_GridAdaptor_FieldsTable : public GridTable {
 public:
  explicit NMEAProductInfo_GridAdaptor_FieldsTable(const NMEAProductInfo_Deprecated& info);
  bool getCellTraits(uint64_t, const std::string&, GridCellTraits&) const override { return false; }
  std::string getCellText(uint64_t row, const std::string& column) const override;
  std::string getRowId(uint64_t row) const override;

 private:
  const NMEAProductInfo_Deprecated info_;
};

// Grid "NMEA Product Info" holding the fields table.
class NMEAProductInfo_GridAdaptor : public Grid {
 public:
  explicit NMEAProductInfo_GridAdaptor(const NMEAProductInfo_Deprecated& info);
};

// Table "Hardware Info" (no grid): the model, sub-model and operating-mode names of the hardware
// information it is.
class PeloHardwareInfoGridTableAdaptor : public GridTable, public PeloHardwareInfo {
 public:
  explicit PeloHardwareInfoGridTableAdaptor(const PeloHardwareInfo& hardware);
  bool getCellTraits(uint64_t, const std::string&, GridCellTraits&) const override { return false; }
  uint64_t getColumnCount() const override { return 2; }
  // "Property", "Value", then "None".
  std::string getColumnName(uint64_t column) const override;
  std::string getRowId(uint64_t row) const override;
  std::string getCellText(uint64_t row, const std::string& column) const override;

 private:
  mutable std::mutex mutex_;  // the texts last shown and what they were made from
  mutable int32_t shownModel_ = -1;
  mutable int32_t shownSubModel_ = -1;
  mutable int32_t shownMode_ = -1;
  mutable std::string modelText_;
  mutable std::string subModelText_;
  mutable std::string modeText_;
};

// Grid "Address Claim" with table "fields" (id "Address Claim Fields"): the NAME rows, then the
// preferred and previous address.
class AddressClaimCfgGridAdaptor : public Grid {
 public:
  // The 10-byte NAME configuration record.
  explicit AddressClaimCfgGridAdaptor(const uint8_t* record);
  const AddressClaimCfg_SV& config() const { return *config_; }

 private:
  std::shared_ptr<const AddressClaimCfg_SV> config_;
};

// Grid "Boot Info" with table "fields" (id "Boot Info Fields"): Field and Value of 23 rows.
class BootInfoGridAdaptor : public Grid {
 public:
  explicit BootInfoGridAdaptor(const BootInfoBoot_SV& info);
  // From the two parts of a connect reply; either may be missing.
  static std::shared_ptr<BootInfoGridAdaptor> constructFromParts(const BootloaderInfo* bootloader,
                                                                 const MainAppInfo* mainApp);
  const BootInfoBoot_SV& bootInfo() const { return *info_; }

 private:
  std::shared_ptr<const BootInfoBoot_SV> info_;
};

}  // namespace Pelorvane
