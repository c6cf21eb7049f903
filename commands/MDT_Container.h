// Assembles mass data transfers by transfer ID from their Start-Of-Transfer, data blocks and
// End-Of-Transfer records, and tells its transfer observers what happened. A transfer that has
// seen nothing for kStaleTransferMs is freed when the next record arrives. Not locked: its owner
// (the MDT section of a front end) serialises every call.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "commands/MDT_Deserialiser.h"
#include "commands/MdtReplies.h"

namespace Pelorvane {

class IMDT_ContainerObserver {
 public:
  virtual ~IMDT_ContainerObserver() = default;
  virtual void onTransferError(uint8_t transferId, int code) = 0;
  virtual void onTransferStarted(uint8_t transferId) = 0;
  virtual void onTransferComplete(uint8_t transferId) = 0;
};

class IMDT_Container {
 public:
  virtual ~IMDT_Container() = default;
  virtual bool addObserver(IMDT_ContainerObserver* observer) = 0;
  virtual bool removeObserver(IMDT_ContainerObserver* observer) = 0;
  virtual void onStartOfTransfer(const DecodeMdtStartOfTransfer_s& record) = 0;
  virtual int onEndOfTransfer(const DecodeMdtEndOfTransfer_s& record) = 0;
  virtual int onData(const DecodeMdtDataBlock_s& record) = 0;
  virtual std::unique_ptr<MDT_Deserialiser> takeTransfer(uint8_t transferId) = 0;
};

class MDT_Container : public IMDT_Container {
 public:
  static constexpr uint32_t kStaleTransferMs = 30000;

  // Observers are not owned; duplicates are allowed. Both answer true.
  bool addObserver(IMDT_ContainerObserver* observer) override;
  bool removeObserver(IMDT_ContainerObserver* observer) override;

  // Starts a transfer, or starts one in progress under the ID again.
  void onStartOfTransfer(const DecodeMdtStartOfTransfer_s& record) override;
  // -2599 when the bytes received differ from the transfer's size, -2594 when the announced
  // total does; 0 otherwise, also for an unknown ID (-2596) or another channel (-2597), which
  // only the observers hear of.
  int onEndOfTransfer(const DecodeMdtEndOfTransfer_s& record) override;
  // 0, or the write failure (-1396, -1398); an unknown ID or another channel as above.
  int onData(const DecodeMdtDataBlock_s& record) override;
  // The transfer, handed over, or nullptr.
  std::unique_ptr<MDT_Deserialiser> takeTransfer(uint8_t transferId) override;

  size_t transferCount() const { return transfers_.size(); }

 private:
  // The transfer under the record's ID on the record's channel, or nullptr after telling the
  // observers why not.
  MDT_Deserialiser* find(uint8_t transferId, uint8_t channelId);
  void dropStaleTransfers(uint32_t now);
  void notifyError(uint8_t transferId, int code);

  std::vector<IMDT_ContainerObserver*> observers_;
  std::map<uint8_t, std::unique_ptr<MDT_Deserialiser>> transfers_;
};

}  // namespace Pelorvane
