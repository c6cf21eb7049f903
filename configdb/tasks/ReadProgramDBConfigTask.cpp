/*
 * Reads the sector as a chain of states: connect, plan the ranges, then enter ReadFlashBlock once
 * per range until the last is in the image. The states keep no data; plan, image, retry count and
 * result live in the task, and a state moves on by posting an event. A failed step calls retry(),
 * which leads to another attempt() in the same state, while entering a state resets the count.
 */
#include "configdb/tasks/ReadProgramDBConfigTask.h"

#include "foundation/DesktopErr.h"

namespace Pelorvane {
namespace {

class ReadState : public ProgramDBState {
 public:
  // The end state's name must match the final state added in the task's constructor.
  ReadState(std::string name, ProgramDBConfigTask* task)
      : ProgramDBState(std::move(name), task, "EndReadConfig") {}
};

class StartReadConfigState : public ReadState {
 public:
  explicit StartReadConfigState(ProgramDBConfigTask* task) : ReadState("StartReadConfig", task) {
    transitions["OnConnect"] = "ReadConnected";
  }
  void onEntry() override {
    if (task_->endIfPortGone()) return;
    log("Read of Device Config (ProgramDB) has started...");
    task_->resetRetries();
    attempt();
  }

 private:
  void attempt() override { task_->connect(); }
};

class ReadConnectedState : public ReadState {
 public:
  explicit ReadConnectedState(ProgramDBConfigTask* task) : ReadState("ReadConnected", task) {
    transitions["OnReadBlock"] = "ReadFlashBlock";
  }
  void onEntry() override {
    task_->resetRetries();
    // Planned before the event is posted, since the next state reads from the plan.
    task_->planRead();
    task_->postEvent(std::make_shared<const OnReadBlockEvent>());
  }
};

class ReadFlashBlockState : public ReadState {
 public:
  explicit ReadFlashBlockState(ProgramDBConfigTask* task) : ReadState("ReadFlashBlock", task) {
    // Leads back to itself, so onEntry() runs again and gives the next range a fresh retry count.
    transitions["OnReadBlock"] = "ReadFlashBlock";
  }
  void onEntry() override {
    task_->resetRetries();
    readNextBlock();
  }

 private:
  void attempt() override { readNextBlock(); }

  void readNextBlock() {
    try {
      bool done = false;
      const int code = task_->readBlock(done);
      if (code != 0) {
        // Checked before the retry is logged: a closed port ends the task instead.
        if (task_->endIfPortGone()) return;
        task_->getLogger()->log(code, "Read retry (ProgramDB)", "");
        task_->retry();
      } else if (done) {
        // Joins the ranges before completion is announced.
        task_->coalesceImage();
        log("Device database read (ProgramDB) complete");
        task_->postEvent(std::make_shared<const OnCompleteEvent>(0));
      } else {
        task_->postEvent(std::make_shared<const OnReadBlockEvent>());
      }
    } catch (const DesktopErr& e) {
      task_->getLogger()->log(e.code(), "Critical read error occurred = '" + e.message() + "'",
                              "");
      // The code is recorded before the exception leaves the state, so result() reports it.
      task_->setResult(e.code());
      throw;
    }
  }
};

}  // namespace

ReadProgramDBConfigTask::ReadProgramDBConfigTask(std::shared_ptr<IEndPoint> endPoint,
                                                 IFSMEventObserver* observer,
                                                 std::shared_ptr<ILogger> runtimeLogger,
                                                 std::shared_ptr<ILogger> logger,
                                                 int flashSectorSv, IMemBlock* image,
                                                 bool detailed)
    : ProgramDBConfigTask(std::move(endPoint), observer, std::move(runtimeLogger),
                          std::move(logger), flashSectorSv, image, detailed) {
  auto start = std::make_shared<StartReadConfigState>(this);
  setInitialState(start);
  addState(start);
  addState(std::make_shared<ReadConnectedState>(this));
  addState(std::make_shared<ReadFlashBlockState>(this));
  auto end = std::make_shared<State>("EndReadConfig");
  addState(end);
  addFinalState(end);
}

int ReadProgramDBConfigTask::execute() {
  run();
  return result();
}

}  // namespace Pelorvane
