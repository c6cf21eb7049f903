/*
 * Collects the blocks of one transfer, in whatever order they come, into a map of byte runs.
 * start() resets the state, write() clips each block to the announced total, and store() merges it
 * with the runs it overlaps or touches. Because touching runs are always joined, a full transfer
 * is a single run from position 0, and data() can expose it without copying.
 */
#include "commands/MDT_Deserialiser.h"

#include <algorithm>
#include <iterator>
#include <new>

namespace Pelorvane {

void MDT_Deserialiser::start(const DecodeMdtStartOfTransfer_s& record, uint32_t tickMs) {
  complete_ = false;
  header_ = record.ack.header;
  transferId_ = record.transferId;
  channelId_ = record.channelId;
  maxBytesPerFrame_ = record.maxBytesPerFrame;
  totalBytes_ = record.totalBytes;
  // The announced default value is kept, but unwritten bytes always read 0xFF.
  defaultValue_ = record.defaultValue;
  crcBits_ = record.crcBits;
  descriptor_.assign(record.variantData);
  runs_.clear();
  bytesReceived_ = 0;
  lastActivityMs_ = tickMs;
}

int32_t MDT_Deserialiser::write(const DecodeMdtDataBlock_s& block, uint32_t tickMs) {
  // Activity and the byte count are updated before any check, so a rejected block also keeps the
  // transfer from going stale.
  lastActivityMs_ = tickMs;
  bytesReceived_ += block.data.length;
  if (totalBytes_ == 0) return ZVR_BUFFER_FULL;
  const uint64_t from = block.dataIndex;
  // With a total of 100, a 20-byte block at 90 stores 10 bytes and reports short data; one at 100
  // or later stores none. Testing from first keeps the subtraction from wrapping.
  const uint64_t fits =
      from < totalBytes_ ? std::min<uint64_t>(block.data.length, totalBytes_ - from) : 0;
  try {
    if (fits > 0) store(from, block.data.data, fits);
  } catch (const std::bad_alloc&) {
    return ZVR_BUFFER_FULL;
  }
  return fits < block.data.length ? ZVR_SHORT_DATA : ZVR_OK;
}

// Example: with runs 0-9 and 20-29, 15 bytes at 10 extend the first run to 0-24, then the last 5
// bytes of the second are appended and its entry erased, leaving 0-29. Where old and new bytes
// overlap, the new ones win.
void MDT_Deserialiser::store(uint64_t from, const uint8_t* bytes, uint64_t n) {
  const uint64_t to = from + n;
  // The run that begins at or before `from` and reaches it takes the block; otherwise a new one.
  auto it = runs_.upper_bound(from);
  if (it != runs_.begin()) {
    auto before = std::prev(it);
    if (before->first + before->second.size() >= from) it = before;
  }
  if (it == runs_.end() || it->first > from)
    it = runs_.emplace_hint(it, from, std::vector<uint8_t>{});
  std::vector<uint8_t>& run = it->second;
  const uint64_t offset = from - it->first;
  if (run.size() < offset + n) run.resize(offset + n);
  std::copy(bytes, bytes + n, run.begin() + static_cast<std::ptrdiff_t>(offset));
  // Runs that the block reached are folded in; their bytes beyond the block are kept.
  for (auto next = std::next(it); next != runs_.end() && next->first <= to;) {
    const uint64_t nextEnd = next->first + next->second.size();
    if (nextEnd > to) {
      run.insert(run.end(), next->second.end() - static_cast<std::ptrdiff_t>(nextEnd - to),
                 next->second.end());
    }
    next = runs_.erase(next);
  }
}

bool MDT_Deserialiser::allBytesWritten() const {
  if (totalBytes_ == 0) return true;
  return runs_.size() == 1 && runs_.begin()->first == 0 &&
         runs_.begin()->second.size() == totalBytes_;
}

// The result points into the run's own storage, so it holds only until the next start() or
// write(), or until this object is destroyed.
PeloBuf_s MDT_Deserialiser::data() const {
  if (totalBytes_ == 0 || !allBytesWritten()) return PeloBuf_s{0, 0, 0, nullptr};
  const std::vector<uint8_t>& run = runs_.begin()->second;
  return PeloBuf_s{run.size(), run.size(), 0, const_cast<uint8_t*>(run.data())};
}

uint8_t MDT_Deserialiser::byteAt(uint64_t position) const {
  // upper_bound gives the first run starting after the position, so the one before it is the only
  // run that can hold the byte.
  auto it = runs_.upper_bound(position);
  if (it == runs_.begin()) return 0xFF;
  --it;
  const uint64_t offset = position - it->first;
  return offset < it->second.size() ? it->second[offset] : 0xFF;
}

}  // namespace Pelorvane
