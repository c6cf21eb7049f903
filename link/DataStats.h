// Byte counters of a serial port with a closed-period history, and the load percentages derived
// from them. Counters grow atomically from the port's threads without a lock; each item's history
// has a small lock of its own, so any thread may read totals while another closes a period.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

namespace Pelorvane {

class IDataStatsItem {
 public:
  virtual uint64_t total() const = 0;
  virtual uint32_t lastDelta() const = 0;
  virtual void add(int32_t n) = 0;

 protected:
  ~IDataStatsItem() = default;
};

class DataStatsItem : public IDataStatsItem {
 public:
  // All closed periods plus what was counted since the last one.
  uint64_t total() const override;
  uint32_t lastDelta() const override;
  void add(int32_t n) override { count_.fetch_add(n, std::memory_order_relaxed); }

  void reset();
  void closePeriod();

 private:
  std::atomic<int32_t> count_{0};
  mutable std::mutex mutex_;  // the history below
  uint32_t snapshot_ = 0;
  uint64_t total_ = 0;
  uint32_t lastDelta_ = 0;
};

class IDataStats {
 public:
  virtual ~IDataStats() = default;
  virtual bool isEnabled() const = 0;
  virtual void reset() = 0;
  virtual void update(bool closePeriod) = 0;
  // Bytes of the last closed period as a percent of `capacity` (rounded, at most 100).
  virtual uint8_t rxLoadPercent(uint32_t capacity) const = 0;
  virtual uint8_t txLoadPercent(uint32_t capacity) const = 0;
  virtual IDataStatsItem& rxBytes() = 0;
  virtual IDataStatsItem& txBytes() = 0;
  virtual IDataStatsItem& rxDropped() = 0;
  virtual IDataStatsItem& txDropped() = 0;
};

class DataStats : public IDataStats {
 public:
  enum Item { kRxBytes = 0, kRxDropped = 1, kTxBytes = 2, kTxDropped = 3, kItemCount = 8 };

  bool isEnabled() const override { return enabled_.load(std::memory_order_relaxed); }
  void setEnabled(bool enabled) { enabled_ = enabled; }
  void reset() override;
  void update(bool closePeriod) override;
  uint8_t rxLoadPercent(uint32_t capacity) const override;
  uint8_t txLoadPercent(uint32_t capacity) const override;
  IDataStatsItem& rxBytes() override { return items_[kRxBytes]; }
  IDataStatsItem& txBytes() override { return items_[kTxBytes]; }
  IDataStatsItem& rxDropped() override { return items_[kRxDropped]; }
  IDataStatsItem& txDropped() override { return items_[kTxDropped]; }
  DataStatsItem& item(int index) { return items_[index]; }

 private:
  std::atomic<bool> enabled_{false};
  std::array<DataStatsItem, kItemCount> items_;
};

// The load formula shared by both directions: (delta * 100 + capacity / 2) / capacity, capped.
uint8_t loadPercent(uint32_t delta, uint32_t capacity);

}  // namespace Pelorvane
