/*
 * Turns received MDT frames into transfers and observer calls. Each handler decodes without the
 * lock, then holds the mutex while it changes the container or calls observers, so registration
 * from another thread waits until a dispatch is over. Starts and data blocks only feed the
 * container, apart from decoding errors; the end message takes the transfer out, checks it and
 * builds the messages.
 */
#include "commands/MdtSection.h"

#include <algorithm>

#include "foundation/Tick.h"
#include "link/BemResponseHeader.h"

namespace Pelorvane {
namespace {

// A record decoded on the receive path has no request to time against.
template <typename Record>
void stampReceived(Record& record) {
  // Fits a data block record itself and the ack of a start or end record, which have these two
  // fields in common.
  record.roundTripMs = -1;
  record.replyClockMs = static_cast<int32_t>(processClockMs());
}

}  // namespace

int MdtSection::addMdtObserver(IMDT_MessageObserver_s* observer) {
  std::lock_guard lock(mutex_);
  if (std::find(observers_.begin(), observers_.end(), observer) != observers_.end()) {
    return ZVR_OBSERVER_DUPLICATE;
  }
  observers_.push_back(observer);
  return ZVR_OK;
}

int MdtSection::removeMdtObserver(IMDT_MessageObserver_s* observer) {
  // Observers are called under this same mutex, so once this returns the observer gets no further
  // call unless it is added again. An observer that was not registered is no error.
  std::lock_guard lock(mutex_);
  std::erase(observers_, observer);
  return ZVR_OK;
}

int MdtSection::clearMdtObservers() {
  std::lock_guard lock(mutex_);
  observers_.clear();
  return ZVR_OK;
}

size_t MdtSection::transferCount() {
  std::lock_guard lock(mutex_);
  return container_.transferCount();
}

void MdtSection::onCommandReply(PeloBuf_s& message) {
  if (message.length < 3 || message.data[0] != (kKeyMdtStartOfTransfer >> 8)) return;
  // A Start or End of nothing but the reply header is the device answering a file the PC sends
  // it; it belongs to no transfer of the device's own.
  const bool startOrEnd = message.data[2] == (kKeyMdtStartOfTransfer & 0xFF) ||
                          message.data[2] == (kKeyMdtEndOfTransfer & 0xFF);
  // A header-only answer to the request is let through: its decoder finds no pair count and the
  // observers get an error.
  if (startOrEnd && message.length <= kBemHeaderSize) return;
  switch (message.data[2]) {
    case kKeyMdtStartOfTransfer & 0xFF:
      onMdtStartOfTransfer(message);
      break;
    case kKeyMdtEndOfTransfer & 0xFF:
      onMdtEndOfTransfer(message);
      break;
    case kKeyMdtRequestTransfer & 0xFF:
      onMdtTransferAccepted(message);
      break;
    default:
      break;
  }
}

void MdtSection::onMdtData(PeloBuf_s& message) {
  DecodeMdtDataBlock_s record{};
  const int rc = decodeMdtDataFrame(&message, &record);
  std::lock_guard lock(mutex_);
  if (rc != ZVR_OK) return notifyError(rc);
  stampReceived(record);
  // What onData returns is not passed on; missing bytes are reported once, when the transfer ends.
  container_.onData(record);
}

void MdtSection::onMdtStartOfTransfer(const PeloBuf_s& frame) {
  DecodeMdtStartOfTransfer_s record{};
  const int rc = decodeMdtStartOfTransfer(&frame, &record);
  std::lock_guard lock(mutex_);
  if (rc != ZVR_OK) return notifyError(rc);
  stampReceived(record.ack);
  container_.onStartOfTransfer(record);
}

void MdtSection::onMdtEndOfTransfer(const PeloBuf_s& frame) {
  DecodeMdtEndOfTransfer_s record{};
  const int rc = decodeMdtEndOfTransfer(&frame, &record);
  std::lock_guard lock(mutex_);
  if (rc != ZVR_OK) return notifyError(rc);
  stampReceived(record.ack);
  // The result is not used, since bytes sent twice make it a size mismatch even when none is
  // missing. Taking the transfer out next removes it whether it is then delivered or refused.
  container_.onEndOfTransfer(record);
  const auto transfer = container_.takeTransfer(record.transferId);
  if (!transfer) return;
  // Unwritten bytes hold filler, not samples: such a transfer is an error, not a message.
  if (!transfer->allBytesWritten()) return notifyError(ZVR_MDT_SIZE_MISMATCH);
  if (record.totalBytes != transfer->totalBytes()) return notifyError(ZVR_MDT_TOTAL_MISMATCH);
  for (auto* observer : observers_) {
    observer->onMdtMessage(std::make_unique<MDTMessage>(*transfer, record.channelId));
  }
}

void MdtSection::onMdtTransferAccepted(const PeloBuf_s& frame) {
  DecodeMdtTransfer_s record{};
  const int rc = decodeMdtRequestTransfer(&frame, &record);
  std::lock_guard lock(mutex_);
  if (rc != ZVR_OK) return notifyError(rc);
  for (auto* observer : observers_) observer->onTransferAccepted();
}

// The caller must hold mutex_; locking it here again would deadlock.
void MdtSection::notifyError(int code) {
  for (auto* observer : observers_) observer->onMdtError(code);
}

}  // namespace Pelorvane
