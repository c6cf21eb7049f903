/*
 * Supplies the row names and cell texts of a product information table with eight rows and three
 * columns. The row is checked before the column, so a row past the end is reported whatever the
 * column is called. "Name" holds the raw value and "Value" a decoded remark in brackets, which
 * stays empty for several rows.
 */
#include "programming/files/ProductInfoFields.h"

#include <fmt/format.h>

#include "nmea/devices/NMEAProductInfo_Deprecated.h"

namespace Pelorvane {
namespace {

// The order must match the case numbers in productInfoCellText, which pick the value for each row.
constexpr const char* kRowNames[kProductInfoRowCount] = {
    "Database Version",      "Product ID",        "Manu Model ID",       "Manu Software Version",
    "Manu Hardware Version", "Manu Model Serial", "Certification Level", "Load Equivalency Number"};

// The caller passes the marker that fits the field: 0xFFFF for the 16-bit numbers, 255 for the
// single bytes.
std::string numberOr(uint32_t value, uint32_t notAvailable) {
  return value == notAvailable ? "Not Available" : std::to_string(value);
}

}  // namespace

std::string productInfoRowName(uint64_t row) {
  return row < kProductInfoRowCount ? kRowNames[row] : std::string();
}

std::string productInfoCellText(const NMEAProductInfo_Deprecated& info, uint64_t row,
                                const std::string& column) {
  if (row >= kProductInfoRowCount) return "Row out of Range";
  if (column == "Property") return kRowNames[row];
  if (column == "Name") {
    switch (row) {
      case 0:
        return numberOr(info.getNmea2000Version(), 0xFFFF);
      case 1:
        return numberOr(info.getProductCode(), 0xFFFF);
      case 2:
        return info.getModelId();
      case 3:
        return info.getSoftwareVersion();
      case 4:
        return info.getModelVersion();
      case 5:
        return info.getModelSerialCode();
      case 6:
        return numberOr(info.getCertificationLevel(), 255);
      default:
        return numberOr(info.getLoadEquivalency(), 255);
    }
  }
  if (column == "Value") {
    switch (row) {
      case 1:
        return info.getProductCode() == 0xFFFF ? "" : "(No Decode)";
      case 6:
        return "(" + info.getCertificationLevelText() + ")";
      case 7:
        // One unit is 50 mA, so 3 reads "(150 mA)".
        return info.getLoadEquivalency() == 255
                   ? ""
                   : fmt::format("({} mA)", info.getLoadEquivalency() * 50);
      default:
        return {};
    }
  }
  return "Unknown Column";
}

}  // namespace Pelorvane
