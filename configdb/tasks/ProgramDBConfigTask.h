// What the configuration read and write tasks share: the device's configuration flash sector
// reached through the ProgramDB commands, the plan of address ranges still to move, the retry
// policy (at most 6 attempts per state entry, 400 ms apart) and the progress the observers see
// (ranges done of ranges planned). A task is built on any thread and executed once on one worker
// thread (a task group's), which its commands and waits block; the image is the caller's and
// must outlive the task, untouched until "OnComplete" or the end of execute. Traces go to
// channel "ProgramDB".
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "commands/IEndPoint.h"
#include "configdb/tasks/FSM.h"
#include "foundation/ILogger.h"
#include "link/ITaskCommand.h"
#include "programming/files/IMemBlock.h"

namespace Pelorvane {

// The smallest sector (its last word holds the CRC), the largest sector and the largest block
// one read reply carries.
inline constexpr uint32_t kProgramDBMinSector = 4;
inline constexpr uint32_t kProgramDBMaxSector = 16384;
inline constexpr uint32_t kProgramDBMaxReadBlock = 128;
inline constexpr uint32_t kProgramDBMaxWriteBlock = 64;
// A write that has nothing to plan: no image bytes at all.
inline constexpr int kProgramDBNothingToWrite = -1391;

class ProgramDBConfigTask : public ITaskCommand, public SynchronousFSM {
 public:
  static constexpr std::chrono::milliseconds kRetryPause{400};

  // `observer` may be null; `logger` may be empty (a NullLogger then). `runtimeLogger` and
  // `detailed` are held only.
  ProgramDBConfigTask(std::shared_ptr<IEndPoint> endPoint, IFSMEventObserver* observer,
                      std::shared_ptr<ILogger> runtimeLogger, std::shared_ptr<ILogger> logger,
                      int flashSectorSv, IMemBlock* image, bool detailed);
  ~ProgramDBConfigTask() override;

  virtual int maxRetries() const { return 5; }
  // What the task does, as it reads in "the Device Config (ProgramDB) ... was not completed".
  virtual const char* jobText() const = 0;
  int progress() const override { return blocksDone(); }
  int progressMax() const override { return blockCount; }
  int blocksDone() const { return blockCount - static_cast<int>(blockList.size()); }

  // Operations of the states; each returns 0 or the error code it stored as the result.
  // Selects the sector; a reply whose capacities cannot be planned is refused (-1140).
  int setSector();
  void planRead();
  // Reads the next planned range. A device that answers fewer bytes than asked is asked for the
  // rest of the range next (`done` false); no bytes, or bytes of another address, are -1140.
  int readBlock(bool& done);
  int eraseSector();
  // What makes a write plan impossible, found before anything is erased: a block size that is
  // no power of two (-1), an image without bytes (-1391) or with bytes past the sector's end
  // (-1396).
  int checkWritePlan() const;
  // The write plan in blocks of writeBlockSize(); -1391 when it is empty.
  int planWrite();
  uint32_t writeBlockSize() const;
  int writeVerifyBlock(bool& done);
  int finalise();
  // The STM32 CRC of the sector's first capacity - 4 bytes as the image fills them (0xFF where
  // it holds none), as the device calculates it.
  uint32_t sectorCrc() const;
  // After a failure stored with setResult: waits and posts "OnRetry", or after the last attempt
  // posts "OnComplete" with the stored code. Once the port has gone it gives up at once.
  void retry();
  // When the port has gone (the command stream closed): tells the user so, naming the port
  // first, and posts "OnComplete" with -2987; true then. Nothing sent after it can arrive.
  bool endIfPortGone();
  // Selects the sector: "OnConnect" on success, else the retry policy.
  void connect();
  void resetRetries() { retryCount = 0; }
  std::shared_ptr<ILogger> getLogger() const { return logger_; }
  void coalesceImage() { image_->coalesce(); }
  bool isImageBlank() const { return image_->isRangeBlank(); }
  bool isImageEmpty() const { return image_->totalSize() == 0; }
  // The read planning unit: the device's block capacity capped at what one read reply carries.
  uint32_t blockCapacity() const;

  const DecodeProgramDBSector_s& sectorReply() const { return sectorReply_; }
  uint32_t flashSectorSv() const { return flashSectorSv_; }

 protected:
  std::vector<AddressRange> blockList;
  int blockCount = 0;
  int retryCount = 0;

 private:
  std::shared_ptr<IEndPoint> endPoint_;
  IFSMEventObserver* observer_;
  [[maybe_unused]] std::shared_ptr<ILogger> runtimeLogger_;
  std::shared_ptr<ILogger> logger_;
  uint32_t flashSectorSv_;
  IMemBlock* image_;
  [[maybe_unused]] bool detailed_;
  DecodeProgramDBSector_s sectorReply_{};
  DecodeProgramDBRead_s readReply_{};
};

// A state of the read or write machine: "OnComplete" leads to the machine's end state, and a
// retry ("OnRetry") repeats the state's device operation.
class ProgramDBState : public State {
 public:
  ProgramDBState(std::string name, ProgramDBConfigTask* task, const std::string& endState)
      : State(std::move(name)), task_(task) {
    transitions["OnComplete"] = endState;
  }
  void onRetry(FSMEventPtr event) override {
    if (event && event->name() == "OnRetry") attempt();
  }

 protected:
  virtual void attempt() {}
  void log(const std::string& text) { task_->getLogger()->log(text); }

  ProgramDBConfigTask* const task_;
};

}  // namespace Pelorvane
