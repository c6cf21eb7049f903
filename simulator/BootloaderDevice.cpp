#include "simulator/BootloaderDevice.h"

#include <thread>

namespace Pelorvane::Simulator {
namespace {

constexpr int32_t kIdleCheckMs = 20;

}  // namespace

BootloaderDevice::BootloaderDevice(const BootPersonality& personality) : core_(personality) {
  core_.setHooks({[this](const Message& request, const BootloaderMemory& memory,
                         std::vector<Message>& out) { answerMainApplication(request, memory, out); },
                  [this](const BootloaderMemory& memory) { onMainApplicationStarted(memory); }});
}

void BootloaderDevice::answerMainApplication(const Message&, const BootloaderMemory&,
                                             std::vector<Message>&) {}

void BootloaderDevice::onMainApplicationStarted(const BootloaderMemory&) {}

BootloaderDevice::~BootloaderDevice() { shutdownBoot(); }

void BootloaderDevice::shutdownBoot() {
  // The device thread first: it is the one that makes the timer.
  shutdown();
  std::unique_ptr<Timer> timer;
  {
    std::lock_guard lock(mutex_);
    timer = std::move(idleTimer_);
  }
  timer.reset();  // joined outside the lock
}

void BootloaderDevice::setPaced(bool paced) {
  std::lock_guard lock(mutex_);
  paced_ = paced;
}

void BootloaderDevice::onTimer() { checkIdle(); }

bool BootloaderDevice::checkIdle() {
  std::vector<Message> out;
  const bool running = core_.checkIdle(out);
  if (!out.empty()) sendMessages(out);
  return running;
}

bool BootloaderDevice::startMainApplication() {
  std::vector<Message> out;
  const bool running = core_.startMainApplication(out);
  if (!out.empty()) sendMessages(out);
  return running;
}


void BootloaderDevice::onMessage(const Message& message) {
  {
    std::lock_guard lock(mutex_);
    // Made here, on the device thread, once the device is whole: a timer started in the
    // constructor would call into a derived device still being built.
    if (!idleTimer_) {
      idleTimer_ =
          std::make_unique<Timer>(nullptr, kIdleCheckMs, static_cast<ITimerObserver*>(this));
    }
  }
  std::vector<Message> out;
  bool unplug = false;
  if (!core_.handle(message, out, unplug)) return;
  if (unplug) {
    hangUp();
    return;
  }
  pace(bdtpFrame(message).size(), out);
  if (!out.empty()) sendMessages(out);
}

void BootloaderDevice::pace(size_t inBytes, const std::vector<Message>& out) {
  bool paced;
  {
    std::lock_guard lock(mutex_);
    paced = paced_;
  }
  if (!paced) return;
  const uint32_t baud = lineBaud();
  if (baud == 0) return;
  size_t bytes = inBytes;
  for (const Message& m : out) bytes += bdtpFrame(m).size();
  // Ten bits a byte: start, eight data bits, stop.
  std::this_thread::sleep_for(std::chrono::microseconds(bytes * 10 * 1000000 / baud));
}

}  // namespace Pelorvane::Simulator
