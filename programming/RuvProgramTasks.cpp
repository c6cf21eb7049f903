/*
 * Runs programming jobs as tasks whose execute returns 0 for success or an error code, which is
 * also kept in result_. The base class builds a Programmer and routes its logs; the firmware task
 * loads the files, attaches the end point and runs it. A program event during that run can arm the
 * startup wait early, so that its observer is listening before its own execute begins. The startup
 * wait then receives the report through a promise filled by the observer callback, while it
 * watches for a closed stream and a time limit.
 */
#include "programming/RuvProgramTasks.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "commands/IEndPoint.h"
#include "foundation/CalendarTime.h"
#include "foundation/ErrorReasons.h"
#include "foundation/ILogger.h"
#include "foundation/Tick.h"
#include "nmea/devices/NMEADeviceInfo.h"
#include "programming/ProgramSignals.h"
#include "programming/files/PvnpManager.h"

namespace Pelorvane::BLLayer {
namespace {

// Stands in when programming failed but the programmer's last code is 0, so that a failure is
// never returned as 0.
constexpr int kProgrammingFailed = -3296;
constexpr int kRestartNotSeen = -2990;

}  // namespace

std::string programmingFailureReason(int32_t code) {
  // The closed stream is the port gone, which the user knows as the COM port.
  if (code == PRGERR_PORT_GONE) {
    return "the COM port went away before programming was complete (" + std::to_string(code) + ")";
  }
  return failureReason(code);
}

// A null customer log becomes a null logger, so the tasks log without checking. The clock is
// copied for the programmer and then moved into clock_, so programmer_ has to be declared before
// clock_: members are initialised in declaration order.
RuvProgramTask::RuvProgramTask(std::shared_ptr<IEndPoint> endPoint,
                               std::shared_ptr<ILogger> customerLog,
                               std::shared_ptr<NMEADeviceInfo> device, bool developerToCustomer,
                               ProgrammerTimings timings, ProgrammerClock clock)
    : endPoint_(std::move(endPoint)),
      customerLog_(customerLog ? std::move(customerLog) : makeNullLogger()),
      programmer_(makeProgrammer(timings, clock)),
      device_(std::move(device)),
      developerToCustomer_(developerToCustomer),
      timings_(timings),
      clock_(std::move(clock)) {
  developerLog_ = developerToCustomer_ ? customerLog_ : makeNullLogger();
  programmer_->setDeveloperLogger(developerLog_);
  programmer_->setCustomerLogger(customerLog_);
  programmer_->enableBootloaderUpdate();
}

std::unique_ptr<Programmer> RuvProgramTask::makeProgrammer(const ProgrammerTimings& timings,
                                                          ProgrammerClock clock) {
  return std::make_unique<Programmer>(timings, std::move(clock));
}

// When developer output goes to the customer log, that routing wins and the observer is ignored.
void RuvProgramTask::setProgramObserver(std::shared_ptr<ILogger> log) {
  if (!log || developerToCustomer_) return;
  developerLog_ = std::move(log);
  programmer_->setDeveloperLogger(developerLog_);
}

void RuvProgramTask::setCancelFlag(std::shared_ptr<std::atomic<bool>> flag) {
  programmer_->setCancelFlag(std::move(flag));
}

void RuvProgramTask::setCrcPageSize(int size) {
  programmer_->setCrcPageSize(static_cast<uint32_t>(size));
}

// The listener is held as a plain pointer, and the task registers itself as event sink, so the
// listener must outlive the task and the task must stay at its address.
RuvProgramFirmwareTask::RuvProgramFirmwareTask(std::shared_ptr<IEndPoint> endPoint,
                                               std::shared_ptr<ILogger> customerLog,
                                               std::shared_ptr<NMEADeviceInfo> device,
                                               IProgrammerProgressListener* listener,
                                               std::string firmwarePath, bool developerToCustomer,
                                               ProgrammerTimings timings, ProgrammerClock clock)
    : RuvProgramTask(std::move(endPoint), std::move(customerLog), std::move(device),
                     developerToCustomer, timings, std::move(clock)),
      listener_(listener),
      firmwarePath_(std::move(firmwarePath)) {
  programmer_->setProgressListener(listener_);
  programmer_->setEventSink(this);
}

// programmer_ belongs to the base class and outlives this part of the object. Its thread is
// stopped here, before an event could reach a sink that is already destroyed.
RuvProgramFirmwareTask::~RuvProgramFirmwareTask() { programmer_->stopThread(); }

// The result of arm is not lost here: the wait task keeps it and returns it when its own execute
// calls arm again.
void RuvProgramFirmwareTask::onProgramEvent(const ProgramEvent& event) {
  if (event.kind() == 1 && startupWait_ != nullptr) startupWait_->arm();
}

// Needs a device, which is used without a check. Nothing is caught here, so an exception from a
// step skips the closing log line and leaves result_ as it was.
int RuvProgramFirmwareTask::execute() {
  customerLog_->log("Programming of Main Application has started...");
  CalendarDate date{};
  TimeOfDay time{};
  fileTimeToDateTime(preciseSystemTime(), date, time);
  const PeloHardwareInfo hardware = device_->getHardwareInfo();
  const uint16_t modelId = hardware.getProductModel().getModelId();
  const uint16_t subModelId = hardware.getModelSubId();

  programmer_->loadFirmwareFiles(firmwarePath_);
  // The thread is stopped before the end point is replaced, so no worker is using the old one
  // during the change.
  programmer_->stopThread();
  programmer_->attachEndPoint(endPoint_);
  programmer_->characteriseProductFirmware(date, time, modelId, subModelId);
  const bool programmed = programmer_->programProductFirmware(true);

  result_ = 0;
  if (!programmed) {
    const int32_t last = programmer_->lastResultCode();
    // A last code of -1158 is passed on as it is; a last code of 0 gives -3296.
    result_ = last != 0 ? last : kProgrammingFailed;
  }
  // Only a run that programmed the device is complete; a failed one says so, and why.
  customerLog_->log(
      result_,
      result_ == 0 ? std::string("Programming of Main Application complete")
                   : "Programming of Main Application failed: " + programmingFailureReason(result_),
      "");
  return result_;
}

RuvWaitMainAppStartupTask::RuvWaitMainAppStartupTask(std::shared_ptr<IEndPoint> endPoint,
                                                     std::shared_ptr<ILogger> customerLog,
                                                     std::shared_ptr<NMEADeviceInfo> device,
                                                     bool developerToCustomer,
                                                     ProgrammerTimings timings,
                                                     ProgrammerClock clock)
    : RuvProgramTask(std::move(endPoint), std::move(customerLog), std::move(device),
                     developerToCustomer, timings, std::move(clock)) {}

// The end point holds a plain pointer to this observer, so it must be removed before the object
// goes.
RuvWaitMainAppStartupTask::~RuvWaitMainAppStartupTask() { disarm(); }

// Called from the program event and again from execute. While armed, a further call returns the
// first registration's result and leaves the promise alone, so a report that came in between is
// kept. A failed registration is remembered too, until disarm.
int RuvWaitMainAppStartupTask::arm() {
  std::lock_guard arming(armMutex_);
  if (armed_) return armResult_;
  {
    // The new promise is in place before the observer is registered, because a report may arrive
    // at once. This lock is released before the end point is called, so a callback during
    // registration can take it.
    std::lock_guard lock(channelMutex_);
    channel_ = std::promise<int>();
    report_ = channel_.get_future();
    fulfilled_ = false;
  }
  armResult_ = endPoint_->addUnsolicitedObserver(this);
  armed_ = true;
  return armResult_;
}

// Removes the observer only if its registration succeeded, and clears armed_ either way, so the
// next arm starts with a new promise. Repeated calls do nothing more.
void RuvWaitMainAppStartupTask::disarm() {
  std::lock_guard arming(armMutex_);
  if (armed_ && armResult_ == 0) endPoint_->removeUnsolicitedObserver(this);
  armed_ = false;
}

// Any startup report counts, whatever its content. Later ones are dropped, since setting a promise
// twice throws std::future_error.
void RuvWaitMainAppStartupTask::onStartupStatus(const DecodeStartupStatus_s*) {
  std::lock_guard lock(channelMutex_);
  if (fulfilled_) return;
  fulfilled_ = true;
  channel_.set_value(0);
}

// A registration error is returned without waiting. Every normal exit disarms, which the next run
// needs: the future is moved out here, and only a new arm makes another.
int RuvWaitMainAppStartupTask::execute() {
  if (endPoint_->isStreamClosed()) {
    disarm();  // armed by the programming that came before
    return portGone();
  }
  customerLog_->log("Waiting for Main Application to restart...");
  const int registered = arm();
  result_ = registered;
  if (registered == 0) {
    std::future<int> report;
    {
      // The lock covers only the move. Holding it during the wait would block onStartupStatus,
      // which needs it to deliver the report.
      std::lock_guard lock(channelMutex_);
      report = std::move(report_);
    }
    const uint64_t start = clock_();
    // At least 1 ms, since a pollMs of 0 would make the loop spin.
    const auto look = std::chrono::milliseconds(std::max<uint32_t>(timings_.pollMs, 1));
    for (;;) {
      // Looked at before the stream and the time limit, so a report that is already there wins,
      // and one received since an early arm ends the wait at once.
      if (report.wait_for(look) == std::future_status::ready) {
        result_ = report.get();
        customerLog_->log("Detected Main Application restart");
        std::this_thread::sleep_for(std::chrono::milliseconds(kSettleMs));
        break;
      }
      // The restart itself may take the port away; no report can come over it then.
      if (endPoint_->isStreamClosed()) {
        disarm();
        return portGone();
      }
      // Counted from the start of this wait, not from an earlier arm. With the default 5000 ms and
      // looks of 10 ms, it gives up on the first look at or after 5000 ms.
      if (clock_() - start >= timings_.startupWaitMs) {
        result_ = kRestartNotSeen;
        customerLog_->log(result_, "Main Application restart detection timed-out", "");
        break;
      }
    }
  }
  disarm();
  return result_;
}

// Does not disarm; both callers do so first.
int RuvWaitMainAppStartupTask::portGone() {
  result_ = PRGERR_PORT_GONE;
  customerLog_->log(result_,
                    "The COM port went away before the Main Application restart was seen", "");
  return result_;
}

ConvertProgramDBConfigTask::ConvertProgramDBConfigTask(std::shared_ptr<IEndPoint> endPoint,
                                                       std::shared_ptr<ILogger> customerLog,
                                                       std::shared_ptr<NMEADeviceInfo> device,
                                                       IMemBlock* configuration,
                                                       bool developerToCustomer)
    : RuvProgramTask(std::move(endPoint), std::move(customerLog), std::move(device),
                     developerToCustomer),
      configuration_(configuration) {}

int ConvertProgramDBConfigTask::execute() {
  customerLog_->log("Convert Device Config to format required by new firmware");
  result_ = 0;
  return result_;
}

}  // namespace Pelorvane::BLLayer
