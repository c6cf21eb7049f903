/*
 * Finds analogue records through the 16-bit offset tables of their blocks. The constructor sets up
 * the blocks and sorts the parameter offsets, which parameterRecordBytes later searches to see
 * where a record must end.
 */
#include "configdb/DBAnlg.h"

#include <algorithm>

#include "configdb/DBRecordKeys.h"
#include "configdb/ImageBytes.h"

namespace Pelorvane {
namespace {

size_t offsetOf(const DBSubRecord& block, uint32_t index) {
  // Entry 3 is read at byte 6 of the table. Callers check the table and the index first.
  return readLe16(block.offsets + 2 * size_t{index});
}

// The record's offset when it lies inside its block.
bool startOf(const DBSubRecord& block, uint32_t index, size_t* start) {
  if (block.offsets == nullptr || block.data == nullptr || index >= block.count) return false;
  *start = offsetOf(block, index);
  return *start < block.size;
}

}  // namespace

DBAnlg::DBAnlg(const uint8_t* bytes, size_t size, uint32_t kind) {
  analogueViewOf(*this, bytes, size, kind);
  if (parameters.offsets == nullptr) return;
  parameterStarts_.reserve(parameters.count);
  for (uint32_t i = 0; i < parameters.count; ++i)
    parameterStarts_.push_back(offsetOf(parameters, i));
  // Sorted because the table need not list records in the order they lie in the block.
  std::sort(parameterStarts_.begin(), parameterStarts_.end());
}

const uint8_t* DBAnlg::channelRecord(uint32_t index) const {
  size_t start = 0;
  // startOf has ensured start < size, so the subtraction cannot wrap. With size 20, a start of 13
  // leaves 7 bytes and is refused.
  if (!startOf(channels, index, &start) || channels.size - start < kChannelRecordBytes) {
    return nullptr;
  }
  return channels.data + start;
}

const uint8_t* DBAnlg::parameterRecord(uint32_t index) const {
  size_t start = 0;
  return startOf(parameters, index, &start) ? parameters.data + start : nullptr;
}

const uint8_t* DBAnlg::extraRecord(uint32_t index) const {
  size_t start = 0;
  return startOf(extras, index, &start) ? extras.data + start : nullptr;
}

std::span<const uint8_t> DBAnlg::parameterRecordBytes(uint32_t index) const {
  size_t start = 0;
  if (!startOf(parameters, index, &start)) return {};
  // Up to the nearest start of another record beyond this one, or the block's end.
  const auto next = std::upper_bound(parameterStarts_.begin(), parameterStarts_.end(), start);
  // Starts 0, 12, 12 and 30 in a block of 40 give the records at 12 a span of 18 and the last one
  // 10. The minimum is needed because the sorted list may hold offsets beyond the block.
  const size_t end =
      next != parameterStarts_.end() ? std::min(*next, parameters.size) : parameters.size;
  return {parameters.data + start, end - start};
}

}  // namespace Pelorvane
