// How long one attempt of a command waits for its reply: the command's base time-out scaled by
// the serial link's baud rate and, for a node behind the gateway, extended by a share that grows
// with the NMEA 2000 bus load. A connection owns one local and one remote policy; end points hold
// them by pointer. Values are relaxed atomics: any thread may set or read them, and a command
// started during a change may use the previous value.
#pragma once

#include <atomic>
#include <cstdint>

namespace Pelorvane {

class CommandTimeout {
 public:
  CommandTimeout() { setBaudRate(kInitialBaudRate); }
  virtual ~CommandTimeout() = default;
  CommandTimeout(const CommandTimeout&) = delete;
  CommandTimeout& operator=(const CommandTimeout&) = delete;

  // The wait of one attempt for a base time-out, in milliseconds (u32 arithmetic).
  virtual uint32_t timeoutFor(uint32_t /*baseMs*/) const { return 0; }

  // 0 means the port is closed (factor 1).
  void setBaudRate(uint32_t baud);
  uint32_t baudRate() const { return baud_.load(std::memory_order_relaxed); }
  uint32_t baudFactor() const { return factor_.load(std::memory_order_relaxed); }

  static uint32_t baudFactorFor(uint32_t baud);

 private:
  static constexpr uint32_t kInitialBaudRate = 4800;

  std::atomic<uint32_t> baud_{0};
  std::atomic<uint32_t> factor_{1};
};

// The local gateway's policy: base x baud factor.
class LocalCommandTimeout : public CommandTimeout {
 public:
  uint32_t timeoutFor(uint32_t baseMs) const override { return baseMs * baudFactor(); }
};

// Nodes behind the gateway: base x baud factor + base x bus-load addition.
class RemoteCommandTimeout : public CommandTimeout {
 public:
  RemoteCommandTimeout() { setBusLoadPercent(0); }

  uint32_t timeoutFor(uint32_t baseMs) const override {
    return baseMs * baudFactor() + baseMs * busLoadAddition();
  }
  virtual void setBusLoadPercent(uint32_t percent);
  uint32_t busLoadPercent() const { return load_.load(std::memory_order_relaxed); }
  uint32_t busLoadAddition() const { return addition_.load(std::memory_order_relaxed); }

  static uint32_t busLoadAdditionFor(uint32_t percent);

 private:
  std::atomic<uint32_t> load_{0};
  std::atomic<uint32_t> addition_{1};
};

}  // namespace Pelorvane
