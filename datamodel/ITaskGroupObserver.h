// The outcome of one batch of a task group, told on the group's worker thread. An observer
// serves one batch: the group forgets it once that batch has ended.
#pragma once

namespace Pelorvane::BLLayer {

class ITaskGroupObserver {
 public:
  virtual ~ITaskGroupObserver() = default;
  // Every task of the batch returned 0.
  virtual void onGroupCompleted() = 0;
  // The first failing task: its name() and its non-zero code; the tasks behind it are discarded.
  virtual void onGroupError(const char* taskName, int code) = 0;
  // The group was stopped while tasks were still queued.
  virtual void onGroupStopped() {}
};

}  // namespace Pelorvane::BLLayer
