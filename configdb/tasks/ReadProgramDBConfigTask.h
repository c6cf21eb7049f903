// Reads a device's configuration flash sector into a memory image: select the sector, plan one
// range per block capacity, read each range (a reply for another address or of another length is
// a failed attempt), then coalesce the image. Observers see "OnConnect" (0 of N), N
// "OnReadBlock" (1..N of N) and "OnComplete" with the result; the image is whole only when
// "OnComplete" carried 0.
#pragma once

#include "configdb/tasks/ProgramDBConfigTask.h"

namespace Pelorvane {

class ReadProgramDBConfigTask : public ProgramDBConfigTask {
 public:
  ReadProgramDBConfigTask(std::shared_ptr<IEndPoint> endPoint, IFSMEventObserver* observer,
                          std::shared_ptr<ILogger> runtimeLogger, std::shared_ptr<ILogger> logger,
                          int flashSectorSv, IMemBlock* image, bool detailed);

  // Runs the machine; 0 or the code that ended it.
  int execute() override;
  const char* name() const override { return "ReadProgramDBConfigTask"; }
  const char* jobText() const override { return "read"; }
};

}  // namespace Pelorvane
