// The port-independent half of a serial port: baud-rate bookkeeping, observers, statistics and the
// periodic service step. SerialInterfaceSimulatable adds injected input and the listener taps.
// Any thread may call; the bookkeeping has its own small lock.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>

#include "foundation/WaitClock.h"
#include "link/ISerial.h"

namespace DeviceLib {

class SerialInterface : public ISerial {
 public:
  SerialInterface(std::string name, const BaudRateProfile& profile);

  std::string name() const override { return name_; }
  Pelorvane::IDataStats& stats() override { return stats_; }
  int32_t setOption(const char*, void*) override { return 0; }
  const BaudRateProfile& baudRateProfile() const override { return profile_; }
  int32_t setBaudRate(uint32_t baud, int32_t delayMs) override;
  int32_t setActiveBaudRate(uint32_t baud, int32_t delayMs) override;
  int32_t setStoredBaudRate(uint32_t baud) override;
  uint32_t baudRate() const override;
  uint32_t storedBaudRate() const override;
  void restoreStoredBaudRate() override;
  uint8_t rxLoadPeak() const override;
  uint8_t txLoadPeak() const override;
  int32_t addObserver(ISerialObserver* observer) override;
  int32_t removeObserver(ISerialObserver* observer) override;
  void serviceTick(bool closePeriod) override;
  // The statistics half of serviceTick: closes the period when asked and samples the ring fill
  // levels, but never reopens the port, so the thread that reads the line may call it.
  void serviceStatistics(bool closePeriod);

  // For owners that never call serviceTick: the clock closes the statistics periods instead. A
  // period of `period` closes at the first count or query after its end; a line that stayed idle
  // meanwhile closes an empty one too, so the last period reads what the line really carried.
  // Periods are measured on `clock` (it must outlive this object), the steady clock when null.
  void closePeriodsEvery(std::chrono::milliseconds period, Pelorvane::WaitClock* clock = nullptr);
  // Closes the periods that ended by now; any thread. Does nothing unless enabled above.
  void catchUpPeriods();

  // (bytes held, capacity) of the receive and transmit rings; (0, 0) without rings.
  virtual std::pair<uint64_t, uint64_t> rxFill() const { return {0, 0}; }
  virtual std::pair<uint64_t, uint64_t> txFill() const { return {0, 0}; }

 protected:
  Pelorvane::DataStats stats_;

 private:
  struct FillPeak {
    uint8_t current = 0;
    uint8_t last = 0;
    bool sampled = false;
    void sample(std::pair<uint64_t, uint64_t> fill);
    void close();
  };

  const std::string name_;
  const BaudRateProfile profile_;
  mutable std::mutex mutex_;  // guards the fields below; active_ is also read without it
  std::atomic<uint32_t> active_;
  uint32_t stored_;
  bool differs_ = false;
  bool reopenPending_ = false;
  int32_t reopenDelayMs_ = 0;
  FillPeak rxPeak_;
  FillPeak txPeak_;
  std::array<ISerialObserver*, 4> observers_{};

  int64_t periodClockNs() const;

  std::mutex periodMutex_;                                   // closing periods by the clock
  std::atomic<int64_t> periodNs_{0};                         // 0: serviceTick alone closes periods
  std::atomic<int64_t> periodEndNs_{INT64_MAX};              // on the period clock
  std::atomic<Pelorvane::WaitClock*> periodClock_{nullptr};  // null: the steady clock
};

class SerialInterfaceSimulatable : public SerialInterface {
 public:
  using SerialInterface::SerialInterface;
  // Queues bytes as if the device had sent them; bytes that do not fit are dropped. Returns len.
  virtual uint64_t injectReceived(const uint8_t* data, uint64_t len) = 0;
  virtual uint64_t rxFree() const = 0;
  virtual uint64_t rxUsed() const = 0;
  virtual uint64_t txUsed() const = 0;
  virtual void addTxTap(ISerialTap* tap) = 0;
  virtual void removeTxTap(ISerialTap* tap) = 0;
  virtual void addRxTap(ISerialTap* tap) = 0;
  virtual void removeRxTap(ISerialTap* tap) = 0;
};

}  // namespace DeviceLib
