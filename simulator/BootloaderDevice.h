// A device with a bootloader on the far side of a pseudo-terminal: the bootloader of
// BootloaderCore.h on a line of its own. A main application that is valid starts once no request
// came for a second, as the core says (by the device's clock, which a test may replace;
// checkIdle() looks at once). Answers go out on the device's thread; everything else may be
// called from any thread.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "foundation/Timer.h"
#include "simulator/BootloaderCore.h"
#include "simulator/RuvDevice.h"

namespace Pelorvane::Simulator {

class BootloaderDevice : public RuvDevice, private Timer::ITimerObserver {
 public:
  static constexpr uint16_t kBootloaderModelId = BootloaderCore::kBootloaderModelId;
  static constexpr uint64_t kIdleStartMs = BootloaderCore::kIdleStartMs;

  explicit BootloaderDevice(const BootPersonality& personality);
  ~BootloaderDevice() override;

  // The cable is pulled when a request meets the condition, before it is answered (once); the
  // device keeps its memories and what it runs for a replug().
  void unplugOn(std::function<bool(const BootRequestRecord&)> condition) {
    core_.unplugOn(std::move(condition));
  }

  void unplugOnApplicationRequest(std::function<bool(const Message&)> condition) {
    core_.unplugOnApplicationRequest(std::move(condition));
  }
  void withholdNextStartupReport() { core_.withholdNextStartupReport(); }

  void addFault(const BootFaultRule& rule) { core_.addFault(rule); }
  void clearFaults() { core_.clearFaults(); }
  // Under the device's lock.
  void withMemory(const std::function<void(BootloaderMemory&)>& use) { core_.withMemory(use); }
  void setClock(std::function<uint64_t()> msClock) { core_.setClock(std::move(msClock)); }
  // Waits out the line's pace (at the rate the port set) before each answer.
  void setPaced(bool paced);

  // Starts a valid main application when no request came for kIdleStartMs; true when the main
  // application runs afterwards.
  bool checkIdle();
  // Starts a valid main application now, as at power-up; true when it runs afterwards.
  bool startMainApplication();
  bool inMainApplication() const { return core_.inMainApplication(); }

  std::vector<BootRequestRecord> requests() const { return core_.requests(); }
  size_t requestCount(BootRequest request) const { return core_.requestCount(request); }
  void clearRequests() { core_.clearRequests(); }
  // Codec requests that did not unscramble into a request this device knows.
  size_t garbledRequests() const { return core_.garbledRequests(); }

 protected:
  void onMessage(const Message& message) override;
  // Requests other than the bootloader's while the main application runs, under the device's
  // lock; what the application answers goes to `out`.
  virtual void answerMainApplication(const Message& request, const BootloaderMemory& memory,
                                     std::vector<Message>& out);
  // The main application has just started (under the device's lock).
  virtual void onMainApplicationStarted(const BootloaderMemory& memory);
  // Stops the device thread and the start-up timer; a derived destructor calls it first, so
  // neither calls into a half-destroyed device.
  void shutdownBoot();

 private:
  void onTimer() override;
  void pace(size_t inBytes, const std::vector<Message>& out);

  BootloaderCore core_;
  std::mutex mutex_;  // the pace flag and the timer
  bool paced_ = false;
  std::unique_ptr<Timer> idleTimer_;
};

}  // namespace Pelorvane::Simulator
