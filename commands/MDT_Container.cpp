/*
 * Routes start, data and end records to the MDT_Deserialiser held under the record's transfer ID.
 * A start creates or resets the entry, data blocks write into it, and an end marks it complete and
 * checks the sizes. The entry stays in the map until takeTransfer() moves it out or the idle sweep
 * drops it. Observers are called synchronously from inside these calls, so they must not add or
 * remove observers there.
 */
#include "commands/MDT_Container.h"

#include <algorithm>

#include "foundation/Tick.h"

namespace Pelorvane {

bool MDT_Container::addObserver(IMDT_ContainerObserver* observer) {
  observers_.push_back(observer);
  return true;
}

bool MDT_Container::removeObserver(IMDT_ContainerObserver* observer) {
  // Removes every registration of the observer, so one call undoes repeated adds.
  std::erase(observers_, observer);
  return true;
}

void MDT_Container::onStartOfTransfer(const DecodeMdtStartOfTransfer_s& record) {
  const uint32_t now = getTickMs();
  dropStaleTransfers(now);
  auto& transfer = transfers_[record.transferId];
  // A new ID gets an empty pointer from operator[], which must be filled here because find() and
  // the sweep dereference entries unchecked.
  if (!transfer) transfer = std::make_unique<MDT_Deserialiser>();
  transfer->start(record, now);
  for (auto* observer : observers_) observer->onTransferStarted(record.transferId);
}

int MDT_Container::onData(const DecodeMdtDataBlock_s& record) {
  const uint32_t now = getTickMs();
  dropStaleTransfers(now);
  MDT_Deserialiser* transfer = find(record.transferId, record.channelId);
  if (transfer == nullptr) return ZVR_OK;
  const int32_t rc = transfer->write(record, now);
  if (rc != ZVR_OK) notifyError(record.transferId, rc);
  return rc;
}

int MDT_Container::onEndOfTransfer(const DecodeMdtEndOfTransfer_s& record) {
  MDT_Deserialiser* transfer = find(record.transferId, record.channelId);
  if (transfer == nullptr) return ZVR_OK;
  transfer->setComplete();
  const uint64_t size = transfer->totalBytes();
  int code = ZVR_OK;
  // Blocks count whole even when repeated, so a 100-byte transfer with one 10-byte block sent
  // twice has received 110 and ends as a size mismatch.
  if (transfer->bytesReceived() != size) {
    code = ZVR_MDT_SIZE_MISMATCH;
  } else if (record.totalBytes != size) {
    code = ZVR_MDT_TOTAL_MISMATCH;
  }
  if (code != ZVR_OK) {
    notifyError(record.transferId, code);
  } else {
    // The transfer is not touched after this point, so an observer may call takeTransfer() from
    // the callback.
    for (auto* observer : observers_) observer->onTransferComplete(record.transferId);
  }
  return code;
}

std::unique_ptr<MDT_Deserialiser> MDT_Container::takeTransfer(uint8_t transferId) {
  auto it = transfers_.find(transferId);
  if (it == transfers_.end()) return nullptr;
  auto transfer = std::move(it->second);
  transfers_.erase(it);
  return transfer;
}

MDT_Deserialiser* MDT_Container::find(uint8_t transferId, uint8_t channelId) {
  auto it = transfers_.find(transferId);
  if (it == transfers_.end()) {
    notifyError(transferId, ZVR_MDT_NO_TRANSFER);
    return nullptr;
  }
  if (it->second->channelId() != channelId) {
    notifyError(transferId, ZVR_MDT_CHANNEL_MISMATCH);
    return nullptr;
  }
  return it->second.get();
}

void MDT_Container::dropStaleTransfers(uint32_t now) {
  // An End-Of-Transfer that never comes must not keep a transfer's buffer for the session.
  std::erase_if(transfers_, [now](const auto& entry) {
    // Unsigned subtraction stays right when the tick counter wraps: last activity 0xFFFFFF00 and
    // now 0x100 give 512 ms.
    return now - entry.second->lastActivityMs() >= kStaleTransferMs;
  });
}

void MDT_Container::notifyError(uint8_t transferId, int code) {
  for (auto* observer : observers_) observer->onTransferError(transferId, code);
}

}  // namespace Pelorvane
