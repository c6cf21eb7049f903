// The runtime's task scheduler: one worker task ("RuntimeTaskScheduler", up to 30 items) that
// asks nodes behind the gateway for their hardware information, one at a time, and stores the
// answers in the device-information map. Requests come from any thread; the items block only the
// task's thread. The serial connection starts it when a port opens and stops it on close; items
// queued at a stop run after the next start.
#pragma once

#include <cstdint>

#include "link/ITaskCommand.h"
#include "link/Task.h"

namespace Pelorvane {

class INmeaDeviceInfoMap;
class IRuntime;

class ITaskScheduler {
 public:
  virtual ~ITaskScheduler() = default;
  virtual int start() = 0;
  // Joins the task's thread; queued requests stay.
  virtual int stop() = 0;
  // False when 30 requests are pending.
  virtual bool requestHardwareInfo(uint64_t name, uint8_t address, INmeaDeviceInfoMap* map) = 0;
};

// Asks one node for its hardware information and hands the answer and its code to the map.
class GetHardWareInfoTask : public ITaskCommand {
 public:
  GetHardWareInfoTask(IRuntime* runtime, uint64_t name, uint8_t address, INmeaDeviceInfoMap* map)
      : runtime_(runtime), name_(name), address_(address), map_(map) {}
  // Always 0: a failed command is the map's to judge.
  int execute() override;
  const char* name() const override { return "GetHardWareInfoTask"; }

 private:
  IRuntime* runtime_;
  uint64_t name_;
  uint8_t address_;
  INmeaDeviceInfoMap* map_;
};

class TaskScheduler : public ITaskScheduler {
 public:
  static constexpr std::size_t kCapacity = 30;

  // The runtime outlives the scheduler. The thread starts parked.
  TaskScheduler(IRuntime* runtime, const char* name);
  int start() override { return task_.start(); }
  int stop() override { return task_.stop(); }
  bool requestHardwareInfo(uint64_t name, uint8_t address, INmeaDeviceInfoMap* map) override;
  const ITaskInfo& info() const { return task_; }

 private:
  IRuntime* runtime_;
  Task task_;
};

}  // namespace Pelorvane
