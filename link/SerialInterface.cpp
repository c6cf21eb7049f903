/*
 * Keeps the state of a serial port that does not depend on the platform. Setting a rate just
 * records it and marks a reopening; a later service tick counts down the delay, opens the port
 * again and tells the observers. Statistics periods close either through that tick or, when
 * enabled, by a clock checked on use. Calls to the port and to observers are made outside the
 * bookkeeping lock, and where both locks are needed the period lock is taken first.
 */
#include "link/SerialInterface.h"

#include <algorithm>
#include <cstdlib>

#include "foundation/ZVRErrorCode.h"

namespace DeviceLib {

namespace {
constexpr uint32_t kMinBaud = 300;
constexpr int32_t kServiceStepMs = 100;

int64_t steadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace

bool BaudRateProfile::supports(int32_t baud) const {
  // Bit i of the mask belongs to entry i of the rate table; a rate outside the table is
  // unsupported.
  for (int bit = 0; bit < 8; ++bit) {
    if (kRates[bit] == baud) return (mask_ >> bit) & 1;
  }
  return false;
}

int32_t autobaudRate(uint32_t baud) {
  static constexpr int32_t kStandard[] = {1200,  2400,  4800,   9600,  19200,
                                          38400, 57600, 115200, 230400};
  if (baud == 0) return 0;
  // Whole division twice finds the rate that a whole divisor really yields. 9500 gives divisor
  // 1552 and a real rate of 9501, which is 99 from 9600 and so returns 9600.
  const uint32_t divisor = 14745600 / baud;
  if (divisor == 0) return 0;
  const int32_t real = static_cast<int32_t>(14745600 / divisor);
  if (real < 300) return 0;
  int32_t nearest = kStandard[0];
  for (int32_t rate : kStandard) {
    if (std::abs(rate - real) < std::abs(nearest - real)) nearest = rate;
  }
  // Accepts less than an eighth of deviation. A request for 14000 really yields 14003, 4403 away
  // from 9600 where 1200 is the limit, so the result is 0.
  return std::abs(nearest - real) < nearest / 8 ? nearest : 0;
}

SerialInterface::SerialInterface(std::string name, const BaudRateProfile& profile)
    : name_(std::move(name)),
      profile_(profile),
      active_(static_cast<uint32_t>(profile.defaultBaud())),
      stored_(static_cast<uint32_t>(profile.defaultBaud())) {}

int32_t SerialInterface::setBaudRate(uint32_t baud, int32_t delayMs) {
  if (baud < kMinBaud) return Pelorvane::ZVR_BAUD_TOO_LOW;
  // A closed port takes the new rate when it opens; reopening it later would flush what arrived.
  const bool open = isOpen();
  std::lock_guard lock(mutex_);
  stored_ = baud;
  differs_ = false;
  // An unchanged rate leaves a reopening that is already pending, and its delay, as they are.
  if (baud != active_) {
    active_ = baud;
    reopenDelayMs_ = delayMs;
    reopenPending_ = open;
  }
  return 0;
}

int32_t SerialInterface::setActiveBaudRate(uint32_t baud, int32_t delayMs) {
  if (baud < kMinBaud) return Pelorvane::ZVR_BAUD_TOO_LOW;
  const bool open = isOpen();
  std::lock_guard lock(mutex_);
  // Nothing to reopen here; the flag is worked out afresh so that restoreStoredBaudRate knows
  // whether there is a rate to go back to.
  if (baud == active_) {
    differs_ = active_ != stored_;
  } else {
    active_ = baud;
    reopenDelayMs_ = delayMs;
    differs_ = baud != stored_;
    reopenPending_ = open;
  }
  return 0;
}

int32_t SerialInterface::setStoredBaudRate(uint32_t baud) {
  if (baud < kMinBaud) return Pelorvane::ZVR_BAUD_TOO_LOW;
  std::lock_guard lock(mutex_);
  stored_ = baud;
  // The port goes on at its active rate; the difference is just noted for a later restore.
  differs_ = active_ != baud;
  return 0;
}

// Read after every received block, so it takes no lock.
[[gnu::hot]] uint32_t SerialInterface::baudRate() const {
  return active_.load(std::memory_order_relaxed);
}

uint32_t SerialInterface::storedBaudRate() const {
  std::lock_guard lock(mutex_);
  return stored_;
}

void SerialInterface::restoreStoredBaudRate() {
  uint32_t stored;
  {
    std::lock_guard lock(mutex_);
    if (!differs_) return;
    stored = stored_;
  }
  // Called after the lock is released, because setBaudRate takes the same non-recursive mutex.
  // With delay 0 an open port is reopened on the next service tick.
  setBaudRate(stored, 0);
}

uint8_t SerialInterface::rxLoadPeak() const {
  std::lock_guard lock(mutex_);
  return rxPeak_.last;
}

uint8_t SerialInterface::txLoadPeak() const {
  std::lock_guard lock(mutex_);
  return txPeak_.last;
}

int32_t SerialInterface::addObserver(ISerialObserver* observer) {
  std::lock_guard lock(mutex_);
  if (std::find(observers_.begin(), observers_.end(), observer) != observers_.end()) {
    return Pelorvane::ZVR_OBSERVER_DUPLICATE;
  }
  // A null entry is a free slot, so removing an observer leaves the others where they are.
  auto slot = std::find(observers_.begin(), observers_.end(), nullptr);
  if (slot != observers_.end()) *slot = observer;
  return 0;
}

int32_t SerialInterface::removeObserver(ISerialObserver* observer) {
  std::lock_guard lock(mutex_);
  auto slot = std::find(observers_.begin(), observers_.end(), observer);
  if (slot != observers_.end() && observer != nullptr) *slot = nullptr;
  return 0;
}

void SerialInterface::FillPeak::sample(std::pair<uint64_t, uint64_t> fill) {
  // A capacity of 0 means there is no ring: no sample is taken, and the division is avoided. 300
  // of 400 bytes count as 75 percent.
  if (fill.second == 0) return;
  const uint64_t percent = std::min<uint64_t>(100, fill.first * 100 / fill.second);
  current = std::max(current, static_cast<uint8_t>(percent));
  sampled = true;
}

void SerialInterface::FillPeak::close() {
  // The getters read `last`, so a reported peak stays put while the next period collects its own.
  last = sampled ? current : 0;
  current = 0;
  sampled = false;
}

void SerialInterface::serviceStatistics(bool closePeriod) {
  stats_.update(closePeriod);
  const auto rx = rxFill();
  const auto tx = txFill();
  std::lock_guard lock(mutex_);
  // Sampled before closing, so the fill level at the end of a period still counts in that period.
  rxPeak_.sample(rx);
  txPeak_.sample(tx);
  if (closePeriod) {
    rxPeak_.close();
    txPeak_.close();
  }
}

int64_t SerialInterface::periodClockNs() const {
  Pelorvane::WaitClock* clock = periodClock_.load(std::memory_order_relaxed);
  if (clock == nullptr) return steadyNs();
  return std::chrono::duration_cast<std::chrono::nanoseconds>(clock->now().time_since_epoch())
      .count();
}

void SerialInterface::closePeriodsEvery(std::chrono::milliseconds period,
                                        Pelorvane::WaitClock* clock) {
  std::lock_guard lock(periodMutex_);
  // Stored before the end is worked out, since periodClockNs reads it; otherwise the end would be
  // measured on the former clock.
  periodClock_ = clock;
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(period).count();
  periodNs_ = ns;
  // With no period the end lies at the maximum, so the quick test in catchUpPeriods returns at
  // once.
  periodEndNs_ = ns > 0 ? periodClockNs() + ns : INT64_MAX;
}

[[gnu::hot]] void SerialInterface::catchUpPeriods() {
  // Read on every received block: one clock reading and a compare while a period runs.
  const int64_t now = periodClockNs();
  if (now < periodEndNs_.load(std::memory_order_relaxed)) return;
  std::lock_guard lock(periodMutex_);
  const int64_t period = periodNs_;
  const int64_t end = periodEndNs_;
  // Tested again under the lock: another thread may have closed the period, or switched periods
  // off, since the first look.
  if (period <= 0 || now < end) return;
  // With a period of 1000, an end at 5000 and the time now 7300, idle is 2. The ended period is
  // closed, then one empty one stands for both idle periods, and the next end is 8000, still on
  // the original grid.
  const int64_t idle = (now - end) / period;  // whole periods since the one that just ended
  serviceStatistics(true);
  if (idle > 0) serviceStatistics(true);
  periodEndNs_ = end + (idle + 1) * period;
}

void SerialInterface::serviceTick(bool closePeriod) {
  serviceStatistics(closePeriod);
  bool reopen = false;
  {
    std::lock_guard lock(mutex_);
    if (reopenPending_) {
      // Each tick counts as 100 ms: a delay of 250 leaves 150, then 50, and the third tick
      // reopens.
      reopenDelayMs_ -= kServiceStepMs;
      if (reopenDelayMs_ > 0) return;
      reopenDelayMs_ = 0;
      reopenPending_ = false;
      reopen = active_ != 0;
    }
  }
  // A port closed during the delay stays closed.
  if (!reopen || !isOpen()) return;
  const int32_t result = open();
  std::array<ISerialObserver*, 4> observers;
  {
    std::lock_guard lock(mutex_);
    // Copied so that the callbacks run without the lock and may add or remove observers. They are
    // told the result even when opening failed.
    observers = observers_;
  }
  for (ISerialObserver* observer : observers) {
    if (observer != nullptr) observer->onSerialEvent(this, result, ISerialObserver::kPortReopened);
  }
}

}  // namespace DeviceLib
