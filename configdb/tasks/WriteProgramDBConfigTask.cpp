/*
 * Writes an image to the sector in fixed order: connect, erase, write and verify block by block,
 * finalise, pause. Each step is a state that calls the task and posts the event leading to the
 * next; the task holds the image, the plan, the retry count and the result. A failed step is
 * repeated by itself through retry() and attempt(), so a refused commit does not erase again.
 * Whatever can be refused beforehand, such as an empty image or an impossible plan, ends the run
 * before the erase, while the device still has its old configuration.
 */
#include "configdb/tasks/WriteProgramDBConfigTask.h"

#include <functional>

#include "foundation/TraceLogFile.h"
#include "foundation/ZVRErrorCode.h"

namespace Pelorvane {
namespace {

class WriteState : public ProgramDBState {
 public:
  WriteState(std::string name, ProgramDBConfigTask* task)
      : ProgramDBState(std::move(name), task, "EndWriteConfig") {}
};

class StartWriteConfigState : public WriteState {
 public:
  explicit StartWriteConfigState(ProgramDBConfigTask* task) : WriteState("StartWriteConfig", task) {
    transitions["OnConnect"] = "WriteConnected";
  }
  void onEntry() override {
    // Tested ahead of the blank check because the outcomes differ: no bytes end with
    // kProgramDBNothingToWrite, bytes that are blank end with 0. Both leave before connect(), so
    // the device receives nothing.
    if (task_->isImageEmpty()) {
      // No bytes at all is a failed export, not a blank configuration.
      task_->getLogger()->log(kProgramDBNothingToWrite,
                              "Device Config (ProgramDB) image is empty: nothing was written", "");
      task_->setResult(kProgramDBNothingToWrite);
      task_->postEvent(std::make_shared<const OnCompleteEvent>(kProgramDBNothingToWrite));
      return;
    }
    if (task_->isImageBlank()) {
      log("Device Config (ProgramDB) is blank: no need to restore");
      task_->postEvent(std::make_shared<const OnCompleteEvent>(0));
      return;
    }
    // A port gone before the write began is said first, not after a start no command can make.
    if (task_->endIfPortGone()) return;
    log("Write of Device Config (ProgramDB) has started...");
    task_->resetRetries();
    attempt();
  }

 private:
  void attempt() override {
    log("Connecting...");
    task_->connect();
  }
};

class WriteConnectedState : public WriteState {
 public:
  explicit WriteConnectedState(ProgramDBConfigTask* task) : WriteState("WriteConnected", task) {
    transitions["OnErase"] = "EraseConfig";
  }
  void onEntry() override {
    task_->resetRetries();
    // Passes straight on to the erase. No plan exists yet, so observers hear "OnConnect" with 0 of
    // 0.
    task_->postEvent(std::make_shared<const OnEraseEvent>());
  }
};

class EraseConfigState : public WriteState {
 public:
  explicit EraseConfigState(ProgramDBConfigTask* task) : WriteState("EraseConfig", task) {
    transitions["OnWriteBlock"] = "WriteFlashBlock";
  }
  void onEntry() override {
    log("Flash Erase has started...");
    task_->resetRetries();
    // A plan that cannot be made will not be made on a retry either, and the device keeps its
    // configuration: end before anything is erased.
    if (const int code = task_->checkWritePlan(); code != 0) {
      task_->setResult(code);
      task_->postEvent(std::make_shared<const OnCompleteEvent>(code));
      return;
    }
    attempt();
  }

 private:
  void attempt() override {
    // The plan is made only after a successful erase, because || stops at the first failure. If
    // either part fails, the retry begins with the erase again.
    if (task_->eraseSector() != 0 || task_->planWrite() != 0) {
      task_->retry();
      return;
    }
    log("Flash Erase complete");
    task_->postEvent(std::make_shared<const OnWriteBlockEvent>());
    // Still logged ahead of the first block, since the posted event is handled after this method
    // returns.
    log("Flash Write has started...");
  }
};

class WriteFlashBlockState : public WriteState {
 public:
  explicit WriteFlashBlockState(ProgramDBConfigTask* task) : WriteState("WriteFlashBlock", task) {
    // Leads back to itself for each further block, and each entry resets the retry count, so a
    // block's failures do not count against the next.
    transitions["OnWriteBlock"] = "WriteFlashBlock";
    transitions["OnFinalise"] = "FinaliseConfig";
  }
  void onEntry() override {
    task_->resetRetries();
    attempt();
  }

