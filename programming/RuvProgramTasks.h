// The firmware-update tasks of a task group that belong to programming: program the product
// firmware through the bootloader, wait for the restarted main application's start-up report,
// and convert the configuration read before programming for the new firmware. Each task makes
// its own programmer; execute runs on the task group's worker, the start-up report arrives on
// the device link's receive thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <string>

#include "commands/IUnsolicitedObserver.h"
#include "link/ITaskCommand.h"
#include "programming/Programmer.h"
#include "programming/ProgrammerTimings.h"

namespace Pelorvane {

class IEndPoint;
class ILogger;
class IMemBlock;
class NMEADeviceInfo;

namespace BLLayer {

// Why a programming run ended with `code`, as it reads inside a sentence: the port's loss named
// as such, any other code by its meaning ("" for 0).
std::string programmingFailureReason(int32_t code);

class RuvProgramTask : public ITaskCommand {
 public:
  // An empty customer log discards; with developerToCustomer the programmer's developer texts go
  // to the customer log as well. The programmer measures its limits on `clock`.
  RuvProgramTask(std::shared_ptr<IEndPoint> endPoint, std::shared_ptr<ILogger> customerLog,
                 std::shared_ptr<NMEADeviceInfo> device, bool developerToCustomer,
                 ProgrammerTimings timings = {},
                 ProgrammerClock clock = processProgrammerClock());

  // The developer log, unless the developer texts already go to the customer log.
  void setProgramObserver(std::shared_ptr<ILogger> log);
  void setCancelFlag(std::shared_ptr<std::atomic<bool>> flag);
  void setCrcPageSize(int size);
  virtual int resultCode() const { return result_; }
  virtual int secondValue() const { return 0; }
  Programmer& programmer() { return *programmer_; }

 protected:
  static std::unique_ptr<Programmer> makeProgrammer(const ProgrammerTimings& timings,
                                                    ProgrammerClock clock);

  std::shared_ptr<IEndPoint> endPoint_;
  std::shared_ptr<ILogger> customerLog_;
  std::shared_ptr<ILogger> developerLog_;
  std::unique_ptr<Programmer> programmer_;
  std::shared_ptr<NMEADeviceInfo> device_;
  bool developerToCustomer_;
  int result_ = 0;
  ProgrammerTimings timings_;
  ProgrammerClock clock_;
};

class RuvWaitMainAppStartupTask : public RuvProgramTask, public IUnsolicitedObserver {
 public:
  static constexpr int kSettleMs = 500;

  RuvWaitMainAppStartupTask(std::shared_ptr<IEndPoint> endPoint,
                            std::shared_ptr<ILogger> customerLog,
                            std::shared_ptr<NMEADeviceInfo> device, bool developerToCustomer,
                            ProgrammerTimings timings = {},
                            ProgrammerClock clock = processProgrammerClock());
  // Leaves the end point when still registered.
  ~RuvWaitMainAppStartupTask() override;

  // A fresh channel and the registration on the end point, ahead of the wait, so that a report
  // of a main application that starts before execute is not missed. The registration's code; a
  // second call while armed changes nothing.
  int arm();
  // Waits for the report, measured on the clock, and ends at once, with -2987, when the port
  // goes: a device cut off cannot report.
  int execute() override;
  const char* name() const override { return "RuvWaitMainAppStartupTask"; }

  void onUnsolicitedError(int) override {}
  // Fulfils the channel with 0; a further report while it is fulfilled is absorbed.
  void onStartupStatus(const DecodeStartupStatus_s* record) override;

 private:
  void disarm();
  // Tells the user that the port went, and why the wait ended; -2987.
  int portGone();

  // Held by arm and disarm, never by the report: the end point's dispatcher lock is taken
  // inside it, and the report arrives under that lock.
  std::mutex armMutex_;
  bool armed_ = false;
  int armResult_ = 0;
  std::mutex channelMutex_;
  std::promise<int> channel_;
  std::future<int> report_;
  bool fulfilled_ = false;
};

class RuvProgramFirmwareTask : public RuvProgramTask, private IProgramEventSink {
 public:
  RuvProgramFirmwareTask(std::shared_ptr<IEndPoint> endPoint, std::shared_ptr<ILogger> customerLog,
                         std::shared_ptr<NMEADeviceInfo> device,
                         IProgrammerProgressListener* listener, std::string firmwarePath,
                         bool developerToCustomer, ProgrammerTimings timings = {},
                         ProgrammerClock clock = processProgrammerClock());
  // The programmer's worker calls this task as its event sink, so it must have ended before
  // this object starts coming apart.
  ~RuvProgramFirmwareTask() override;

  // The wait task of the same chain, armed when the programming sequence finishes (on the
  // programmer's worker, before the device can restart); not owned, it must outlive this task's
  // execute (the group runs it later).
  void setStartupWait(RuvWaitMainAppStartupTask* wait) { startupWait_ = wait; }
  int execute() override;
  const char* name() const override { return "RuvProgramFirmwareTask"; }

 private:
  void onProgramEvent(const ProgramEvent& event) override;

  IProgrammerProgressListener* listener_;
  std::string firmwarePath_;
  RuvWaitMainAppStartupTask* startupWait_ = nullptr;
};

// Between the start-up wait and the configuration write of a chain that carries the
// configuration over. Every firmware so far reads the layout of the one before, so the image
// read before programming is written back as it is; the image is the caller's and is left
// untouched.
class ConvertProgramDBConfigTask : public RuvProgramTask {
 public:
  ConvertProgramDBConfigTask(std::shared_ptr<IEndPoint> endPoint,
                             std::shared_ptr<ILogger> customerLog,
                             std::shared_ptr<NMEADeviceInfo> device, IMemBlock* configuration,
                             bool developerToCustomer);

  int execute() override;
  const char* name() const override { return "ConvertProgramDBConfigTask"; }

 private:
  [[maybe_unused]] IMemBlock* configuration_;
};

}  // namespace BLLayer
}  // namespace Pelorvane
