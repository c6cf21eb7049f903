// Asks a gateway for its supported PGN list and its receive and transmit PGN enable lists and
// merges them into a shared PGNEnableList (one entry per supported PGN, keyed by PGN). Families
// without enable lists are left alone. It blocks its thread for the three commands (seconds on
// a slow link), so it runs as a task, never inside an event observer. The list is written
// without a lock: nobody may read it while the task runs.
#pragma once

#include <memory>

#include "commands/IEndPoint.h"
#include "configdb/PGNEnableList.h"
#include "foundation/ILogger.h"
#include "link/ITaskCommand.h"

namespace Pelorvane {

class NMEADeviceInfo;

class GetEnableListsTask : public ITaskCommand {
 public:
  GetEnableListsTask(std::shared_ptr<IEndPoint> endPoint, std::shared_ptr<NMEADeviceInfo> device,
                     std::shared_ptr<ILoggerBasic> logger, std::shared_ptr<PGNEnableList> list);

  // 0, or the first failing command's code; nothing is merged unless all three answered.
  int execute() override;
  const char* name() const override { return "GetEnableListsTask"; }

  // One entry per supported PGN in list order: rx/tx enabled when its index is listed (first
  // match), with the list's mask and period, else masks 0xFF and period 0xFF00. A PGN listed
  // twice keeps its first entry; a PGN already in the map takes the new values.
  static void mergeLists(PGNEnableList& list, const DecodeSupportedPGNList_s& supported,
                         const DecodeRxPGNEnableList_s& rx, const DecodeTxPGNEnableList_s& tx);

 private:
  std::shared_ptr<IEndPoint> endPoint_;
  std::shared_ptr<NMEADeviceInfo> device_;
  std::shared_ptr<ILoggerBasic> logger_;
  std::shared_ptr<PGNEnableList> list_;
  // Large records: kept here rather than on the worker's stack.
  std::unique_ptr<DecodeSupportedPGNList_s> supported_;
  std::unique_ptr<DecodeRxPGNEnableList_s> rx_;
  std::unique_ptr<DecodeTxPGNEnableList_s> tx_;
};

}  // namespace Pelorvane
