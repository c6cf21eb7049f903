// A named first-in-first-out queue of device jobs, run one at a time on a worker thread of the
// group's own (named after the group). Jobs queued together form a batch: the first job that
// fails ends it, the jobs behind it are discarded unrun, and each observer of the batch hears
// exactly one outcome (completed, error with the job's name and code, or stopped). The group
// stays running for the next batch.
// addTask, clear, isBusy and addObserver may be called from any thread, also from a job or an
// observer; start and stop from any thread but the worker's own. stop blocks until the job that
// runs has returned. Jobs and observers run on the worker with no lock of the group held.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "datamodel/ITaskGroupObserver.h"
#include "link/ITaskCommand.h"

namespace Pelorvane::BLLayer {

class TaskGroup : public IActiveObject {
 public:
  // `name` must outlive the group. With `ownsTasks` the group deletes every task it ran or
  // discarded; otherwise tasks stay the caller's.
  TaskGroup(const char* name, bool ownsTasks);
  // Stops the group, then drops what is still queued.
  ~TaskGroup() override;
  TaskGroup(const TaskGroup&) = delete;
  TaskGroup& operator=(const TaskGroup&) = delete;

  // Starts the worker; queued tasks run at once. -1, and nothing changes, while a worker from an
  // earlier start has not been joined by stop.
  int start() override;
  // Ends the worker after the task that runs; queued tasks are discarded and the batch's
  // observers told it stopped. Returns 0. A stopped group can be started again.
  int stop() override;
  // Appends a task (it joins a batch that is running); always true. An owning group owns it now.
  virtual bool addTask(ITaskCommand* task);
  // Drops the queued tasks, none told; the task that runs is not affected.
  void clear();
  // A task runs or waits, and the worker is there to run it.
  bool isBusy() const;
  // For the next batch to end; duplicates are told twice.
  void addObserver(ITaskGroupObserver* observer);

  const char* name() const { return name_; }
  // Between start and stop.
  bool isRunning() const { return running_; }

 private:
  void workerLoop();
  void runBatch();
  int runTask(ITaskCommand& task);
  void release(ITaskCommand* task);
  std::vector<ITaskGroupObserver*> copyObservers();

  const char* const name_;
  const bool ownsTasks_;
  mutable std::mutex queueMutex_;  // queue_, observers_, clearing running_
  std::deque<ITaskCommand*> queue_;
  std::vector<ITaskGroupObserver*> observers_;
  std::condition_variable queued_;
  std::mutex controlMutex_;  // start and stop, and worker_
  std::thread worker_;
  std::atomic<bool> attached_{false};  // worker_ started and not yet joined
  std::atomic<bool> busy_{false};
  std::atomic<bool> running_{false};
};

}  // namespace Pelorvane::BLLayer
