// The work item of a task queue and the start/stop/post interface that task queues share
// (the runtime's task scheduler here, the task groups of the data model).
#pragma once

namespace Pelorvane {

class ITaskCommand {
 public:
  virtual ~ITaskCommand() = default;
  // Does the job on the calling thread: 0, or a negative error code; may throw.
  virtual int execute() = 0;
  // A static text naming the task (its class name).
  virtual const char* name() const = 0;
};

class IActiveObject {
 public:
  virtual ~IActiveObject() = default;
  virtual int start() = 0;
  virtual int stop() = 0;
  // Hands the item over; the interface's own body refuses it.
  virtual bool post(ITaskCommand*) { return false; }
};

}  // namespace Pelorvane
