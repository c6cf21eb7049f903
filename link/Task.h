// A bounded first-in-first-out queue of work items run one at a time on the task's own
// PeloThread, which parks while the queue is empty. Any thread may post and read the counters;
// items run on the task thread only. The destructor stops the thread (an item in hand finishes).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/ILogger.h"
#include "foundation/PeloMutex.h"
#include "link/ITaskCommand.h"
#include "link/PeloThread.h"

namespace Pelorvane {

class ITaskInfo {
 public:
  virtual ~ITaskInfo() = default;
  virtual bool hasPendingWork() const = 0;
  virtual uint64_t pendingCount() const = 0;
  virtual uint64_t postedCount() const = 0;
  virtual uint64_t takenCount() const = 0;
  virtual uint64_t totalRunTimeMs() const = 0;
  virtual std::string currentTaskName() const = 0;
  // The item running counts as queued until it has finished.
  virtual bool isQueued(const ITaskCommand* item) const = 0;
};

class Task : public IActiveObject, public ITaskInfo, public IPeloThreadObserver {
 public:
  // `logger` (may be null, not owned) hears "TaskStart"/"TaskEnd"; with `ownsItems` the task
  // deletes every item it ran, refused or still holds at destruction. The thread starts parked.
  Task(ILogger* logger, const char* name, bool ownsItems, std::size_t capacity);
  ~Task() override;

  int start() override;
  // Joins the thread; queued items stay and run after the next start().
  int stop() override;
  // False for a null item or a full ring (the item is then deleted when the task owns items).
  bool post(ITaskCommand* item) override;

  bool hasPendingWork() const override;
  uint64_t pendingCount() const override;
  uint64_t postedCount() const override;
  uint64_t takenCount() const override;
  uint64_t totalRunTimeMs() const override;
  std::string currentTaskName() const override;
  bool isQueued(const ITaskCommand* item) const override;

  int threadRunLoop() override;
  int threadRunLoopResume() override;

 private:
  int runItem(ITaskCommand* item);

  ILogger* logger_;
  const char* name_;
  const bool ownsItems_;
  const std::size_t capacity_;
  mutable DeviceLib::PeloMutex ringMutex_{"Task"};  // the ring, counters and current name
  std::vector<ITaskCommand*> ring_;
  std::size_t readIndex_ = 0;
  std::size_t writeIndex_ = 0;
  uint64_t taken_ = 0;
  uint64_t posted_ = 0;
  uint64_t totalRunTimeMs_ = 0;
  std::string currentName_;
  std::atomic<bool> resumed_{false};
  std::unique_ptr<PeloThread> thread_;
};

}  // namespace Pelorvane
