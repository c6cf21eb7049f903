// The "Property"/"Name"/"Value" table of a device's NMEA 2000 product information, as the
// device property grids and the image reports show it. Plain functions; any thread.
#pragma once

#include <cstdint>
#include <string>

namespace Pelorvane {

class NMEAProductInfo_Deprecated;

inline constexpr uint64_t kProductInfoRowCount = 8;

// Empty past the last row.
std::string productInfoRowName(uint64_t row);
std::string productInfoCellText(const NMEAProductInfo_Deprecated& info, uint64_t row,
                                const std::string& column);

}  // namespace Pelorvane
