/*
 * Turns running 32-bit byte counters into totals, period deltas and load percentages. Closing a
 * period moves the count since the snapshot into the total.
 */
#include "link/DataStats.h"

namespace Pelorvane {

uint64_t DataStatsItem::total() const {
  std::lock_guard lock(mutex_);
  // Unsigned subtraction survives a counter wrap: snapshot 4294967290 and count 10 give 16. It
  // holds for fewer than 2^32 bytes per period.
  const uint32_t open = static_cast<uint32_t>(count_.load(std::memory_order_relaxed)) - snapshot_;
  return total_ + open;
}

uint32_t DataStatsItem::lastDelta() const {
  std::lock_guard lock(mutex_);
  return lastDelta_;
}

void DataStatsItem::reset() {
  std::lock_guard lock(mutex_);
  // Moving the snapshot instead of zeroing the counter keeps a concurrent add() from being lost.
  snapshot_ = static_cast<uint32_t>(count_.load(std::memory_order_relaxed));
  total_ = 0;
  lastDelta_ = 0;
}

void DataStatsItem::closePeriod() {
  std::lock_guard lock(mutex_);
  const uint32_t now = static_cast<uint32_t>(count_.load(std::memory_order_relaxed));
  lastDelta_ = now - snapshot_;
  total_ += lastDelta_;
  snapshot_ = now;
}

void DataStats::reset() {
  for (auto& item : items_) item.reset();
}

void DataStats::update(bool closePeriod) {
  if (!closePeriod) return;
  for (auto& item : items_) item.closePeriod();
}

uint8_t loadPercent(uint32_t delta, uint32_t capacity) {
  if (capacity == 0) return 0;
  // Widened so a busy period cannot wrap the product and read as an idle line.
  const uint64_t percent = (uint64_t{delta} * 100 + capacity / 2) / capacity;
  // Capped before narrowing, as 300 would become 44 in a uint8_t.
  return static_cast<uint8_t>(percent > 100 ? 100 : percent);
}

uint8_t DataStats::rxLoadPercent(uint32_t capacity) const {
  return loadPercent(items_[kRxBytes].lastDelta(), capacity);
}

uint8_t DataStats::txLoadPercent(uint32_t capacity) const {
  return loadPercent(items_[kTxBytes].lastDelta(), capacity);
}

}  // namespace Pelorvane
