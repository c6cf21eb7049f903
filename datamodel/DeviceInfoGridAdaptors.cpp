/*
 * Presents device records as grid tables whose cell texts are worked out when asked for. Product
 * information is copied into its table; the address-claim and boot grids share one constant record
 * with theirs through a common template; the hardware table is itself the record and keeps its
 * last texts. Apart from the hardware table, rows and columns out of range are answered by the
 * record's or product information's own text functions, not here.
 */
#include "datamodel/DeviceInfoGridAdaptors.h"

#include "nmea/nmea2000/NMEAname.h"
#include "programming/files/NameTables.h"
#include "programming/files/ProductInfoFields.h"

namespace Pelorvane {
namespace {

constexpr const char* kHardwareRows[] = {"Model ID", "Sub Model ID", "Operating Mode"};
// Bounds both lookups in kHardwareRows, so it must match the number of names there.
constexpr uint64_t kHardwareRowCount = 3;

// A fields table that answers from a record shared with its grid.
template <typename Record>
class RecordFieldsTable : public GridTable {
 public:
  // The table holds its own share of the record and so stays usable after its grid has gone.
  // Record must offer fieldCellText and a static fieldRowName.
  RecordFieldsTable(std::string id, std::shared_ptr<const Record> record, uint64_t rows,
                    const std::vector<std::string>& columns)
      : GridTable("fields", std::move(id), true), record_(std::move(record)) {
    setColumns(columns);
    setRowCount(rows);
  }
  bool getCellTraits(uint64_t, const std::string&, GridCellTraits&) const override { return false; }
  std::string getCellText(uint64_t row, const std::string& column) const override {
    return record_->fieldCellText(row, column);
  }
  std::string getRowId(uint64_t row) const override { return Record::fieldRowName(row); }

 private:
  std::shared_ptr<const Record> record_;
};

}  // namespace

NMEAProductInfo_GridAdaptor_FieldsTable::NMEAProductInfo_GridAdaptor_FieldsTable(
    const NMEAProductInfo_Deprecated& info)
    : GridTable("fields", "NMEA Product Info", true), info_(info) {
  setColumns({"Property", "Name", "Value"});
  setRowCount(kProductInfoRowCount);
}

std::string NMEAProductInfo_GridAdaptor_FieldsTable::getCellText(uint64_t row,
                                                                 const std::string& column) const {
  return productInfoCellText(info_, row, column);
}

std::string NMEAProductInfo_GridAdaptor_FieldsTable::getRowId(uint64_t row) const {
  return productInfoRowName(row);
}

NMEAProductInfo_GridAdaptor::NMEAProductInfo_GridAdaptor(const NMEAProductInfo_Deprecated& info)
    : Grid("NMEA Product Info") {
  addTable(std::make_shared<NMEAProductInfo_GridAdaptor_FieldsTable>(info));
}

PeloHardwareInfoGridTableAdaptor::PeloHardwareInfoGridTableAdaptor(const PeloHardwareInfo& hardware)
    : GridTable("Hardware Info", "Hardware Info", true), PeloHardwareInfo(hardware) {
  setColumns({"Property", "Value"});
  setRowCount(kHardwareRowCount);
}

std::string PeloHardwareInfoGridTableAdaptor::getColumnName(uint64_t column) const {
  if (column == 0) return "Property";
  if (column == 1) return "Value";
  // getCellText gives an empty text for this name, where an unknown column gives "Unknown Column".
  return "None";
}

std::string PeloHardwareInfoGridTableAdaptor::getRowId(uint64_t row) const {
  return row < kHardwareRowCount ? kHardwareRows[row] : std::string();
}

std::string PeloHardwareInfoGridTableAdaptor::getCellText(uint64_t row,
                                                          const std::string& column) const {
  // Must come before the column tests, since "Property" indexes the names by row.
  if (row >= kHardwareRowCount) return "Row out of Range";
  if (column == "Property") return kHardwareRows[row];
  if (column == "None") return {};
  if (column != "Value") return "Unknown Column";
  // This const method rewrites the kept texts, so concurrent readers take turns. The lock lasts
  // until the returned string has been copied out.
  std::lock_guard lock(mutex_);
  const int32_t model = getModelId();
  const int32_t subModel = getModelSubId();
  const int32_t mode = getOperatingMode();
  // Names are looked up again only when one of the three numbers has changed: a mode going from 4
  // to 512 rebuilds the texts once, and later reads reuse them.
  if (model != shownModel_ || subModel != shownSubModel_ || mode != shownMode_) {
    modelText_ = getProductModel().getModelName();
    subModelText_ = modelSubIdName(static_cast<uint16_t>(subModel));
    modeText_ = operatingModeName(static_cast<uint16_t>(mode));
    shownModel_ = model;
    shownSubModel_ = subModel;
    shownMode_ = mode;
  }
  return row == 0 ? modelText_ : row == 1 ? subModelText_ : modeText_;
}

AddressClaimCfgGridAdaptor::AddressClaimCfgGridAdaptor(const uint8_t* record)
    : Grid("Address Claim"), config_(std::make_shared<const AddressClaimCfg_SV>(record)) {
  if (getTableCount() != 0) return;
  std::vector<std::string> columns;
  for (uint32_t i = 0; i < NMEAname::fieldColumnCount; ++i) {
    columns.push_back(NMEAname::fieldColumnName(i));
  }
  // Shares config_ with the table, so config() and the cells show the same record.
  addTable(std::make_shared<RecordFieldsTable<AddressClaimCfg_SV>>(
      "Address Claim Fields", config_, AddressClaimCfg_SV::kFieldRowCount, columns));
}

BootInfoGridAdaptor::BootInfoGridAdaptor(const BootInfoBoot_SV& info)
    : Grid("Boot Info"), info_(std::make_shared<const BootInfoBoot_SV>(info)) {
  addTable(std::make_shared<RecordFieldsTable<BootInfoBoot_SV>>(
      "Boot Info Fields", info_, BootInfoBoot_SV::kFieldRowCount,
      std::vector<std::string>{"Field", "Value"}));
}

std::shared_ptr<BootInfoGridAdaptor> BootInfoGridAdaptor::constructFromParts(
    const BootloaderInfo* bootloader, const MainAppInfo* mainApp) {
  // Either pointer may be null and is passed on as it is; the record then supplies the placeholder
  // texts for that part.
  return std::make_shared<BootInfoGridAdaptor>(BootInfoBoot_SV(bootloader, mainApp));
}

}  // namespace Pelorvane
