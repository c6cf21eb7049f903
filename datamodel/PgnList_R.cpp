/*
 * Presents one of a device's two PGN lists as table rows and asks the device for both on demand.
 * The table stores no list: row count, row id and value each take a new snapshot through readList
 * and choose between PGN rows and a placeholder by the list's state. A refresh changes the device
 * record, which is why a second table on the same device shows it at its next read.
 */
#include "datamodel/PgnList_R.h"

#include "discovery/SerialDeviceDiscovery.h"
#include "nmea/devices/NMEADeviceInfo.h"
#include "nmea/nmea2000/N2kDictionary.h"

namespace Pelorvane::DIZozadAri {
namespace {

constexpr uint32_t kPgnListPgn = 126464;

// kItemValid gets here only when the list is empty or the row is past its end.
std::string placeholder(uint8_t state) {
  switch (state) {
    case kItemValid:
      return "(none)";
    case kItemRequested:
    case kItemClaimRequested:
      return "Requesting...";
    case kItemUnanswered:
      return "-";
    default:
      return "(right-click to request)";
  }
}

}  // namespace

PgnList_R::PgnList_R(int direction, std::shared_ptr<NMEADeviceInfo> device,
                     std::weak_ptr<RuntimeManager> runtimeManager,
                     Discovery::SerialDeviceDiscovery* serialDiscovery)
    : PropertyTable(direction == kTransmit ? "Tx PGN List" : "Rx PGN List",
                    direction == kTransmit ? "PgnListTx_R" : "PgnListRx_R", {}),
      direction_(direction),
      device_(std::move(device)),
      runtimeManager_(std::move(runtimeManager)),
      serialDiscovery_(serialDiscovery) {}

// Without a device the state stays 0 and the list empty. State and list come from two separate
// calls, so callers check the row against the list's size even when the state is valid.
PgnList_R::List PgnList_R::readList() const {
  List list;
  if (!device_) return list;
  if (direction_ == kTransmit) {
    list.state = device_->getTxPgnListState();
    list.pgns = device_->getTxPgnList();
  } else {
    list.state = device_->getRxPgnListState();
    list.pgns = device_->getRxPgnList();
  }
  return list;
}

uint64_t PgnList_R::getRowCount() const {
  const List list = readList();
  return list.state == kItemValid && !list.pgns.empty() ? list.pgns.size() : 1;
}

std::string PgnList_R::getRowId(uint64_t row) const {
  const List list = readList();
  if (list.state == kItemValid && row < list.pgns.size()) return std::to_string(list.pgns[row]);
  return placeholder(list.state);
}

std::string PgnList_R::valueText(uint64_t row) const {
  const List list = readList();
  if (list.state != kItemValid || row >= list.pgns.size()) return {};
  return getPgnNameByNumber(list.pgns[row]);
}

std::string PgnList_R::getCellText(uint64_t row, const std::string& column) const {
  if (column == "Property") return getRowId(row);
  if (column == "Value") return valueText(row);
  return {};
}

void PgnList_R::requestPgnList() {
  if (!device_) return;
  device_->clearPgnLists();
  if (serialDiscovery_ == nullptr) return;
  // The request goes on only if both lists read as unknown after the clearing; any other state
  // ends it here with nothing queued.
  if (device_->getTxPgnListState() != kItemUnknown ||
      device_->getRxPgnListState() != kItemUnknown) {
    return;
  }
  // Marked before queueing, so the requested state is in place before the request can be sent.
  device_->markPgnListsRequested();
  serialDiscovery_->queueIsoRequest(kPgnListPgn, device_->getSourceAddress());
}

}  // namespace Pelorvane::DIZozadAri
