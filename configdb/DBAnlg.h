// Read-only access to the analogue blocks of an image (kind 0x10003): the channel records, the
// parameter records and the extra records, each found through its block's offset table. A
// record is handed out only when its offset lies inside its block; the bytes a record may span
// end at the next record's start or the block's end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "configdb/DBRecordWalkers.h"

namespace Pelorvane {

class IDBAnlg {
 public:
  // Null past the count, without an offset table, or outside the block.
  virtual const uint8_t* channelRecord(uint32_t index) const = 0;
  virtual const uint8_t* parameterRecord(uint32_t index) const = 0;
  virtual uint32_t channelCount() const = 0;
  virtual uint32_t parameterCount() const = 0;
  virtual ~IDBAnlg() = default;
  virtual uint32_t extraCount() const = 0;
  virtual const uint8_t* extraRecord(uint32_t index) const = 0;
};

class DBAnlg : public DBAnlgAccess_s, public IDBAnlg {
 public:
  DBAnlg(const uint8_t* bytes, size_t size, uint32_t kind);

  // A channel record only when all 8 of its bytes lie in the block.
  const uint8_t* channelRecord(uint32_t index) const override;
  const uint8_t* parameterRecord(uint32_t index) const override;
  // The records a block's offset table reaches: its count, or 0 without a table (a count read
  // from an image is then no bound on anything).
  uint32_t channelCount() const override { return reachable(channels); }
  uint32_t parameterCount() const override { return reachable(parameters); }
  uint32_t extraCount() const override { return reachable(extras); }
  const uint8_t* extraRecord(uint32_t index) const override;

  // The bytes a parameter record may span: to the next record's start, or the block's end.
  // Empty when there is no such record.
  std::span<const uint8_t> parameterRecordBytes(uint32_t index) const;

 private:
  static uint32_t reachable(const DBSubRecord& block) {
    return block.offsets != nullptr ? block.count : 0;
  }

  std::vector<size_t> parameterStarts_;  // every parameter record's offset, sorted
};

}  // namespace Pelorvane
