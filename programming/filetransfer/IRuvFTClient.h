// Pushing one whole file to one device: the face the firmware controller holds.
#pragma once

#include <memory>
#include <string>

namespace Pelorvane {

class IFSMEventObserver;
class ILoggerAdvanced;
class NMEADeviceInfo;

class IRuvFTClient {
 public:
  virtual ~IRuvFTClient() = default;
  // Checks the file and the target and starts the transfer on the client's worker; returns at
  // once. False (with the reason in the logger) when the file is missing or empty, its name does
  // not fit the transfer, there is no link, or a transfer is still running. The observer (may be
  // null) gets the progress and exactly one completion of a started transfer.
  virtual bool transfer(std::shared_ptr<ILoggerAdvanced> logger, IFSMEventObserver* observer,
                        const std::string& path, std::shared_ptr<const NMEADeviceInfo> target) = 0;
  // Asks the running transfer to end (any thread); it ends with -485 at its next check.
  virtual void cancel() = 0;
  // True from a started transfer until its worker has finished.
  virtual bool isBusy() const = 0;
};

}  // namespace Pelorvane
