// Command classes of the lists a device sends in one or more messages tied by a transfer ID: the
// port and analogue channel inventories, the supported PGN list and the receive and transmit
// PGN enable lists. A command completes when the caller's record holds every entry the list
// announces, or at once with the decoder's code when a message fails to decode; a list whose
// last message never comes ends by the time-out. The record holds one transfer, begun by a
// message that begins it (see readListMessagePlace): the rest of a transfer begun before the
// attempt is dropped, and a transfer that begins replaces the one accumulated, so a retried list
// completes from the device's new transfer whatever is left of the old one. Built and run by the
// end point on the caller's thread (see Command); messages arrive on the receive worker.
#pragma once

#include <cstdint>
#include <mutex>

#include "commands/CommandTemplates.h"
#include "commands/ListReplies.h"

namespace Pelorvane {

template <uint8_t Id, typename Record, int32_t (*Decode)(const PeloBuf_s*, Record*),
          uint32_t BaseMs>
class ListCommand : public Command, public CommandPolicy<BaseMs, 2> {
 public:
  ListCommand(Record* reply, Encrypt* cipher, uint32_t timeoutMs)
      : Command(cipher, mainAppReplyKey(Id), timeoutMs, 2), reply_(reply) {}

  // Without a record nothing is sent: -1998.
  int execute(std::shared_ptr<EndPoint> endPoint) override {
    return reply_ != nullptr ? Command::execute(std::move(endPoint)) : ZVR_MISSING_OBJECT;
  }

  int encode() override {
    {
      std::lock_guard lock(mutex_);
      restart();
      begun_ = false;
    }
    return encodeMainAppRequest(request(), Id);
  }

  void onResponse(const PeloBuf_s& frame) override {
    std::lock_guard lock(mutex_);
    ListMessagePlace place{};
    if (readListMessagePlace(frame, place)) {
      if (place.beginsTransfer && (!begun_ || place.transferId != reply_->transferId)) {
        restart();
        begun_ = true;
      } else if (!begun_) {
        return;  // the rest of a transfer that began before this attempt
      }
    }
    const int rc = Decode(&frame, reply_);
    if (rc != 0) {
      complete(rc, reply_->ack.header);
      return;
    }
    stampReply(reply_->ack);
    noteMessage();
    if (isWhole()) complete(0, reply_->ack.header);
  }

 protected:
  // The record as the caller passes it: zeroed.
  virtual void restart() { *reply_ = Record{}; }
  virtual void noteMessage() {}
  virtual bool isWhole() const { return reply_->received == reply_->total; }

  Record* reply_;

 private:
  std::mutex mutex_;    // the record, between a new attempt and a late message of the last
  bool begun_ = false;  // a transfer began in this attempt
};

using GetPortInventory =
    ListCommand<kBemPortInventory, DecodePortInventory_s, decodePortInventory, 500>;
using GetAnlgChannelInventory = ListCommand<kBemAnlgChannelInventory, DecodeAnlgChannelInventory_s,
                                            decodeAnlgChannelInventory, 500>;
using GetSupportedPGNList =
    ListCommand<kBemSupportedPGNList, DecodeSupportedPGNList_s, decodeSupportedPGNList, 500>;
using GetRxPGNEnableList =
    ListCommand<kBemRxPGNEnableList, DecodeRxPGNEnableList_s, decodeRxPGNEnableList, 1000>;

// Whole only when the list has come (an empty list is a message too) and the two enable bitmaps
// as well, in either order.
class GetTxPGNEnableList
    : public ListCommand<kBemTxPGNEnableList, DecodeTxPGNEnableList_s, decodeTxPGNEnableList, 500> {
 public:
  using ListCommand::ListCommand;

 protected:
  void restart() override {
    ListCommand::restart();
    reply_->enabledBits = kTxBitmapsPending;
    listSeen_ = false;
  }
  void noteMessage() override {
    if (reply_->structureId == kStructTxPgnEnableList) listSeen_ = true;
  }
  bool isWhole() const override {
    return listSeen_ && reply_->enabledBits != kTxBitmapsPending && ListCommand::isWhole();
  }

 private:
  bool listSeen_ = false;
};

}  // namespace Pelorvane
