/*
 * Asks one device for its supported PGNs, then its receive enables, then its transmit enables, and
 * joins the three replies on the PGN index. The execute method sends the queries through one
 * shared lambda into records the task owns, and the first non-zero code ends the run. The join
 * comes last, so a failed query leaves the caller's map as it was. It works on a fresh entry per
 * supported PGN and writes the entry to the map whole, so nothing of an older entry shows through.
 */
#include "configdb/tasks/GetEnableListsTask.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "nmea/devices/NMEADeviceInfo.h"
#include "nmea/nmea2000/ProductModel.h"

namespace Pelorvane {
namespace {

// Writes raw bytes over the whole object, so Record must be a plain struct without pointers it
// owns or virtual functions.
template <typename Record>
void fillErased(Record& record) {
  std::memset(&record, 0xFF, sizeof record);
}

// The first position of `index` among the first `count` entries, or -1.
int findIndex(const uint8_t* indexes, uint32_t count, uint8_t index) {
  const uint8_t* end = indexes + count;
  const uint8_t* it = std::find(indexes, end, index);
  return it == end ? -1 : static_cast<int>(it - indexes);
}

}  // namespace

GetEnableListsTask::GetEnableListsTask(std::shared_ptr<IEndPoint> endPoint,
                                       std::shared_ptr<NMEADeviceInfo> device,
                                       std::shared_ptr<ILoggerBasic> logger,
                                       std::shared_ptr<PGNEnableList> list)
    : endPoint_(std::move(endPoint)),
      device_(std::move(device)),
      logger_(logger ? std::move(logger) : std::make_shared<NullLoggerBasic>()),
      list_(std::move(list)),
      supported_(std::make_unique<DecodeSupportedPGNList_s>()),
      rx_(std::make_unique<DecodeRxPGNEnableList_s>()),
      tx_(std::make_unique<DecodeTxPGNEnableList_s>()) {
  fillErased(*supported_);
  fillErased(*rx_);
  fillErased(*tx_);
}

int GetEnableListsTask::execute() {
  const int family = device_->getHardwareInfo().getProductModel().getFamily();
  if (!hasPgnEnableLists(family)) return 0;

  // Each query stops the fetch at its failure.
  auto ask = [&](auto& record, auto query, const char* failed, const char* received) {
    // Resetting first keeps bytes of an earlier run from passing for part of this reply.
    fillErased(record);
    const int code = ((*endPoint_).*query)(&record);
    if (code != 0) {
      // The failure text is itself the format and must hold exactly one %s, which takes the device
      // text.
      logger_->logf(code, failed, device_->getModelAndSerialText().c_str());
    } else {
      logger_->logf(0, "%s", received);
    }
    return code;
  };
  if (int code = ask(*supported_, &IEndPoint::getSupportedPGNList,
                     "Get Supported PGN List failed for %s",
                     "--> Get Suported PGN List response received");
      code != 0) {
    return code;
  }
  if (int code = ask(*rx_, &IEndPoint::getRxPGNEnableList, "Get Rx PGN Enable List failed for %s",
                     "--> Get Rx PGN Enable List response received");
      code != 0) {
    return code;
  }
  if (int code = ask(*tx_, &IEndPoint::getTxPGNEnableList, "Get Tx PGN Enable List failed for %s",
                     "--> Get Tx PGN Enable List response received");
      code != 0) {
    return code;
  }
  mergeLists(*list_, *supported_, *rx_, *tx_);
  return 0;
}

void GetEnableListsTask::mergeLists(PGNEnableList& list, const DecodeSupportedPGNList_s& supported,
                                    const DecodeRxPGNEnableList_s& rx,
                                    const DecodeTxPGNEnableList_s& tx) {
  // The counts come from the device's replies, so they are capped at the array sizes before they
  // bound a loop or a search.
  const uint32_t count = std::min<uint32_t>(supported.received, kSupportedPgnMax);
  const uint32_t rxCount = std::min<uint32_t>(rx.received, kPgnEnableListMax);
  const uint32_t txCount = std::min<uint32_t>(tx.received, kPgnEnableListMax);
  // Holds the PGNs of this call only. The map itself can't tell a duplicate, as it may hold the
  // same PGN from an earlier fetch.
  std::set<uint32_t> merged;
  for (uint32_t i = 0; i < count; ++i) {
    PGNEnableEntry entry;
    entry.pgnIndex = supported.pgnIndex[i];
    entry.pgn = supported.pgn[i];
    // The match is by index value, while the mask is taken from the position found. With index 8
    // at position 0 of the transmit list, supported index 8 takes txPriority[0] and txRateMs[0].
    if (const int at = findIndex(rx.rxPgnIndex, rxCount, entry.pgnIndex); at >= 0) {
      entry.rxEnabled = true;
      entry.rxMask = rx.rxMaskCode[at];
    }
    if (const int at = findIndex(tx.txPgnIndex, txCount, entry.pgnIndex); at >= 0) {
      entry.txEnabled = true;
      entry.txMask = tx.txPriority[at];
      entry.txPeriod = tx.txRateMs[at];
    }
    // Both copies must follow the two lookups, or they would hold the defaults.
    entry.rxEnabledAsRead = entry.rxEnabled;
    entry.txEnabledAsRead = entry.txEnabled;
    // The first listing of a PGN in this fetch wins; an entry of an earlier fetch is refreshed.
    if (!merged.insert(entry.pgn).second) continue;
    list.entries[entry.pgn] = entry;
  }
}

}  // namespace Pelorvane
