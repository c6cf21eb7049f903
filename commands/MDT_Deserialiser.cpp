#include "commands/MDT_Deserialiser.h"

#include <iterator>

#include "foundation/PeloBufFunctions.h"

namespace Pelorvane {

void MDT_Deserialiser::start(const DecodeMdtStartOfTransfer_s& record, uint32_t tickMs) {
  complete_ = false;
  header_ = record.ack.header;
  transferId_ = record.transferId;
  channelId_ = record.channelId;
  maxBytesPerFrame_ = record.maxBytesPerFrame;
  totalBytes_ = record.totalBytes;
  defaultValue_ = record.defaultValue;
  crcBits_ = record.crcBits;
  descriptor_.assign(record.variantData);
  peloBufFree(&data_.body());
  // The announced default value is kept, but unwritten bytes always read 0xFF.
  peloBufAllocFilled(&data_.body(), 0xFF, totalBytes_);
  bytesReceived_ = 0;
  written_.clear();
  lastActivityMs_ = tickMs;
}

int32_t MDT_Deserialiser::write(const DecodeMdtDataBlock_s& block, uint32_t tickMs) {
  lastActivityMs_ = tickMs;
  uint64_t position = block.dataIndex;
  int32_t rc = ZVR_OK;
  for (uint64_t i = 0; i < block.data.length && rc == ZVR_OK; ++i) {
    rc = peloBufWriteAt(&data_.body(), &position, block.data.data[i]);
  }
  if (position > block.dataIndex) markWritten(block.dataIndex, position);
  bytesReceived_ += block.data.length;
  return rc;
}

void MDT_Deserialiser::markWritten(uint64_t from, uint64_t to) {
  auto it = written_.upper_bound(from);
  if (it != written_.begin() && std::prev(it)->second >= from) {
    --it;
    from = it->first;
    to = std::max(to, it->second);
    it = written_.erase(it);
  }
  while (it != written_.end() && it->first <= to) {
    to = std::max(to, it->second);
    it = written_.erase(it);
  }
  written_.emplace(from, to);
}

bool MDT_Deserialiser::allBytesWritten() const {
  if (totalBytes_ == 0) return true;
  return written_.size() == 1 && written_.begin()->first == 0 &&
         written_.begin()->second == totalBytes_;
}

}  // namespace Pelorvane
