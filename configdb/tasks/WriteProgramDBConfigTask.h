// Writes a configuration image into a device's configuration flash sector: select the sector,
// plan the blocks (checked before anything is erased), erase, write each block with the
// device's verification, finalise against the STM32 CRC of the image, then wait `sleepSeconds`
// for the device to settle. Observers see "OnConnect" (0 of 0), "OnErase" (0 of N), N
// "OnWriteBlock" (1..N of N), "OnFinalise", "OnSleep" (after the wait) and "OnComplete". A write
// that ends early leaves the sector erased or partly written; the image is never changed.
#pragma once

#include "configdb/tasks/ProgramDBConfigTask.h"

namespace Pelorvane {

class WriteProgramDBConfigTask : public ProgramDBConfigTask {
 public:
  WriteProgramDBConfigTask(std::shared_ptr<IEndPoint> endPoint, IFSMEventObserver* observer,
                           std::shared_ptr<ILogger> runtimeLogger, std::shared_ptr<ILogger> logger,
                           int flashSectorSv, IMemBlock* image, int sleepSeconds, int reserved,
                           bool detailed);

  // Runs the machine; 0 or the code that ended it.
  int execute() override;
  const char* name() const override { return "WriteProgramDBConfigTask"; }
  const char* jobText() const override { return "write"; }

  int sleepSeconds() const { return sleepSeconds_; }

 private:
  const int sleepSeconds_;
  [[maybe_unused]] const int reserved_;
};

}  // namespace Pelorvane
