// The device record that an IP device's mDNS TXT strings describe. Each string is a complete
// reply frame of a configuration command (hardware information, port P-codes, port baud rate,
// product information, CAN configuration, CAN information fields), so one answer identifies the
// device without a command being sent. Strings that are too short, of another reply or that do
// not decode are skipped; a later frame of one reply overwrites an earlier one. The strings come
// from the LAN: nothing here trusts their lengths. Pure: any thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "nmea/devices/NMEADeviceInfo.h"

namespace Pelorvane::Discovery {

// A new IP device record (NAME 0 and nothing valid unless a frame says so); `address` becomes
// its IP address when a CAN configuration frame gives the NAME.
std::shared_ptr<NMEADeviceInfo> buildDeviceInfoFromTxt(const std::string& address,
                                                       const std::vector<std::string>& strings);

}  // namespace Pelorvane::Discovery
