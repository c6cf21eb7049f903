// The state of one mass data transfer while its blocks arrive: what its Start-Of-Transfer
// announced, a copy of the descriptor, and the bytes written so far. Storage grows with the bytes
// that arrive, never with the announced total, so an announcement of any size costs nothing
// until data come. Owned by the container, then by whoever takes it; one thread at a time.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "commands/MdtReplies.h"
#include "foundation/PeloBuf.h"

namespace Pelorvane {

class MDT_Deserialiser {
 public:
  MDT_Deserialiser() = default;
  virtual ~MDT_Deserialiser() = default;
  MDT_Deserialiser(const MDT_Deserialiser&) = delete;
  MDT_Deserialiser& operator=(const MDT_Deserialiser&) = delete;

  // Starts (or starts again) from the record: earlier data are dropped.
  void start(const DecodeMdtStartOfTransfer_s& record, uint32_t tickMs);
  // Writes the block at its index: 0, -1396 at the first byte beyond the transfer (bytes before
  // it are kept) or -1398 for a transfer of no bytes or when memory runs out. Every block counts
  // whole in bytesReceived().
  int32_t write(const DecodeMdtDataBlock_s& block, uint32_t tickMs);

  bool complete() const { return complete_; }
  void setComplete() { complete_ = true; }
  uint64_t bytesReceived() const { return bytesReceived_; }
  // True when every byte of the transfer has been written at least once.
  bool allBytesWritten() const;
  uint32_t lastActivityMs() const { return lastActivityMs_; }

  const PeloBuf_s& descriptor() const { return descriptor_.body(); }
  // The transfer's bytes (totalBytes() of them) once every byte has been written; empty before.
  PeloBuf_s data() const;
  // A byte of the transfer as received so far: 0xFF where nothing was written.
  uint8_t byteAt(uint64_t position) const;
  uint8_t transferId() const { return transferId_; }
  uint8_t channelId() const { return channelId_; }
  uint32_t totalBytes() const { return totalBytes_; }
  const BemResponseHeader_s& header() const { return header_; }

 private:
  void store(uint64_t from, const uint8_t* bytes, uint64_t n);

  bool complete_ = false;
  uint64_t bytesReceived_ = 0;
  PeloBuf descriptor_;
  uint8_t transferId_ = 0;
  uint8_t channelId_ = 0;
  uint8_t maxBytesPerFrame_ = 0;
  uint32_t totalBytes_ = 0;
  uint8_t defaultValue_ = 0;
  uint8_t crcBits_ = 0;
  BemResponseHeader_s header_{};
  // Written bytes as disjoint runs keyed by their first position; neighbours are merged, so an
  // in-order transfer is one run that grows at its end.
  std::map<uint64_t, std::vector<uint8_t>> runs_;
  uint32_t lastActivityMs_ = 0;
};

}  // namespace Pelorvane
