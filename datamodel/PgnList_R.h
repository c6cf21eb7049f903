// The property table of one of the two PGN lists an NMEA 2000 device reports (PGN 126464): the
// PGNs it transmits (direction 0) or receives (direction 1), one row per PGN with its dictionary
// name, or a single placeholder row while the list is not there. Read-only. The lists are asked for
// only on the user's "Refresh" (requestPgnList), which serial discovery sends on its next tick.
// List and state are read from the device record at every call. Any thread.
#pragma once

#include <memory>
#include <string>

#include "datamodel/PropertyTable.h"

namespace Pelorvane {
class NMEADeviceInfo;
namespace Discovery {
class SerialDeviceDiscovery;
}
}  // namespace Pelorvane

namespace Pelorvane::DIZozadAri {

class PgnList_R : public PropertyTable {
 public:
  enum Direction : int { kTransmit = 0, kReceive = 1 };

  // The serial discovery (may be null) must outlive the table; the runtime manager is kept unused.
  PgnList_R(int direction, std::shared_ptr<NMEADeviceInfo> device,
            std::weak_ptr<RuntimeManager> runtimeManager,
            Discovery::SerialDeviceDiscovery* serialDiscovery);

  // The list's length once received and not empty, else 1 (the placeholder row).
  uint64_t getRowCount() const override;
  // The row's PGN in decimal, or the placeholder of the list's state.
  std::string getRowId(uint64_t row) const override;
  // "Property" the row id, "Value" the PGN's dictionary name (empty for a placeholder or a PGN the
  // dictionary lacks); every other column empty.
  std::string getCellText(uint64_t row, const std::string& column) const override;

  // Empties both lists of the device and, with a serial discovery, marks both requested and queues
  // one ISO Request for PGN 126464 to the device's address. Refreshing one table refreshes both.
  void requestPgnList();

 protected:
  std::string valueText(uint64_t row) const override;

 private:
  struct List {
    uint8_t state = 0;
    std::vector<uint32_t> pgns;
  };
  List readList() const;

  const int direction_;
  const std::shared_ptr<NMEADeviceInfo> device_;
  const std::weak_ptr<RuntimeManager> runtimeManager_;
  Discovery::SerialDeviceDiscovery* const serialDiscovery_;
};

}  // namespace Pelorvane::DIZozadAri