 private:
  void attempt() override {
    bool done = false;
    // A block that fails is not passed over: the next attempt sends the same one again.
    if (task_->writeVerifyBlock(done) != 0) {
      task_->retry();
    } else if (done) {
      // `done` comes with the last block, so no extra pass is needed to find the end.
      log("Flash Write complete");
      task_->postEvent(std::make_shared<const OnFinaliseEvent>());
    } else {
      task_->postEvent(std::make_shared<const OnWriteBlockEvent>());
    }
  }
};

class FinaliseConfigState : public WriteState {
 public:
  explicit FinaliseConfigState(ProgramDBConfigTask* task) : WriteState("FinaliseConfig", task) {
    transitions["OnSleep"] = "Sleep";
  }
  void onEntry() override {
    log("Finalising...");
    task_->resetRetries();
    attempt();
  }

 private:
  void attempt() override {
    // A device CRC that differs from the expected one is traced but is no failure here; the commit
    // stands.
    if (task_->finalise() != 0) {
      task_->retry();
    } else {
      task_->postEvent(std::make_shared<const OnSleepEvent>());
    }
  }
};

class SleepState : public WriteState {
 public:
  using Pause = std::function<void(std::chrono::milliseconds)>;
  // `pause` does the waiting, so the state itself does not depend on a clock.
  SleepState(ProgramDBConfigTask* task, int seconds, Pause pause)
      : WriteState("Sleep", task), seconds_(seconds), pause_(std::move(pause)) {}
  void onEntry() override {
    log("Sleep...");
    // The pause ends before "OnComplete" is posted; with zero seconds it is skipped.
    if (seconds_ > 0) pause_(std::chrono::seconds(seconds_));
    task_->postEvent(std::make_shared<const OnCompleteEvent>(0));
  }

 private:
  const int seconds_;
  const Pause pause_;
};

}  // namespace

WriteProgramDBConfigTask::WriteProgramDBConfigTask(std::shared_ptr<IEndPoint> endPoint,
                                                   IFSMEventObserver* observer,
                                                   std::shared_ptr<ILogger> runtimeLogger,
                                                   std::shared_ptr<ILogger> logger,
                                                   int flashSectorSv, IMemBlock* image,
                                                   int sleepSeconds, int reserved, bool detailed)
    : ProgramDBConfigTask(std::move(endPoint), observer, std::move(runtimeLogger),
                          std::move(logger), flashSectorSv, image, detailed),
      sleepSeconds_(sleepSeconds),
      reserved_(reserved) {
  auto start = std::make_shared<StartWriteConfigState>(this);
  setInitialState(start);
  addState(start);
  addState(std::make_shared<WriteConnectedState>(this));
  addState(std::make_shared<EraseConfigState>(this));
  addState(std::make_shared<WriteFlashBlockState>(this));
  addState(std::make_shared<FinaliseConfigState>(this));
  // The callable holds `this`, so the state must not outlive the task that owns it.
  addState(std::make_shared<SleepState>(this, sleepSeconds_,
                                        [this](std::chrono::milliseconds t) { pause(t); }));
  auto end = std::make_shared<State>("EndWriteConfig");
  addState(end);
  addFinalState(end);
}

int WriteProgramDBConfigTask::execute() {
  trace(TraceLogFile::kInfo, "ProgramDB", "DB write started (sv={:#010x})", flashSectorSv());
  run();
  // Failures reach this point as the recorded result, which decides the closing trace line.
  const int code = result();
  if (code != 0) {
    trace(TraceLogFile::kError, "ProgramDB", "DB write FINISHED WITH ERROR {} ({})", code,
          errorCodeText(code));
  } else {
    trace(TraceLogFile::kInfo, "ProgramDB", "DB write completed ok");
  }
  return code;
}

}  // namespace Pelorvane
